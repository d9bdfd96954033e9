// A tap on the bytes a reader reads or a writer writes, for whoever needs
// to see them too (the run journal keeps and hashes them).
#pragma once

#include <string_view>

namespace quillane {

class ByteTap {
 public:
  virtual ~ByteTap() = default;
  // Sees the next bytes; may raise EInOutError, which stops the reading or
  // writing as a failure of its own would.
  virtual void Tap(std::string_view bytes) = 0;
};

// Hands the bytes to one tap, then to another.
class TeeTap : public ByteTap {
 public:
  TeeTap(ByteTap& first, ByteTap& second) : first_(first), second_(second) {}
  void Tap(std::string_view bytes) override {
    first_.Tap(bytes);
    second_.Tap(bytes);
  }

 private:
  ByteTap& first_;
  ByteTap& second_;
};

}  // namespace quillane
