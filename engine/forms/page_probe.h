// A look at a page's first bytes before it is rewritten: a UTF-16 or
// UTF-32 page is refused, for the byte-wise line files would shift every
// character after its first line end, and so is a page declared in an
// encoding with shift states (ISO-2022-JP), whose bytes mean characters
// only by the escapes before them; and the page's encoding is found.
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

// Raises EInOutError kNotSingleByteText, "A text file with shift states
// (ISO-2022-JP)" (or the encoding's name), for a page in such an encoding.
void CheckNoShiftStates(const PageEncoding& encoding, const std::string& path);

// Reads the open page from its start as far as it takes: its first
// kWideTextProbe bytes, and with mode.every_form what it takes to find its
// encoding (the whole page when nothing declares it). Leaves the page's
// position at its start. Without every_form only a declared encoding whose
// characters a match could cut (see char_boundaries.h) is found; the
// encoding's name is empty for any other. `start`: the page's first bytes,
// read already (`whole` when they are all of it), so that only what they
// leave open is read.
PageEncoding ProbePage(FileHandle& page, const RewriteMode& mode, std::string_view start = {},
                       bool whole = false);

}  // namespace quillane
