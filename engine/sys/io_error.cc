#include "engine/sys/io_error.h"

#include <cerrno>
#include <optional>
#include <sys/stat.h>

namespace quillane {
namespace {

std::string IoErrorText(int number) { return "I/O error " + std::to_string(number); }

// Linux says ENOENT both for a missing file and for a missing directory on
// its path; the tool reports the second as an invalid filename.
bool DirectoryOfPathExists(std::string_view path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return true;
  const std::string dir(slash == 0 ? std::string_view("/") : path.substr(0, slash));
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The table's number for a host error that has one.
std::optional<int> TableNumberFor(int err, std::string_view path) {
  switch (err) {
    case ENOENT:
      if (path.empty() || !DirectoryOfPathExists(path)) return kPathNotFound;
      return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS: return kAccessDenied;
    default: return std::nullopt;
  }
}

}  // namespace

EInOutError::EInOutError(int number, int host_errno, std::string message, std::string path)
    : std::runtime_error(std::move(message)),
      number_(number),
      host_errno_(host_errno),
      path_(std::move(path)) {}

std::string MessageForNumber(int number) {
  switch (number) {
    case kFileNotFound: return "File not found";
    case kPathNotFound: return "Invalid filename";
    case kTooManyOpenFiles: return "Too many open files";
    case kAccessDenied: return "File access denied";
    default: return IoErrorText(number);
  }
}

EInOutError EInOutError::FromNumber(int number, std::string_view path) {
  return EInOutError(number, 0, MessageForNumber(number), std::string(path));
}

EInOutError EInOutError::FromErrno(int err, std::string_view path) {
  // The host's other errors keep "I/O error N" even where N is also one of
  // the table's numbers (EIO is 5, EPIPE 32).
  if (const std::optional<int> number = TableNumberFor(err, path))
    return EInOutError(*number, err, MessageForNumber(*number), std::string(path));
  return EInOutError(err, err, IoErrorText(err), std::string(path));
}

}  // namespace quillane
