// The one-line messages of quillane-batch on standard error: a failure,
// whatever it is, says its file and what went wrong in the host's words.
#pragma once

#include <exception>
#include <string>

#include "engine/sys/error_words.h"
#include "engine/sys/io_error.h"

namespace quillane {

inline constexpr char kProgram[] = "quillane-batch";

// "quillane-batch: TEXT".
void PrintLine(const std::string& text);
// "quillane-batch: PATH: MESSAGE", the path's bytes shown as the terminal can.
void PrintFailure(const std::string& path, const std::string& message);
// One line for any failure: a file operation's names its file (and the
// scratch copy that holds the page's complete text, if any); anything else
// says what it was.
void PrintAnyFailure(std::exception_ptr failure, const std::string& scratch_copy = {});

}  // namespace quillane
