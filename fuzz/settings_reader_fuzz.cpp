// The settings reader on any bytes. Whatever it accepts must survive the writer: encoding the
// entries and reading them again gives the same values, of the same types, and encoding those
// gives the same bytes.
#include "store/settings_format.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

using veloria::store::Entries;
using veloria::store::Json;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "settings round trip: %s\n", what);
  std::abort();
}

// Equal values of equal types; floating-point values bit for bit, so that -0.0 and 0.0 differ.
// Signed and unsigned integers are one kind: the reader picks by sign ("-0" is signed, "0" is
// not), the value is what counts.
bool same(const Json& a, const Json& b) {
  if (a.is_number_integer() && b.is_number_integer()) return a == b;
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Json::value_t::number_float: {
      const double x = a.get<double>();
      const double y = b.get<double>();
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case Json::value_t::object: {
      const auto& x = a.get_ref<const Json::object_t&>();
      const auto& y = b.get_ref<const Json::object_t&>();
      if (x.size() != y.size()) return false;
      for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
        if (i->first != j->first || !same(i->second, j->second)) return false;
      }
      return true;
    }
    case Json::value_t::array: {
      const auto& x = a.get_ref<const Json::array_t&>();
      const auto& y = b.get_ref<const Json::array_t&>();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!same(x[i], y[i])) return false;
      }
      return true;
    }
    default:
      return a == b;
  }
}

bool same_entries(const Entries& a, const Entries& b) {
  return same(Json(a), Json(b));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<Entries> entries = veloria::store::decode_settings(text);
  if (!entries) return 0;

  const std::optional<std::string> written = veloria::store::encode_settings(*entries);
  if (!written) fail("accepted entries could not be written");
  const std::optional<Entries> read_back = veloria::store::decode_settings(*written);
  if (!read_back) fail("written entries could not be read back");
  if (!same_entries(*entries, *read_back)) fail("entries changed on the way through the file");
  const std::optional<std::string> rewritten = veloria::store::encode_settings(*read_back);
  if (!rewritten || *rewritten != *written) fail("writing the same entries gave other bytes");
  return 0;
}
