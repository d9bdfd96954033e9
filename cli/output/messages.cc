/*
 * Writes each message as one line on standard error, headed by the program's name.
 */
#include "cli/output/messages.h"

#include <cstdio>
#include <new>

#include "engine/text/show_bytes.h"

namespace quillane {

void PrintLine(const std::string& text) { std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str()); }

void PrintFailure(const std::string& path, const std::string& message) {
  PrintLine(ShowBytes(path) + ": " + message);
}

// `failure` must hold an exception, since rethrowing a null pointer is undefined. std::bad_alloc
// is caught before std::exception, its base, which would otherwise take it.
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
