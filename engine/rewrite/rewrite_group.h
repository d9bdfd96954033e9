// A group of page rewrites taken through the protocol's flushes together:
// one flush of all their scratch copies, their naming, one flush of each
// of their folders, the writing of the pages, one flush of all the pages,
// then their scratch copies handed over for removal. The batch and undo
// both drive their groups through it, so the order of the flushes is
// written once, and each rewrite's states (page_rewrite.h) refuse any
// other order.
//
// What a journal flushes with each of these flushes, it says itself (a
// FlushCompanion): it answers for every job of the group.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "engine/rewrite/flush_method.h"
#include "engine/rewrite/group_steps.h"
#include "engine/rewrite/page_rewrite.h"
#include "engine/rewrite/removal.h"

namespace quillane {

class FlushCompanion {
 public:
  virtual ~FlushCompanion() = default;
  // The files to flush with the group's flush at `point`.
  virtual std::vector<FileHandle*> FilesFor(FlushPoint point) = 0;
};

class RewriteGroup {
 public:
  using Step = std::function<void(std::size_t job)>;

  // `rewrites[i]` is job i's rewrite, copied; nullptr for a job of the
  // group that rewrites nothing. `companion` may be null.
  RewriteGroup(GroupSteps& steps, std::vector<PageRewrite*> rewrites, FlushMethod method,
               FlushCompanion* companion)
      : steps_(steps), rewrites_(std::move(rewrites)), method_(method), companion_(companion) {}

  // Flushes the scratch copies and names them, `named(i)` after each; then
  // flushes their folders.
  void NameScratchCopies(const Step& named);
  // Has `write(i)` write each page through its rewrite.
  void WritePages(const Step& write);
  // Flushes the pages, has `flushed(i)` say each is on the disk, flushes
  // what the companion flushes after them; then finishes each and closes
  // it. Gives the scratch copies to remove, and in `owners` the job of each.
  // With `after_pages`, what the companion flushes after the pages is handed
  // over there instead, to be flushed before any scratch copy is removed
  // (Removal::Start's `first`).
  std::vector<Leftover> CompletePages(const Step& flushed, std::vector<std::size_t>& owners,
                                      std::vector<FileHandle*>* after_pages = nullptr);

 private:
  bool Rewriting(std::size_t i) const { return steps_.going(i) && rewrites_[i] != nullptr; }
  // Flushes `files` (with the companion's, when there are any, or when
  // `always`); then marks each job going as through it.
  void Flush(std::vector<std::pair<FileHandle*, std::size_t>> files, FlushPoint point, bool always = false);

  GroupSteps& steps_;
  const std::vector<PageRewrite*> rewrites_;
  const FlushMethod method_;
  FlushCompanion* const companion_;
};

}  // namespace quillane
