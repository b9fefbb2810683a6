/*
 * Counts failed loads by reason and writes a line when that reason's count is due.
 */
#include "shell/site/load_failures.h"

#include "rules/address_text.h"

#include <cstdio>

namespace veloria::shell {

void LoadFailures::count(const std::string& address, const rules::LoadFailure& failure) {
  // The address is not part of the key: two addresses failing for the same reason share one count,
  // and only the first is named.
  rules::ReportCount& count = counts_[failure.reason];
  if (!count.add()) return;
  const std::string why = rules::load_failure_text(failure);
  if (count.first()) {
    std::fprintf(stderr, "veloria-display: the site %s could not be shown: %s\n",
                 rules::address_for_display(address).c_str(), why.c_str());
  } else {
    std::fprintf(stderr, "veloria-display: %lu loads of the site failed: %s\n", count.count(),
                 why.c_str());
  }
}

}  // namespace veloria::shell
