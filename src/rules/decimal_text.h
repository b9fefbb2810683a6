// Numbers on standard error, written with a decimal point whatever the locale: GTK's start sets
// the locale from the environment, and printf's "%.1f" would then write "706,9" under de_DE.
// Setting LC_NUMERIC back for the whole program would change what GTK shows too.
#pragma once

#include <string>

namespace veloria::rules {

// `value` with `digits` digits after the point (0 to 20; none and no point for 0), rounded to
// nearest as printf rounds: decimal_text(706.94, 1) is "706.9", decimal_text(2048.0, 0) "2048".
std::string decimal_text(double value, int digits);

}  // namespace veloria::rules
