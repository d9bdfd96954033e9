// XXH3-128 of bytes that come in pieces.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/sys/posix_file.h"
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

// The hash and size of what `file` holds from where it stands to its end.
struct HashAndSize {
  std::string hash;
  std::uint64_t size = 0;
  bool operator==(const HashAndSize&) const = default;
};
HashAndSize HashToEnd(FileHandle& file);

}  // namespace quillane
