/*
 * Hands the display service's calls to the stage registered under a window's label. A label that
 * is not registered changes nothing and is answered with nullopt or false, so the caller can tell
 * a missing window from a stage's own answer. The map holds bare pointers, so remove_stage() has
 * to run before the stage or its recovery is destroyed.
 */
#include "shell/site/gtk_site_port.h"

#include "shell/keepalive/page_recovery.h"
#include "shell/site/site_stage.h"
#include "shell/ui_thread.h"

namespace veloria::shell {

void GtkSitePort::add_stage(const std::string& label, SiteStage* stage,
                            const PageRecovery* recovery) {
  expect_ui_thread("GtkSitePort::add_stage");
  // Adding a label a second time replaces both its stage and its recovery.
  stages_[label] = Window{stage, recovery};
}

void GtkSitePort::remove_stage(const std::string& label) {
  expect_ui_thread("GtkSitePort::remove_stage");
  stages_.erase(label);
}

std::optional<services::SitePort::Load> GtkSitePort::load(const std::string& window_label,
                                                          const std::string& address,
                                                          const LoadOptions& options) {
  expect_ui_thread("GtkSitePort::load");
  auto it = stages_.find(window_label);
  if (it == stages_.end()) return std::nullopt;
  return it->second.stage->load(address, options);
}

std::optional<bool> GtkSitePort::show(const std::string& window_label, std::uint32_t id) {
  expect_ui_thread("GtkSitePort::show");
  auto it = stages_.find(window_label);
  if (it == stages_.end()) return std::nullopt;
  return it->second.stage->show(id);
}

// Gives two answers: the return value says whether the window is known, and `shown` takes what its
// stage reports, which may be empty. On false, `shown` is left as the caller passed it.
bool GtkSitePort::shown(const std::string& window_label, std::optional<Shown>& shown) {
  expect_ui_thread("GtkSitePort::shown");
  auto it = stages_.find(window_label);
  if (it == stages_.end()) return false;
  shown = it->second.stage->shown();
  return true;
}

bool GtkSitePort::cover(const std::string& window_label, const std::vector<Area>& areas) {
  expect_ui_thread("GtkSitePort::cover");
  auto it = stages_.find(window_label);
  if (it == stages_.end()) return false;
  it->second.stage->cover(areas);
  return true;
}

bool GtkSitePort::clear(const std::string& window_label) {
  expect_ui_thread("GtkSitePort::clear");
  auto it = stages_.find(window_label);
  if (it == stages_.end()) return false;
  it->second.stage->clear();
  return true;
}

std::optional<services::SitePort::Picture> GtkSitePort::picture(const std::string& window_label) {
  expect_ui_thread("GtkSitePort::picture");
  auto it = stages_.find(window_label);
  if (it == stages_.end()) return std::nullopt;
  Picture picture = it->second.stage->picture();
  // The stage does not supply this number when a recovery was registered: it is read from there at
  // each call. Without one, the field stays as the stage returned it.
  if (it->second.recovery != nullptr) picture.page_recoveries = it->second.recovery->recoveries();
  return picture;
}

}  // namespace veloria::shell
