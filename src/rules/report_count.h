// When a repeated event is worth a line on standard error: the 1st, 10th, 100th, 1000th … time,
// so that a fault that repeats for months is seen without filling the journal.
#pragma once

namespace veloria::rules {

inline bool is_report_count(unsigned long count) {
  if (count == 0) return false;
  while (count % 10 == 0) count /= 10;
  return count == 1;
}

// The repeats of one kind of event: counts them and says which to report. The first report says
// what happened and to what; the later ones how often:
//
//   if (!refusals.add()) return;
//   if (refusals.first()) { the event with its detail } else { refusals.count() times so far }
class ReportCount {
 public:
  // A count that has seen `so_far` events. Not explicit, so that an array of counts starts again
  // with fill(0).
  constexpr ReportCount(unsigned long so_far = 0) : count_(so_far) {}

  // Counts one more event; true when this one is to be reported.
  bool add() { return is_report_count(++count_); }
  // The events counted so far.
  unsigned long count() const { return count_; }
  // Whether the event counted last was the first.
  bool first() const { return count_ == 1; }

 private:
  unsigned long count_;
};

}  // namespace veloria::rules
