#include "engine/rewrite/rewrite_group.h"

#include <map>

#include "engine/sys/folder.h"

namespace quillane {

void RewriteGroup::Flush(std::vector<std::pair<FileHandle*, std::size_t>> files, FlushPoint point,
                         bool always) {
  if (files.empty() && !always) return;
  if (companion_ != nullptr)
    for (FileHandle* file : companion_->FilesFor(point)) files.emplace_back(file, GroupSteps::kAll);
  steps_.Flush(files, method_);
}

void RewriteGroup::NameScratchCopies(const Step& named) {
  std::vector<std::pair<FileHandle*, std::size_t>> copies;
  for (std::size_t i = 0; i < steps_.end(); ++i)
    if (Rewriting(i)) copies.emplace_back(&rewrites_[i]->scratch_file(), i);
  Flush(copies, FlushPoint::kScratchCopies);
  steps_.Each([&](std::size_t i) {
    if (rewrites_[i] == nullptr) return;
    rewrites_[i]->CopyFlushed();
    rewrites_[i]->Name();
    named(i);
  });
  // One flush a folder, answering for the first page in it.
  std::map<const Folder*, std::size_t> first_in_folder;
  for (std::size_t i = 0; i < steps_.end(); ++i)
    if (Rewriting(i)) first_in_folder.try_emplace(rewrites_[i]->folder().get(), i);
  std::vector<std::pair<FileHandle*, std::size_t>> folders;
  for (const auto& [folder, i] : first_in_folder)
    folders.emplace_back(&rewrites_[i]->folder()->handle(), i);
  Flush(folders, FlushPoint::kFolders);
  // The names in a folder whose flush failed are not known to be on the
  // disk: each page there fails with it (not only the first, where each
  // page of the group fails alone).
  for (std::size_t i = 0; i < steps_.end(); ++i) {
    if (!Rewriting(i)) continue;
    const std::size_t first = first_in_folder.at(rewrites_[i]->folder().get());
    if (first != i && steps_.failure_of(first) != nullptr) steps_.Fail(i, steps_.failure_of(first));
  }
  // A page whose folder's flush failed is not going any more.
  steps_.Each([&](std::size_t i) {
    if (rewrites_[i] != nullptr) rewrites_[i]->FolderFlushed();
  });
}

void RewriteGroup::WritePages(const Step& write) {
  steps_.Each([&](std::size_t i) {
    if (rewrites_[i] != nullptr) write(i);
  });
}

std::vector<Leftover> RewriteGroup::CompletePages(const Step& flushed, std::vector<std::size_t>& owners,
                                                 std::vector<FileHandle*>* after_pages) {
  std::vector<std::pair<FileHandle*, std::size_t>> pages;
  for (std::size_t i = 0; i < steps_.end(); ++i)
    if (Rewriting(i)) pages.emplace_back(&rewrites_[i]->page(), i);
  if (pages.empty()) return {};
  Flush(pages, FlushPoint::kPages);
  steps_.Each([&](std::size_t i) {
    if (rewrites_[i] == nullptr) return;
    rewrites_[i]->Flushed();
    flushed(i);
  });
  if (after_pages == nullptr)
    Flush({}, FlushPoint::kAfterPages, true);
  else if (companion_ != nullptr)
    *after_pages = companion_->FilesFor(FlushPoint::kAfterPages);
  // Every page on the disk gives its copy up before any is closed, so that
  // a failing close (of a page that is whole) keeps no copy.
  std::vector<Leftover> finished;
  owners.clear();
  steps_.Each([&](std::size_t i) {
    if (rewrites_[i] == nullptr) return;
    finished.push_back(rewrites_[i]->Finish());
    owners.push_back(i);
  });
  steps_.Each([&](std::size_t i) {
    if (rewrites_[i] != nullptr) rewrites_[i]->Close();
  });
  return finished;
}

}  // namespace quillane
