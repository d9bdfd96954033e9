// Failures of the engine.
//
// EInOutError is the failure of a file operation: an error number in the
// numbering the tool reports (2 file not found, 3 invalid filename, 4 too many
// open files, 5 access denied, 32 sharing violation, otherwise the host's own
// errno) and the message chosen for it. EAbort silently stops a command.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace quillane {

enum ErrorNumber : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kSharingViolation = 32,
};

class EInOutError : public std::runtime_error {
 public:
  EInOutError(int number, std::string message, std::string path);

  // The error for a failed call on `path` that set the host's errno to `err`.
  static EInOutError FromErrno(int err, std::string_view path);
  // The error with one of the tool's own numbers and its message.
  static EInOutError FromNumber(int number, std::string_view path);

  int number() const { return number_; }
  // The file whose operation failed; empty when there is none.
  const std::string& path() const { return path_; }

 private:
  int number_;
  std::string path_;
};

class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

// "File not found", "Invalid filename", ... or "I/O error N".
std::string MessageForNumber(int number);

}  // namespace quillane
