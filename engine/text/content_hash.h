// XXH3-128 of bytes that come in pieces.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/text/byte_tap.h"

struct XXH3_state_s;

namespace quillane {

class ContentHash {
 public:
  ContentHash();
  ~ContentHash();
  ContentHash(const ContentHash&) = delete;
  ContentHash& operator=(const ContentHash&) = delete;

  void Update(std::string_view bytes);
  // The hash of every byte so far, as 32 lowercase hex digits.
  std::string Hex() const;

 private:
  XXH3_state_s* state_;
};

// A text's hash and size, which together say whether it is the same.
struct HashAndSize {
  std::string hash;
  std::uint64_t size = 0;
  bool operator==(const HashAndSize&) const = default;
};

}  // namespace quillane
