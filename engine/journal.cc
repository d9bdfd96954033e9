#include "engine/journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "engine/io_error.h"
#include "engine/page_rewrite.h"

namespace quillane {
namespace {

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
}

Journal::~Journal() = default;

std::unique_ptr<JournalEntry> Journal::Begin(PageRewrite& rewrite) {
  std::string path = rewrite.folder()->Absolute();
  if (!path.ends_with('/')) path += '/';
  path += Folder::NameIn(rewrite.path());
  return std::make_unique<JournalEntry>(*this, ++entries_, std::move(path),
                                        rewrite.page().Identity());
}

void Journal::Append(const std::string& line) { manifest_.WriteAll(line.data(), line.size()); }

void Journal::Close(bool flush) {
  if (flush) manifest_.Sync();
  manifest_.Close();
}

// The copy has a name of its own until its page is recorded: only then
// does the page get its number, so that the pages left alone unchanged
// (whose entries are never recorded) leave no gap in the numbering.
JournalEntry::JournalEntry(Journal& journal, std::size_t begun, std::string path,
                           FileIdentity identity)
    : journal_(journal), copy_name_(std::to_string(begun) + ".begun") {
  page_.path = std::move(path);
  page_.identity = identity;
  copy_ = journal.folder().CreateNew(copy_name_);
  if (!copy_.is_open()) throw EInOutError::FromErrno(EEXIST, journal.path() + "/" + copy_name_);
  original_.copy = &copy_;
}

JournalEntry::~JournalEntry() {
  if (!recorded_) {
    journal_.folder().Remove(copy_name_);
    return;
  }
  if (committed_ || touched_) return;
  try {
    journal_.Append(UntouchedLine(page_.number));
  } catch (...) {
    // Then the page stays "recorded" or "started": undo finds it as it was.
  }
}

void JournalEntry::Side::Tap(std::string_view bytes) {
  hash.Update(bytes);
  size += bytes.size();
  if (copy == nullptr) return;
  copy->WriteAll(bytes.data(), bytes.size());
  if (size - written_back >= kWritebackStep) {
    copy->StartWriteback(written_back, size - written_back);
    written_back = size;
  }
}

void JournalEntry::Record() {
  page_.number = journal_.recorded_ + 1;
  const std::string name = std::to_string(page_.number) + ".page";
  if (!journal_.folder().RenameNew(copy_name_, name))
    throw EInOutError::FromErrno(EEXIST, journal_.path() + "/" + name);
  copy_name_ = name;
  ++journal_.recorded_;
  page_.size_before = original_.size;
  page_.hash_before = original_.hash.Hex();
  journal_.Append(PageLine(page_));
  recorded_ = true;
}

void JournalEntry::Started() {
  journal_.Append(StartedLine(page_.number));
  started_ = true;
  ++journal_.pages_;
}

void JournalEntry::Committed() {
  journal_.Append(CommittedLine(page_.number, result_.size, result_.hash.Hex()));
  committed_ = true;
}

}  // namespace quillane
