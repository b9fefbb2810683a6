#include "app/startup.h"
#include "assets/page_assets.h"

int main() {
  return veloria::app::run_host(veloria::assets::page_assets());
}
