// What the shell needs to run a program: its identity, its windows, its icon, its page files and
// its access policy. The program fills it in; the shell only reads it.
#pragma once

#include "ipc/access_policy.h"
#include "shell/window_definition.h"

#include <string>
#include <vector>

namespace veloria::assets {
class AssetTable;
}

namespace veloria::shell {

// Who the program is. Fixed values with static storage.
struct Identity {
  const char* product_name;
  const char* version;
  const char* identifier;
  const char* package_name;
  const char* package_description;
  const char* package_authors;
};

struct AppConfig {
  Identity identity;
  std::vector<WindowDefinition> windows;  // created in list order at the start of the loop
};

struct WindowIcon {
  const unsigned char* rgba = nullptr;  // straight RGBA, rows top to bottom; static storage
  int width = 0;
  int height = 0;
};

struct AppContext {
  AppConfig config;
  WindowIcon icon;
  const assets::AssetTable* assets = nullptr;  // static storage
  const ipc::AccessPolicy* policy = nullptr;   // static storage
  // The key of the config folder whose lock this run holds (base/instance_names.h): a second
  // start for the same folder reaches this run on the session bus under a name made from it.
  // Empty: no second start is listened for.
  std::string instance_key;
};

}  // namespace veloria::shell
