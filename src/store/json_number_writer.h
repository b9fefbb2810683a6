// Floating-point numbers in the settings file's JSON text.
#pragma once

#include <string>

namespace veloria::store {

// Appends the shortest digits that read back to `value`, laid out as JavaScript prints numbers
// ("0.1", "1e+300", "1.5e-7"), with ".0" after a whole value written without an exponent
// ("300000.0") so that it reads back as a floating-point value. Not finite: "null".
void append_json_double(std::string& out, double value);

}  // namespace veloria::store
