/*
 * Keeps one iconv descriptor for the encoder's lifetime and resets its shift state before each
 * character, so a failed call leaves nothing behind for the next.
 */
#include "engine/forms/char_encoder.h"

namespace quillane {
namespace {

// What iconv_open returns on failure, so an unknown name and an empty one end alike.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

}  // namespace

CharEncoder::CharEncoder(const std::string& encoding)
    : cd_(encoding.empty() ? kNoConverter : ::iconv_open(encoding.c_str(), "UTF-8")) {}

CharEncoder::~CharEncoder() {
  if (cd_ != kNoConverter) ::iconv_close(cd_);
}

std::optional<std::string> CharEncoder::Encode(std::string_view utf8) {
  if (cd_ == kNoConverter) return std::nullopt;
  ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // the initial shift state
  // iconv takes its input through a non-const pointer, hence the copy.
  std::string in(utf8);
  char out[32];
  char* in_at = in.data();
  std::size_t in_left = in.size();
  char* out_at = out;
  std::size_t out_left = sizeof out;
  if (::iconv(cd_, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
      in_left != 0)
    return std::nullopt;
  // Back to the initial state, for encodings that shift (ISO-2022-JP).
  if (::iconv(cd_, nullptr, nullptr, &out_at, &out_left) == static_cast<std::size_t>(-1))
    return std::nullopt;
  // A kanji in ISO-2022-JP gives 8 bytes: a 3-byte escape, 2 bytes, and 3 to return to ASCII.
  return std::string(out, static_cast<std::size_t>(out_at - out));
}

}  // namespace quillane
