// Undo's results in words, the same for every front end: why a page was not
// restored (and, for a failure, where its text and its original are), and
// the scratch copy a restored page left beside it. Paths are shown as
// `as` says (the command line as its terminal can, the window as UTF-8).
#pragma once

#include <string>

#include "engine/journal/undo.h"
#include "engine/text/show_bytes.h"

namespace quillane {

// "not restored: changed since the run", "not restored: I/O error 5 (...)
// while restoring it; the page is as it was; its original is ...".
std::string NotRestoredText(const UndonePage& page, ShowAs as);

// For a page restored whose finished scratch copy could not be removed:
// "PATH: the finished scratch copy could not be removed (the page is
// restored; delete it)"; empty when nothing is left.
std::string ScratchCopyLeftText(const UndonePage& page, ShowAs as);

}  // namespace quillane
