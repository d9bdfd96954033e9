// The replace batch: rewrites every checked file of a list in place.
//
// Each checked page goes through its scratch copy and back (two passes,
// the first occurrence of the find text in each line replaced in each),
// in groups that share their flushes (see rewrite_group.h), so that at
// every instant a page holds its old text or its new one, or its complete
// scratch copy stands beside it. The first failure of any kind stops the
// batch: pages before it stay rewritten, pages after it are not touched
// (unless the batch goes on past failing pages: see BatchHooks::keep_going).
// A page keeps its inode, owner, mode and links; it is locked from its
// opening, so a second batch on it is refused (error 32) before it starts.
// A page whose bytes would not change is only read, and left alone.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/forms/rewrite_mode.h"
#include "engine/rewrite/flush_method.h"
#include "engine/run/page_outcome.h"

namespace quillane {

class Journal;

inline constexpr std::size_t kDefaultGroupPages = 256;

// What a front end may hear of a batch, and may set; every member may be
// left empty.
struct BatchHooks {
  // Sounds for an empty list. The engine has no window: the front end that
  // has one passes its beep in.
  std::function<void()> question_beep;
  // After each page is rewritten and its scratch copy removed (or not: see
  // PageOutcome::scratch_copy_left).
  std::function<void(const PageOutcome&)> page_rewritten;
  // For the page that fails, before its failure goes on; going on past
  // failing pages, for each of them, in list order, with its failure.
  std::function<void(const PageOutcome&)> page_failed;
  // Goes on past a page whose file operation fails: the page is left as
  // the protocol leaves it (as it was, or written part way beside its
  // complete scratch copy), said to page_failed, and the batch goes on with
  // the next page, raising nothing for it. A failure that is not a page's
  // own (the journal's, the memory's) still stops the batch, once the pages
  // of its group are said.
  bool keep_going = false;
  // Keeps what it takes to undo the run (see journal.h).
  Journal* journal = nullptr;
  // Asked before each page: true stops the batch with EAbort. Pages whose
  // rewrite has begun are finished; every other page is left untouched,
  // with no scratch copy.
  std::function<bool()> cancelled;
  // Before the rewrite of each page itself begins (its second pass); the
  // outcome holds the page's path and size.
  std::function<void(const PageOutcome&)> page_started;
  // How many pages at most share their flushes (1: one page at a time),
  // and how they are flushed together.
  std::size_t group_pages = kDefaultGroupPages;
  FlushMethod flush_method = FlushMethod::kEachFile;
  // How lines are matched and written back.
  RewriteMode mode;
  // For each page left alone because the batch would not change its bytes,
  // in list order among the pages rewritten.
  std::function<void(const PageOutcome&)> page_unchanged;
};

// Raises EAbort after sounding the question beep when the list is empty.
void RunReplaceBatch(const FileList& file_list, std::string_view find_text,
                     std::string_view new_notice, const BatchHooks& hooks = {});

}  // namespace quillane
