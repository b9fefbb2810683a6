// The display service's view of the windows' site stages. UI thread only, like the stages.
#pragma once

#include "services/site_port.h"

#include <map>
#include <string>

namespace veloria::shell {

class PageRecovery;
class SiteStage;

class GtkSitePort : public services::SitePort {
 public:
  // UI thread: makes a window's stage known under the window's label, with the recovery of the
  // window's page (for picture(); may be null). The port owns neither.
  void add_stage(const std::string& label, SiteStage* stage,
                 const PageRecovery* recovery = nullptr);
  // UI thread: forgets a stage that is being destroyed.
  void remove_stage(const std::string& label);

  std::optional<Load> load(const std::string& window_label, const std::string& address,
                           const LoadOptions& options) override;
  std::optional<bool> show(const std::string& window_label, std::uint32_t id) override;
  bool shown(const std::string& window_label, std::optional<Shown>& shown) override;
  bool cover(const std::string& window_label, const std::vector<Area>& areas) override;
  bool clear(const std::string& window_label) override;
  std::optional<Picture> picture(const std::string& window_label) override;

 private:
  struct Window {
    SiteStage* stage;
    const PageRecovery* recovery;
  };
  std::map<std::string, Window> stages_;
};

}  // namespace veloria::shell
