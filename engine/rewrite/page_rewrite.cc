/*
 * Takes one locked page through its rewrite, a step at a time. Copy reads the page into a scratch
 * copy, Write reads that copy back over the page, and Finish or LeaveAlone gives the copy's name
 * away, after which Close may run. CopyFlushed, FolderFlushed and Flushed do no flushing: the
 * caller flushes and calls them only on success. Copy, Name and Write move state_ on last, so one
 * that throws leaves it as it was.
 */
#include "engine/rewrite/page_rewrite.h"

#include <stdexcept>

#include "engine/sys/io_error.h"

namespace quillane {

PageRewrite::PageRewrite(std::shared_ptr<Folder> folder, std::string path)
    : PageRewrite(std::move(folder), OpenForRewrite(path, false)) {}

// path_ is declared before page_, so it is read from `page` before that is moved from.
PageRewrite::PageRewrite(std::shared_ptr<Folder> folder, FileHandle page)
    : folder_(std::move(folder)),
      path_(page.path()),
      name_(Folder::NameIn(path_)),
      page_(std::move(page)) {
  LockExclusively(page_);
}

void PageRewrite::Require(State before) const {
  if (state_ != before)
    throw std::logic_error("page rewrite of " + path_ + ": a step taken out of order (in state " +
                           std::to_string(static_cast<int>(state_)) + ", not " +
                           std::to_string(static_cast<int>(before)) + ")");
}

void PageRewrite::Copy(const CopyStep& fill) {
  Require(State::kOpened);
  scratch_ = std::make_unique<ScratchCopy>(folder_, path_);
  LineWriter writer(scratch_->file().Borrow(), false);
  fill(page_.Borrow(), writer);
  writer.Close(false);
  scratch_->file().set_size_hint(writer.bytes_written());
  state_ = State::kCopied;
}

void PageRewrite::CopyFlushed() {
  Require(State::kCopied);
  state_ = State::kCopyFlushed;
}

void PageRewrite::Name() {
  Require(State::kCopyFlushed);
  scratch_->Name();
  state_ = State::kNamed;
}

void PageRewrite::FolderFlushed() {
  Require(State::kNamed);
  state_ = State::kFolderFlushed;
}

// Once a byte has reached the page, the scratch copy holds the only complete
// text and stays on a failure; before that, the page is as it was and the
// scratch copy goes.
void PageRewrite::Write(const WriteStep& fill) {
  Require(State::kFolderFlushed);
  // Checked before the writer exists, so a refusal leaves touched_ false and the scratch copy's
  // destructor removes its name.
  folder_->CheckStillHolds(page_, name_);
  LineWriter writer(page_.Borrow(), true);
  try {
    fill(scratch_->ReleaseFile(), writer);
    writer.Close(false);
  } catch (...) {
    touched_ = writer.reached_file();
    if (touched_) scratch_->Keep();
    throw;
  }
  // Until the page is on the disk, its scratch copy holds its only sure text.
  touched_ = true;
  scratch_->Keep();
  state_ = State::kWritten;
}

void PageRewrite::Flushed() {
  Require(State::kWritten);
  state_ = State::kFlushed;
}

Leftover PageRewrite::Finish() {
  Require(State::kFlushed);
  return HandOverScratchCopy();
}

bool PageRewrite::LeaveAlone() {
  Require(State::kCopied);
  const Leftover copy = HandOverScratchCopy();
  return !copy.name.empty() && folder_->Remove(copy.name);
}

// Disown empties the copy's name first, so destroying the ScratchCopy removes nothing, even after
// LeaveAlone, where Keep was never called. An unnamed copy gives an empty name.
Leftover PageRewrite::HandOverScratchCopy() {
  state_ = State::kFinished;
  auto [name, path] = scratch_->Disown();
  scratch_.reset();
  return {folder_, std::move(name), std::move(path)};
}

void PageRewrite::Close() {
  Require(State::kFinished);
  page_.Close();
}

std::string PageRewrite::kept_scratch_copy() const {
  return scratch_ != nullptr && scratch_->kept() ? scratch_->path() : std::string();
}

}  // namespace quillane
