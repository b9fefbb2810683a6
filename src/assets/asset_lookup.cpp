/*
 * Finds an entry by exact key and decompresses its value with the brotli streaming decoder. The
 * decoder runs in a loop over one growing string, keeping its input position between passes, and
 * stops at success or at the first failure. An unknown key and a damaged value give the same empty
 * result.
 */
#include "assets/asset_lookup.h"

#include <brotli/decode.h>

#include <cstdint>
#include <memory>

namespace veloria::assets {

namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<std::string> decode_entry(const AssetEntry& entry) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::string out;
  out.resize(entry.stored_size);
  const std::uint8_t* next_in = entry.stored;
  std::size_t avail_in = entry.stored_size;
  std::size_t written = 0;
  for (;;) {
    // Recomputed on each pass, since the resize below can move the buffer.
    std::uint8_t* next_out = reinterpret_cast<std::uint8_t*>(out.data()) + written;
    std::size_t avail_out = out.size() - written;
    BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in,
                                                               &avail_out, &next_out, nullptr);
    written = out.size() - avail_out;
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // A value is exactly one stream; anything after its last meta-block is damage.
        if (avail_in != 0) return std::nullopt;
        out.resize(written);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        // The floor of 128 keeps an empty buffer from staying at zero when doubled; 100 bytes grow
        // to 200, then 400.
        out.resize(out.size() < 64 ? 128 : out.size() * 2);
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // All of the value was offered, so the stream ends early.
        return std::nullopt;
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

std::optional<std::string> lookup_asset(const AssetTable& table, std::string_view key) {
  const AssetEntry* entry = table.find(key);
  if (entry == nullptr) return std::nullopt;
  return decode_entry(*entry);
}

}  // namespace veloria::assets
