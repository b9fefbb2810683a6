#include "shell/site/gtk_site_port.h"

#include "shell/site/site_stage.h"
#include "shell/ui_thread.h"

namespace veloria::shell {

void GtkSitePort::add_stage(const std::string& label, SiteStage* stage) {
  expect_ui_thread("GtkSitePort::add_stage");
  stages_[label] = stage;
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
  return it->second->load(address, options);
}

std::optional<bool> GtkSitePort::show(const std::string& window_label, std::uint32_t id) {
  expect_ui_thread("GtkSitePort::show");
  auto it = stages_.find(window_label);
  if (it == stages_.end()) return std::nullopt;
  return it->second->show(id);
}

bool GtkSitePort::shown(const std::string& window_label, std::optional<Shown>& shown) {
  expect_ui_thread("GtkSitePort::shown");
  auto it = stages_.find(window_label);
  if (it == stages_.end()) return false;
  shown = it->second->shown();
  return true;
}

bool GtkSitePort::cover(const std::string& window_label, const std::vector<Area>& areas) {
  expect_ui_thread("GtkSitePort::cover");
  auto it = stages_.find(window_label);
  if (it == stages_.end()) return false;
  it->second->cover(areas);
  return true;
}

bool GtkSitePort::clear(const std::string& window_label) {
  expect_ui_thread("GtkSitePort::clear");
  auto it = stages_.find(window_label);
  if (it == stages_.end()) return false;
  it->second->clear();
  return true;
}

}  // namespace veloria::shell
