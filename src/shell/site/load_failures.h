// Failed loads of the site on standard error: the 1st, 10th, 100th … failure of each kind makes a
// line, the first one naming the address, so that a site down for a month at a one-second period
// is seen without filling the journal.
#pragma once

#include "rules/load_failure.h"
#include "rules/report_count.h"

#include <map>
#include <string>

namespace veloria::shell {

class LoadFailures {
 public:
  void count(const std::string& address, const rules::LoadFailure& failure);

 private:
  std::map<std::string, rules::ReportCount> counts_;  // by reason
};

}  // namespace veloria::shell
