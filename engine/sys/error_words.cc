#include "engine/sys/error_words.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace quillane {
namespace {

// Why a path that is refused is refused: "File access denied" for a folder,
// "Invalid filename" for a scan of a file.
std::string WhyRefused(const EInOutError& error) {
  struct stat st;
  if (error.path().empty() || ::stat(error.path().c_str(), &st) != 0) return {};
  if (error.number() == kAccessDenied && error.host_errno() == 0) {
    if (S_ISDIR(st.st_mode)) return " (a directory)";
    if (!S_ISREG(st.st_mode)) return " (not a regular file)";
  }
  if (error.host_errno() == ENOTDIR && !S_ISDIR(st.st_mode)) return " (not a folder)";
  return {};
}

}  // namespace

std::string Describe(const EInOutError& error) {
  std::string text = error.what();
  if (text.rfind("I/O error ", 0) != 0) return text + WhyRefused(error);
  if (error.host_errno() != 0) return text + " (" + std::strerror(error.host_errno()) + ")";
  if (error.number() == kSharingViolation) return text + " (in use by another program)";
  return text;
}

}  // namespace quillane
