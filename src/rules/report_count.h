// When a repeated event is worth a line on standard error: the 1st, 10th, 100th, 1000th … time,
// so that a fault that repeats for months is seen without filling the journal.
#pragma once

namespace veloria::rules {

inline bool is_report_count(unsigned long count) {
  if (count == 0) return false;
  while (count % 10 == 0) count /= 10;
  return count == 1;
}

}  // namespace veloria::rules
