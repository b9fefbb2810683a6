/*
 * Hashes the config folder's path into a fixed-width key and picks the lock's place, as text only.
 */
#include "base/instance_names.h"

#include "base/paths.h"
#include "base/platform.h"

#include <cstdint>
#include <cstdio>

namespace veloria::base {
namespace {

// FNV-1a, 64 bits: the same in every build and on every machine, unlike std::hash.
std::uint64_t path_hash(const std::string& text) {
  // FNV's standard offset basis; the byte is mixed in before the multiplication, and changing that
  // order would change every key.
  std::uint64_t hash = 14695981039346656037ull;
  for (const unsigned char byte : text) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

InstanceNames instance_names(const std::string& identifier, const std::string& config_folder,
                             const std::string& runtime_folder) {
  // Sixteen digits and the closing NUL; zero padding keeps the length fixed.
  char key[17];
  std::snprintf(key, sizeof key, "%016llx",
                static_cast<unsigned long long>(path_hash(config_folder)));
  InstanceNames names;
  names.key = key;
  // In the shared runtime folder the key keeps locks apart; inside the config folder the place
  // already does.
  names.lock_path = runtime_folder.empty()
                        ? join_path({config_folder, "instance.lock"}, system_path_style())
                        : join_path({runtime_folder, identifier, "instance-" + names.key + ".lock"},
                                    system_path_style());
  return names;
}

}  // namespace veloria::base
