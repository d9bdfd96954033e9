// Writing single characters in a page's encoding, through the C library's
// iconv.
#pragma once

#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

namespace quillane {

class CharEncoder {
 public:
  // `encoding`: an iconv name. An encoding this iconv does not know holds
  // no character beyond ASCII.
  explicit CharEncoder(const std::string& encoding);
  ~CharEncoder();
  CharEncoder(const CharEncoder&) = delete;
  CharEncoder& operator=(const CharEncoder&) = delete;

  // The bytes of the character `utf8` (one character, in UTF-8) in the
  // encoding; nothing when the encoding cannot hold it.
  std::optional<std::string> Encode(std::string_view utf8);

 private:
  iconv_t cd_;
};

}  // namespace quillane
