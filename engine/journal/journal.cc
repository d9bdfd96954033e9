#include "engine/journal/journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "engine/rewrite/page_rewrite.h"
#include "engine/sys/io_error.h"

namespace quillane {
namespace {

// The folder that holds `path`, a trailing slash aside.
std::string ParentOf(std::string path) {
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  return Folder::Of(path);
}

// The folder for a new journal. A missing one is made, private (0700); an
// existing one is never changed, and must be empty, the user's, and closed
// to others' writing, so that what undo reads back is what this run wrote.
std::unique_ptr<Folder> OpenNewJournalFolder(const std::string& path) {
  const bool made = ::mkdir(path.c_str(), 0700) == 0;
  if (!made && errno != EEXIST) throw EInOutError::FromErrno(errno, path);
  auto folder = std::make_unique<Folder>(path);
  if (made) {
    // The umask may have taken bits away that the owner needs.
    if (::fchmod(folder->handle().fd(), 0700) != 0) throw EInOutError::FromErrno(errno, path);
    // Its name on the disk before any page is touched: a power cut must
    // not take the journal away from pages the run wrote.
    Folder(ParentOf(path)).handle().Sync();
    return folder;
  }
  RefuseUnlessPrivate(folder->handle());
  std::error_code error;
  if (std::filesystem::exists(path + "/" + kManifestName, error))
    throw EInOutError(EEXIST, EEXIST, "Holds the journal of another run already", path);
  if (!std::filesystem::is_empty(path, error) || error)
    throw EInOutError(0, 0, "Is not empty", path);
  return folder;
}

}  // namespace

Journal::Journal(std::string folder) : path_(std::move(folder)), folder_(OpenNewJournalFolder(path_)) {
  manifest_ = folder_->CreateNew(kManifestName);
  if (!manifest_.is_open())
    throw EInOutError(EEXIST, EEXIST, "Holds the journal of another run already", path_);
  // An undo of this run waits for its end: it is refused while the run goes on.
  LockExclusively(manifest_);
  Append(HeaderLine());
  copies_ = folder_->CreateNew(kCopiesName);
  if (!copies_.is_open()) throw EInOutError::FromErrno(EEXIST, path_ + "/" + kCopiesName);
  writer_ = std::make_unique<CopyWriter>(copies_.Borrow(), WritebackPacer(kCopiesWritebackStep));
}

Journal::~Journal() = default;

std::unique_ptr<JournalEntry> Journal::Begin(PageRewrite& rewrite) {
  std::string path = rewrite.folder()->Absolute();
  if (!path.ends_with('/')) path += '/';
  path += Folder::NameIn(rewrite.path());
  return std::make_unique<JournalEntry>(*this, std::move(path), rewrite.page().Identity(),
                                        rewrite.page().size_hint());
}

std::vector<FileHandle*> Journal::FilesFor(FlushPoint point) {
  switch (point) {
    case FlushPoint::kScratchCopies: return {&copies_, &manifest_};
    case FlushPoint::kFolders: return {&folder_->handle(), &manifest_};
    case FlushPoint::kPages: return {};
    case FlushPoint::kAfterPages: return {&manifest_};
  }
  return {};
}

void Journal::Append(const std::string& line) { manifest_.WriteAll(line.data(), line.size()); }

void Journal::CutCopies(std::uint64_t offset) noexcept {
  try {
    if (copies_.Size() > offset) copies_.TruncateQuietly(offset);
  } catch (...) {
    // Not known how long they are: left as they are, never read past the
    // last copy recorded.
  }
}

void Journal::Close(bool flush) {
  if (flush) manifest_.Sync();
  manifest_.Close();
}

// A page gets its number only when it is recorded, so that the pages left
// alone unchanged (whose entries are never recorded) leave no gap in the
// numbering.
JournalEntry::JournalEntry(Journal& journal, std::string path, FileIdentity identity,
                           std::uint64_t size_hint)
    : journal_(journal) {
  page_.path = std::move(path);
  page_.identity = identity;
  original_.journal = &journal;
  // Held in one piece from the start, for a page of the size it had when
  // opened (only a hint).
  if (size_hint <= Side::kHeld) original_.held.reserve(size_hint);
}

JournalEntry::~JournalEntry() {
  if (!recorded_) {
    DropCopy();
    return;
  }
  if (committed_ || touched_) {
    ++journal_.pages_;
    return;
  }
  try {
    journal_.Append(UntouchedLine(page_.number));
  } catch (...) {
    // Then the page stays "recorded" or "started": undo finds it as it was.
  }
}

void JournalEntry::Side::WriteAt(std::string_view bytes, std::uint64_t at) {
  journal->copies_.WriteAllAt(bytes.data(), bytes.size(), at);
}

void JournalEntry::Side::Tap(std::string_view bytes) {
  hash.Update(bytes);
  const std::uint64_t at = size;
  size += bytes.size();
  if (journal == nullptr) return;
  if (!writing.owns_lock()) {
    if (held.size() + bytes.size() <= kHeld) {
      held.append(bytes);
      return;
    }
    writing = std::unique_lock(journal->copies_mutex_);
    offset = journal->copies_end_;
    written = true;
    WriteAt(held, offset);
    held = {};
  }
  WriteAt(bytes, offset + at);
  pacer.Written(journal->copies_, offset, size);
}

// A copy written as it was read (whose entry holds the copies' lock) is
// the last in the copies: dropped, it is cut off.
void JournalEntry::EndCopy(bool keep) {
  std::unique_lock lock = std::move(original_.writing);
  if (!keep) {
    original_.held = {};
    if (!lock.owns_lock()) return;
    journal_.CutCopies(original_.offset);
    original_.written = false;
    return;
  }
  if (!lock.owns_lock()) {
    lock = std::unique_lock(journal_.copies_mutex_);
    original_.offset = journal_.copies_end_;
    original_.handed = journal_.writer_->Hand(std::move(original_.held), original_.offset);
    original_.written = true;
  }
  journal_.copies_end_ = original_.offset + original_.size;
}

// A copy written but never recorded (a page dropped after its first pass)
// goes when nothing came after it; otherwise it stays, never read.
void JournalEntry::DropCopy() noexcept {
  if (!original_.written) return;
  try {
    if (original_.handed) journal_.writer_->Wait(*original_.handed);
  } catch (...) {
    // Written part way, or not at all: cut off all the same.
  }
  const std::lock_guard lock(journal_.copies_mutex_);
  if (journal_.copies_end_ != original_.offset + original_.size) return;
  journal_.CutCopies(original_.offset);
  journal_.copies_end_ = original_.offset;
}

void JournalEntry::Record() {
  if (original_.handed) journal_.writer_->Wait(*original_.handed);
  page_.number = journal_.recorded_ + 1;
  page_.offset = original_.offset;
  ++journal_.recorded_;
  page_.size_before = original_.size;
  page_.hash_before = original_.hash.Hex();
  journal_.Append(PageLine(page_));
  recorded_ = true;
}

void JournalEntry::Started() {
  journal_.Append(StartedLine(page_.number));
}

void JournalEntry::Committed() {
  journal_.Append(CommittedLine(page_.number, result_.size, result_.hash.Hex()));
  committed_ = true;
}

}  // namespace quillane
