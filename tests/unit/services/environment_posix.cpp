// HOME, the XDG base folders and TMPDIR point into a fresh temporary folder, and the XDG user
// folders are configured there. GLib reads and caches these on first use.
#include "test_env.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace veloria::services::testing {

std::string prepare_private_environment() {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/veloria-services-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return {};
  const std::string root = pattern;
  for (const char* sub : {"home", "config", "data", "cache", "state", "run", "tmp"}) {
    fs::create_directories(root + "/" + sub);
  }
  setenv("HOME", (root + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
  setenv("TMPDIR", (root + "/tmp").c_str(), 1);
  // Public share and templates stay unconfigured on purpose.
  std::ofstream(root + "/config/user-dirs.dirs") << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                                    "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                                    "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                                                    "XDG_MUSIC_DIR=\"$HOME/Musik\"\n"
                                                    "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                                                    "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n";
  return root;
}

}  // namespace veloria::services::testing
