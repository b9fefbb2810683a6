// The application context: everything the shell needs to run the program, built once at start-up
// on the context creation thread and then owned by the shell's run operation.
#pragma once

#include "app/config.h"
#include "ipc/access_policy.h"

namespace veloria::assets {
class AssetTable;
}

namespace veloria::app {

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
};

}  // namespace veloria::app
