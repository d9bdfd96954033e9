// What quillane-batch prints about pages: one line of figures a page, a
// unified diff of the changed lines, or JSON Lines for scripts. A dry run
// and a real run print a page from the same record (PageOutcome), so the
// two say the same of it.
//
// JSON Lines, version 1: one object a line, each with a "type":
//   {"type":"run","version":1,"dry_run":BOOL}                      first
//   {"type":"warning","message":TEXT[,"path":..,"path_bytes":..]}
//   {"type":"excluded","path":..,"path_bytes":..}     left out by the scan
//   {"type":"source","path":..,"path_bytes":..,"status":"failed","error":TEXT}
//                     a list or a folder to scan that could not be read
//   {"type":"page","path":..,"path_bytes":..,
//    "status":"previewed"|"rewritten"|"unchanged" (left alone),
//    "replacements":N,"pass_one":N,"pass_two":N,"line_ends_changed":N,
//    "changes":BOOL,"bytes_before":N,"bytes_after":N,"remaining":N,
//    "lf_only":BOOL,"other_form":BOOL,"scratch_copy_left":..|null
//    [,"scratch_copy_left_bytes":..]
//    [,"years":YEAR,"notices":{"updated":N,"current":N,"future":N,
//     "not_understood":N},"notices_seen":[{"verdict":..,"before":TEXT,
//     "after":TEXT},...] in the year mode]
//    [,"encoding":..,"forms":{...} with every form]}
//   {"type":"page","path":..,"path_bytes":..,"status":"failed","error":TEXT,
//    "scratch_copy":..|null[,"scratch_copy_bytes":..]}
//   {"type":"summary","pages":N,"changed":N,"replacements":N,"failed":N,
//    "excluded":N,"passed_over":N (by the scans)
//    [,"rewritten":N,"unchanged":N on a real run]
//    [,"years":YEAR,"notices":{...} in the year mode]}                last
// "path" is the path as UTF-8 (a byte that is not UTF-8 shown as U+FFFD);
// "path_bytes" is its bytes in hex, exact whatever they are; so with every
// other path ("scratch_copy" and "scratch_copy_bytes", ...).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/run/preview.h"

namespace quillane {

inline constexpr int kJsonVersion = 1;

// "PATH: 2 replacements (pass one 1, pass two 1), 14 line ends changed", or
// "PATH: unchanged", with a note when the page is read as one line or holds
// the find text in another form. In the year mode the notices stand for
// the replacements: "PATH: 1 notice updated, 0 already current, 0 in the
// future, 0 not understood, 0 line ends changed: Copyright 2011 ->
// Copyright 2011-2026".
std::string PageLine(const PageOutcome& page);

// "PATH: failed: MESSAGE; the page is as it was" (or where its complete
// text is).
std::string FailedPageLine(const std::string& path, const std::string& message,
                           const std::string& scratch_copy);

// The totals of a run or a dry run.
struct Totals {
  std::uint64_t pages = 0;  // said, rewritten or failed
  std::uint64_t changed = 0;
  std::uint64_t replacements = 0;
  std::uint64_t failed = 0;  // could not be read (dry run), or the failing page
  std::uint64_t excluded = 0;     // entries the scans left out
  std::uint64_t passed_over = 0;  // entries the scans could not look at
  // In the year mode: the year, and the notices by YearsVerdict.
  int years = 0;
  std::array<std::uint64_t, kYearsVerdicts> notices{};
  void Add(const PageOutcome& page);
};

// "N pages rewritten, U unchanged, M replacements" (in the year mode, the
// notices by what became of them in place of the replacements): pages left
// alone, as the run would not change them, are the unchanged; then the
// pages that failed, and what the scans left out and passed over, when
// there are any.
std::string RunSummary(const Totals& totals);

// The run's warnings, each as it follows "warning: ".
std::vector<std::string> WarningTexts(const RunWarnings& warnings);

// A unified diff of the page's changed lines (its samples), control bytes
// shown as C escapes; a hunk with a long line, which shows only the bytes
// around its changes, says so in its header. Coloured as git does when
// `color`.
std::string PageDiff(const PagePreview& page, bool color);

std::string JsonRun(bool dry_run);
std::string JsonWarning(const std::string& message, const std::string* path = nullptr);
std::string JsonExcluded(const std::string& path);
std::string JsonPage(const PageOutcome& page, bool dry_run);
std::string JsonFailedPage(const std::string& path, const std::string& error,
                           const std::string& scratch_copy);
std::string JsonFailedSource(const std::string& path, const std::string& error);
std::string JsonSummary(const Totals& totals, bool dry_run);

}  // namespace quillane
