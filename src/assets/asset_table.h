// The asset table: the page's files, each stored as one brotli stream under its path.
#pragma once

#include <cstddef>
#include <string_view>

namespace veloria::assets {

// One file of the page. Borrows everything it points at: the key's characters and the stored
// bytes must outlive every table that holds the entry (static data in the generated table).
struct AssetEntry {
  // The file's path within the built page: begins with "/", "/" between folders, compared
  // byte for byte.
  std::string_view key;
  // The file's bytes as one brotli stream (RFC 7932).
  const unsigned char* stored = nullptr;
  // Number of bytes at `stored`.
  std::size_t stored_size = 0;
};

// A read-only, exact-match map from key to entry over an array of entries that it does not own.
// The entries must be sorted by key in byte order with no key twice; the generated table checks
// this at compile time with keys_sorted_and_unique(), hand-built tables must sort themselves.
// Immutable, so any thread may use it without a lock.
class AssetTable {
 public:
  constexpr AssetTable() = default;
  constexpr AssetTable(const AssetEntry* entries, std::size_t count)
      : entries_(entries), count_(count) {}
  template <std::size_t N>
  constexpr explicit AssetTable(const AssetEntry (&entries)[N]) : AssetTable(entries, N) {}

  // The entry whose key equals `key` exactly, or nullptr. The pointer lives as long as the
  // entries the table was built over.
  const AssetEntry* find(std::string_view key) const;

  // Whether the entries meet the ordering precondition above.
  constexpr bool keys_sorted_and_unique() const {
    for (std::size_t i = 1; i < count_; ++i) {
      if (!(entries_[i - 1].key < entries_[i].key)) return false;
    }
    return true;
  }

  constexpr const AssetEntry* begin() const { return entries_; }
  constexpr const AssetEntry* end() const { return entries_ + count_; }
  constexpr std::size_t size() const { return count_; }

 private:
  const AssetEntry* entries_ = nullptr;
  std::size_t count_ = 0;
};

}  // namespace veloria::assets
