// What a batch would do, without doing it.
//
// The preview runs the batch's own two passes over a page, the line reader
// and writer working in memory instead of on the page and its scratch copy,
// so its figures cannot disagree with the batch. The second pass reads the
// first pass's text as it is made, and its own text is looked at as it goes
// by: only the beginnings of the page and of its new text are kept, so a
// page of any size takes a few megabytes (a diff, which shows whole lines,
// keeps them whole). Nothing beside the page is made, and it is only read.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/forms/rewrite_mode.h"
#include "engine/run/replace_batch.h"
#include "engine/sys/io_error.h"

namespace quillane {

// One changed line, as the line model splits the page: `before` with its
// line end as the page has it, `after` as the batch writes it. A long
// line keeps only the bytes around its changes, with "..." between them.
struct LineChange {
  std::uint64_t line_number = 0;  // from 1
  std::string before;
  std::string after;
  bool cut = false;  // a long line: only the bytes around its changes
};

struct PagePreview {
  PageOutcome outcome;  // its figures, as the batch gives them
  // Why the batch would refuse the page (see refusals.h), in its words;
  // empty when it would not.
  std::string error;
  std::optional<EInOutError> failure;  // the same failure, as raised
  std::vector<LineChange> samples;  // the first few changed lines
  // How often the list named the page before (see page_visits.h).
  std::size_t met_before = 0;
};

// Warnings that hold for a whole run (in the year mode, only the first:
// there is no new notice).
struct RunWarnings {
  bool empty_find = false;         // only line ends change
  bool empty_notice = false;       // occurrences are deleted
  bool notice_holds_find = false;  // the notice is inserted twice
};
RunWarnings WarningsFor(std::string_view find_text, std::string_view new_notice,
                        const RewriteMode& mode = {});

// Previews one page. A page the batch would refuse gets its message in `error`.
// The first `max_samples` changed lines are kept, from the page's first
// megabytes; with `whole_page`, for a diff, from the whole page. A long line
// keeps only the bytes around its changes (see LineChange).
PagePreview PreviewPage(const std::string& path, std::string_view find_text,
                        std::string_view new_notice, std::size_t max_samples = 5,
                        bool whole_page = false, const RewriteMode& mode = {});

// Previews every checked entry of `file_list` in list order, handing each
// page with its index in the list to `each`, which returns false to stop.
// Unlike the batch, a page it would refuse does not stop the others. A
// page named twice is previewed the second time as the first visit leaves
// it, as the batch rewrites it. Pages are read side by side on a few
// threads, which read `file_list` too (one at a time, in its order); `each`
// is called on the calling thread, in the list's order.
void PreviewBatch(const FileList& file_list, std::string_view find_text,
                  std::string_view new_notice,
                  const std::function<bool(std::size_t index, PagePreview)>& each,
                  std::size_t max_samples = 5, bool whole_page = false,
                  const RewriteMode& mode = {});

// With every form of the text, the page's encoding and its matches by form,
// for display: "UTF-8: 1 in the encoding, 2 named, 0 decimal, 0 hexadecimal".
std::string FormsSaid(const PageOutcome& outcome);

// In the year mode, the notices by what became of their years, for display:
// "1 notice updated, 0 already current, 0 in the future, 1 not understood".
std::string NoticesSaid(const std::array<std::uint64_t, kYearsVerdicts>& notices);
// "Copyright 2000-2022 -> Copyright 2000-2026", "Copyright 2002-05 (not
// understood)", "Copyright 2026 (already current)".
std::string NoticeSaid(const NoticeSeen& notice);

}  // namespace quillane
