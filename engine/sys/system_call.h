// Calling the system: a call that a signal interrupted is made again.
#pragma once

#include <cerrno>

namespace quillane {

template <typename Call>
auto RetryOnInterrupt(Call call) {
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

}  // namespace quillane
