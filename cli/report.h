// What quillane-batch prints about pages: one line of figures a page, a
// unified diff of the changed lines, or JSON Lines for scripts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/preview.h"

namespace quillane {

// "PATH: 2 replacements (pass one 1, pass two 1), 14 line ends changed", or
// "PATH: unchanged", with a note when the page is read as one line or holds
// the find text in another form.
std::string PageLine(const PagePreview& page);

// "N pages rewritten, U unchanged, M replacements": pages left alone, as
// the run would not change them, are the unchanged.
std::string RunSummary(std::uint64_t rewritten, std::uint64_t unchanged,
                       std::uint64_t replacements);

// The run's warnings, each as it follows "warning: ".
std::vector<std::string> WarningTexts(const RunWarnings& warnings);

// A unified diff of the page's changed lines (its samples, taken whole),
// control bytes shown as C escapes; coloured as git does when `color`.
std::string PageDiff(const PagePreview& page, bool color);

// The page as one JSON object on one line.
std::string PageJson(const PagePreview& page);

// `text` as a JSON string; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);

}  // namespace quillane
