#include "cli/output/messages.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/text/show_bytes.h"

namespace quillane {
namespace {

// Why a path that is refused is refused, where the message alone would
// mislead: "File access denied" for a folder, "Invalid filename" for a
// --scan of a file.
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

void PrintLine(const std::string& text) { std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str()); }

void PrintFailure(const std::string& path, const std::string& message) {
  PrintLine(ShowBytes(path) + ": " + message);
}

void PrintAnyFailure(std::exception_ptr failure, const std::string& scratch_copy) {
  try {
    std::rethrow_exception(failure);
  } catch (const EInOutError& error) {
    std::string message = Describe(error);
    if (!scratch_copy.empty()) message += "; its complete text is in " + ShowBytes(scratch_copy);
    PrintFailure(error.path(), message);
  } catch (const std::bad_alloc&) {
    PrintLine("out of memory");
  } catch (const std::exception& error) {
    PrintLine(ShowBytes(error.what()));
  } catch (...) {
    PrintLine("unexpected failure");
  }
}

}  // namespace quillane
