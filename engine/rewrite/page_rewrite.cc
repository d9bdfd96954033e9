#include "engine/rewrite/page_rewrite.h"

#include "engine/sys/io_error.h"

namespace quillane {

PageRewrite::PageRewrite(std::shared_ptr<Folder> folder, std::string path)
    : folder_(std::move(folder)),
      path_(std::move(path)),
      name_(Folder::NameIn(path_)),
      page_(OpenForRewrite(path_)) {}

void PageRewrite::Copy(const CopyStep& fill) {
  scratch_ = std::make_unique<ScratchCopy>(folder_, path_);
  LineWriter writer(scratch_->file().Borrow(), false);
  fill(page_.Borrow(), writer);
  writer.Close(false);
  scratch_->file().set_size_hint(writer.bytes_written());
  state_ = State::kCopied;
}

void PageRewrite::Name() {
  scratch_->Name();
  state_ = State::kNamed;
}

// Once a byte has reached the page, the scratch copy holds the only complete
// text and stays on a failure; before that, the page is as it was and the
// scratch copy goes.
void PageRewrite::Write(const WriteStep& fill) {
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

void PageRewrite::Flushed() { state_ = State::kFlushed; }

Leftover PageRewrite::Finish() {
  page_.Close();
  state_ = State::kFinished;
  auto [name, path] = scratch_->Disown();
  scratch_.reset();
  return {folder_, std::move(name), std::move(path)};
}

std::string PageRewrite::kept_scratch_copy() const {
  return scratch_ != nullptr && scratch_->kept() ? scratch_->path() : std::string();
}

std::string RewriteAlone(PageRewrite& rewrite, const PageRewrite::CopyStep& copy,
                         const PageRewrite::WriteStep& write) {
  rewrite.Copy(copy);
  rewrite.scratch_file().Sync();
  rewrite.Name();
  rewrite.folder()->handle().Sync();
  rewrite.Write(write);
  rewrite.page().Sync();
  rewrite.Flushed();
  const Leftover leftover = rewrite.Finish();
  if (!leftover.folder->Remove(leftover.name)) return leftover.path;
  try {
    leftover.folder->handle().Sync();  // so that the removed copy stays gone
  } catch (...) {
  }
  return {};
}

}  // namespace quillane
