// "display": the site the display shows, in web views of its own beneath the program's page (the
// site's storage is then its own and kept, framing refusals do not apply, and its faults are its
// own process's). The page stays the controller: it says what to show, when to load it anew and
// when to put it away.
//
// Commands (each takes an optional `label`, default "main"):
//   load {label?, url: string, period?: ms, width?: number, hold?: bool}
//                              -> {"id": N, "started": true}   a load of the
//                                 address began; `period`, the page's refresh period, bounds how
//                                 long the new picture waits for its page to settle (0 or
//                                 absent: the longest wait); `width` (above 0) lays the page out
//                                 as if the window were that many CSS pixels wide, scaled to its
//                                 real width; with `hold` the load waits beneath the picture
//                                 once it has ended well, until `show` asks for it, and what is
//                                 shown stays whatever its address; `unusableSeconds`, the
//                                 stored time of a playlist item that is not 1 to 86400
//                                 seconds, is named on standard error once per address and value
//                                 {"id": N, "started": false}  a load is running: it goes on
//                                 {"refused": "scheme"}        not an http or https address
//                                 {"refused": "own-origin"}    the program's own origin
//                                 null                         an empty address: nothing shown
//   show {label?, id: N}       -> true: the held load N is shown, at once when it waits, else once
//                                 its load has ended well; false: it failed or was replaced
//   shown {label?}             -> {"url": address, "width": number or null} of the picture shown,
//                                 or null
//   cover {label?, areas: [{x, y, width, height}, ...]} -> null; the parts of the page drawn
//                                 over the site shown (whole pixels of the page, width and
//                                 height above 0); they alone show the page and take its clicks
//   clear {label?}             -> null; every site view of the window released
// How each load ended reaches the page as an event (see the shell's site stage).
//
// Failures: "Window LABEL not found"; argument errors in the channel's usual text. Only the
// program's own page may call it (the access policy).
#pragma once

#include "ipc/service.h"
#include "rules/report_count.h"
#include "services/site_port.h"

#include <map>
#include <optional>
#include <set>
#include <string>

namespace veloria::services {

class DisplayService : public ipc::Service {
 public:
  // `port` must outlive the service.
  explicit DisplayService(SitePort& port);

  const std::string& name() const override { return name_; }

  // Runs on the UI thread.
  std::optional<ipc::CommandResult> handle(const std::string& command,
                                           const ipc::CommandArgs& args) override;

 private:
  const std::string name_ = "display";
  SitePort& port_;
  // Names a playlist item's unusable time on standard error, once per address and value.
  void name_unusable_time(const std::string& url, const ipc::CommandArgs& args);

  // Refused addresses by reason, for the lines on standard error (the 1st, 10th, 100th …).
  std::map<std::string, rules::ReportCount> refusals_;
  std::set<std::string> named_times_;
};

}  // namespace veloria::services
