// Undoing a run from its journal (see journal.h and journal_format.h).
//
// Each page the run may have written gets its original bytes back, last
// page first, in groups that share their flushes through the same group
// steps as the batch's (rewrite_group.h): each page's scratch copy then
// holds what the page holds now. A page is restored only where it is still
// the file the run wrote, and still holds what the run wrote (or, for a
// page the run stopped in, anything but its original); every other page is
// left alone, with its reason. A page the run was about to write but had
// not begun (a run stopped by a kill or a power failure) is left alone, and
// said when it differs from its original. The marks that say a group's
// pages are being written back reach the disk before any of them is, and
// those that say they are restored after them, so an undo that fails, is
// killed or loses its power part way can be tried again, and restores only
// what is left. A page that fails does so alone: the others go on.
//
// Nothing is written before the journal is found trustworthy: its folder
// and manifest must be the user's and closed to others' writing, and the
// manifest must parse exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/sys/io_error.h"

namespace quillane {

enum class UndoReason {
  kRestored,     // its original is back (or was already)
  kChanged,      // changed since the run: left alone
  kMissing,      // no longer there
  kReplaced,     // another file stands at its name since the run
  kCopyDamaged,  // its copy in the journal no longer holds its original
  kFailed,       // a file operation failed (see error)
};

struct UndonePage {
  std::string path;
  UndoReason reason = UndoReason::kFailed;
  // For kFailed: the failure. The page is then as it was before the undo,
  // or, when `scratch_copy` is set, written part way with its complete
  // scratch copy (what it held before the undo) beside it.
  std::optional<EInOutError> error;
  std::string scratch_copy;
  // For a page restored: its finished scratch copy, which could not be
  // removed; empty when it is gone.
  std::string scratch_copy_left;
  // Where the journal keeps its original: `original_size` bytes at
  // `original_offset` in the file `original_copy`.
  std::string original_copy;
  std::uint64_t original_offset = 0;
  std::uint64_t original_size = 0;
};

// Words for a reason: "changed since the run", "missing", ...
std::string ReasonText(UndoReason reason);

// What a front end may hear of an undo, and may set; each may be empty.
struct UndoHooks {
  // Before each page: its place among the pages to restore, and its path.
  std::function<void(std::size_t index, std::size_t count, const std::string& path)> page_started;
  // Asked before each page: true stops the undo there (the pages not yet
  // begun stay for a later undo).
  std::function<bool()> cancelled;
};

struct UndoResult {
  std::vector<UndonePage> pages;  // the pages it went through, in its order
  // How many pages the run changed are still not restored.
  std::size_t left = 0;
  bool cancelled = false;
  // Every page the run changed is restored: the journal has done its work.
  bool complete() const { return left == 0; }
};

// Undoes the run of the journal in `folder`. Raises EInOutError, before
// writing anything, for a folder that holds no journal, a journal that is
// not trustworthy or is damaged, or one that has nothing left to undo
// ("The run was undone already").
UndoResult UndoRun(const std::string& folder, const UndoHooks& hooks = {});

}  // namespace quillane
