// Turning a table key into the file's bytes.
#pragma once

#include "assets/asset_table.h"

#include <optional>
#include <string>
#include <string_view>

namespace veloria::assets {

// Decodes the brotli stream at `entry` into a new buffer that starts with room for the stored
// size and grows as needed. Returns the decoded bytes (held in a std::string, not necessarily
// text), or nothing when the stream is damaged, ends early, or has bytes after its end. Keeps
// nothing between calls; any thread.
std::optional<std::string> decode_entry(const AssetEntry& entry);

// The decoded bytes of the entry whose key is exactly `key`, or nothing when the table has no
// such key or its value does not decode. Decodes afresh on every call; any thread.
std::optional<std::string> lookup_asset(const AssetTable& table, std::string_view key);

}  // namespace veloria::assets
