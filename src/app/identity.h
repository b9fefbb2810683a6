// Who the application is. Fixed values, compiled in.
#pragma once

namespace veloria::app {

struct Identity {
  const char* product_name;
  const char* version;
  const char* identifier;
  const char* package_name;
  const char* package_description;
  const char* package_authors;
};

inline constexpr Identity kIdentity{
    "Veloria - Display",            // window title, the name in the package information
    "0.3.0",                        // semantic version: 0.3.0, no pre-release or build part
    "de.quendrel.veloria-display",  // names the per-user config, data and cache folders
    "veloria-display",
    "",
    "Veloria Display developers",
};

}  // namespace veloria::app
