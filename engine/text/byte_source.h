// Bytes for a line reader from somewhere else than a file of its own: the
// preview's second pass reads the first pass's text as it is made.
#pragma once

#include <string_view>

namespace quillane {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next bytes, valid until the following call; empty at the end. May
  // raise EInOutError.
  virtual std::string_view Next() = 0;
};

}  // namespace quillane
