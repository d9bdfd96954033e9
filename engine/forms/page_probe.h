// A look at a page's first bytes before it is rewritten: a UTF-16 or
// UTF-32 page is refused, for the byte-wise line files would shift every
// character after its first line end; and, when the run matches every form
// of the text, the page's encoding is found.
#pragma once

#include <string>
#include <string_view>

#include "engine/forms/page_encoding.h"
#include "engine/forms/rewrite_mode.h"
#include "engine/sys/posix_file.h"

namespace quillane {

// Raises EInOutError kNotSingleByteText, "Not a single-byte text file
// (UTF-16)" (or UTF-32), for such a page, by its first bytes `head`.
void CheckSingleByteText(std::string_view head, const std::string& path);

// Reads the open page from its start as far as it takes: its first
// kWideTextProbe bytes, and with mode.every_form what it takes to find its
// encoding (the whole page when nothing declares it). Leaves the page's
// position at its start. The encoding's name is empty without every_form.
// `start`: the page's first bytes, read already (`whole` when they are all
// of it), so that only what they leave open is read.
PageEncoding ProbePage(FileHandle& page, const RewriteMode& mode, std::string_view start = {},
                       bool whole = false);

}  // namespace quillane
