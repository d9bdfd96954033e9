// Failures of the engine.
//
// EInOutError is the failure of a file operation. It carries two numbers:
// the one the tool reports (2 file not found, 3 invalid filename, 4 too many
// open files, 5 access denied, 32 sharing violation, otherwise the host's own
// errno), which chooses its message, and the host's errno of the failed call
// (0 when the tool itself refused, as for a page in use). EAbort silently
// stops a command.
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
  // A UTF-16 or UTF-32 page, which the line files cannot rewrite; its
  // message says which (see page_probe.h).
  kNotSingleByteText = 1113,
};

class EInOutError : public std::runtime_error {
 public:
  EInOutError(int number, int host_errno, std::string message, std::string path);

  // The error for a failed call on `path` that set the host's errno to `err`.
  static EInOutError FromErrno(int err, std::string_view path);
  // The tool's own refusal, with one of its numbers and that number's message.
  static EInOutError FromNumber(int number, std::string_view path);

  // The number of the message table.
  int number() const { return number_; }
  // The host's errno; 0 when no system call failed.
  int host_errno() const { return host_errno_; }
  // The file whose operation failed; empty when there is none.
  const std::string& path() const { return path_; }

 private:
  int number_;
  int host_errno_;
  std::string path_;
};

class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

// "File not found", "Invalid filename", ... or "I/O error N".
std::string MessageForNumber(int number);

}  // namespace quillane
