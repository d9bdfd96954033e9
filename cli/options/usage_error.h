// A wrong command line (or a page list that the command line reads
// wrongly): quillane-batch says what was wrong, shows its usage and exits 2.
#pragma once

#include <stdexcept>

namespace quillane {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quillane
