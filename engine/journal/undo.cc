#include "engine/journal/undo.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <set>

#include "engine/journal/journal_format.h"
#include "engine/rewrite/group_steps.h"
#include "engine/rewrite/page_rewrite.h"
#include "engine/rewrite/removal.h"
#include "engine/rewrite/rewrite_group.h"
#include "engine/sys/error_words.h"
#include "engine/sys/folder.h"
#include "engine/text/content_hash.h"

namespace quillane {
namespace {

// The page is to be left alone, for this reason; found while its current
// bytes are copied into its scratch copy, which then goes.
struct LeftAlone {
  UndoReason reason;
};

// The hash and size of what `file` holds from where it stands, up to its
// end or `limit` bytes.
HashAndSize HashOf(FileHandle& file, std::uint64_t limit) {
  ContentHash hash;
  const std::uint64_t size = EachBlock(file, limit, [&](std::string_view b) { hash.Update(b); });
  return {hash.Hex(), size};
}

// The page's original as the journal's copies hold it; false when they do
// not hold it whole.
bool CopyIsWhole(FileHandle& copies, const JournalPage& page) {
  copies.SeekTo(page.offset);
  return HashOf(copies, page.size_before) == HashAndSize{page.hash_before, page.size_before};
}

// The journal, opened for undo once found trustworthy. With a group's
// flushes, it flushes the marks that say its pages are being written back
// (with the folders, before any page is) and that they are restored (after
// the pages).
class OpenJournal : public FlushCompanion {
 public:
  explicit OpenJournal(const std::string& path) : folder_(OpenFolder(path)) {
    RefuseUnlessPrivate(folder_.handle());
    try {
      manifest_ = folder_.Open(kManifestName, true);
    } catch (const EInOutError& error) {
      if (error.host_errno() != ENOENT) throw;
      throw EInOutError(0, ENOENT, "Holds no journal of a run", path);
    }
    RefuseUnlessPrivate(manifest_);
    copies_ = folder_.Open(kCopiesName, false);
    RefuseUnlessPrivate(copies_);
    pages_ = ParseManifest(ReadToEnd(manifest_), manifest_.path());
  }

  std::vector<JournalPage>& pages() { return pages_; }
  FileHandle& copies() { return copies_; }
  std::string copies_path() const { return folder_.path() + "/" + kCopiesName; }

  // Marks a page as being written back, or restored; the mark is then to
  // be flushed.
  void Mark(const std::string& line) {
    manifest_.SeekToEnd();
    manifest_.WriteAll(line.data(), line.size());
    unflushed_ = true;
  }
  std::vector<FileHandle*> FilesFor(FlushPoint point) override {
    if (point != FlushPoint::kFolders && point != FlushPoint::kAfterPages) return {};
    unflushed_ = false;
    return {&manifest_};
  }
  // Flushes the marks that no group's flush took.
  void FlushMarks() {
    if (!unflushed_) return;
    manifest_.Sync();
    unflushed_ = false;
  }

 private:
  static Folder OpenFolder(const std::string& path) {
    try {
      return Folder(path);
    } catch (const EInOutError& error) {
      if (error.host_errno() != ENOENT) throw;
      throw EInOutError(0, ENOENT, "No such folder", path);
    }
  }

  Folder folder_;
  FileHandle manifest_;
  FileHandle copies_;
  std::vector<JournalPage> pages_;
  bool unflushed_ = false;
};

// A page on its way back to its original: its rewrite, made as far as its
// scratch copy (which holds what the page holds now), and what it came to.
struct Restoration {
  JournalPage* page = nullptr;
  UndonePage result;
  std::unique_ptr<PageRewrite> rewrite;
};

// Any failure of a page, as the page's failure.
EInOutError AsPageError(const std::exception_ptr& failure, const std::string& path) {
  if (failure == nullptr) return EInOutError(0, 0, "Not restored", path);
  try {
    std::rethrow_exception(failure);
  } catch (const EInOutError& error) {
    return error;
  } catch (const std::exception& error) {
    return EInOutError(0, 0, error.what(), path);
  } catch (...) {
    return EInOutError(0, 0, "Unknown failure", path);
  }
}

// Opens the page and copies what it holds now into its scratch copy; or
// says why it is to be left alone (the rewrite then gone).
void Prepare(OpenJournal& journal, Restoration& job, std::shared_ptr<Folder> folder) {
  JournalPage& page = *job.page;
  UndonePage& result = job.result;
  result.path = page.path;
  result.original_copy = journal.copies_path();
  result.original_offset = page.offset;
  result.original_size = page.size_before;
  try {
    job.rewrite = std::make_unique<PageRewrite>(std::move(folder), page.path);
  } catch (const EInOutError& error) {
    result.reason = error.number() == kFileNotFound ? UndoReason::kMissing : UndoReason::kFailed;
    if (result.reason == UndoReason::kFailed) result.error = error;
    return;
  }
  try {
    if (job.rewrite->page().Identity() != page.identity) throw LeftAlone{UndoReason::kReplaced};
    if (!CopyIsWhole(journal.copies(), page)) throw LeftAlone{UndoReason::kCopyDamaged};
    job.rewrite->Copy([&](FileHandle current, LineWriter& scratch) {
      ContentHash hash;
      EachBlock(current, kToTheEnd, [&](std::string_view b) {
        scratch.Write(b);
        hash.Update(b);
      });
      const HashAndSize now{hash.Hex(), scratch.bytes_written()};
      if (now == HashAndSize{page.hash_before, page.size_before}) throw LeftAlone{UndoReason::kRestored};
      // A page the run, or an undo, stopped in may hold anything.
      if (page.state == RunState::kCommitted && !page.restoring &&
          now != HashAndSize{page.hash_after, page.size_after})
        throw LeftAlone{UndoReason::kChanged};
    });
    return;
  } catch (const LeftAlone& left) {
    result.reason = left.reason;
  } catch (...) {
    result.reason = UndoReason::kFailed;
    result.error = AsPageError(std::current_exception(), page.path);
  }
  job.rewrite.reset();
}

// Undoes the pages of a run, a group at a time, through the batch's group
// steps and flushes; a page that fails does so alone.
class Undo {
 public:
  Undo(OpenJournal& journal, UndoResult& result)
      : journal_(journal), result_(result), limit_(GroupLimit(kGroupPages)) {}

  // Takes the page into the group, once its current bytes are copied.
  void Add(JournalPage& page) {
    if (identities_.count({page.identity.device, page.identity.inode}) > 0 || jobs_.size() >= limit_)
      RunGroup();
    auto job = std::make_unique<Restoration>();
    job->page = &page;
    Prepare(journal_, *job, FolderOf(page.path));
    identities_.insert({page.identity.device, page.identity.inode});
    jobs_.push_back(std::move(job));
  }

  // Writes the group's pages back; their scratch copies are removed while
  // the next group's are made (which names none before they are gone).
  void RunGroup() {
    Settle();
    GroupSteps steps(jobs_.size(), pool_, Failures::kEachAlone);
    std::vector<PageRewrite*> rewrites;
    for (const auto& job : jobs_) rewrites.push_back(job->rewrite.get());
    RewriteGroup group(steps, std::move(rewrites), FlushMethod::kEachFile, &journal_);
    group.NameScratchCopies([&](std::size_t i) {
      journal_.Mark(RestoringLine(jobs_[i]->page->number));
      jobs_[i]->page->restoring = true;
    });
    group.WritePages([&](std::size_t i) { jobs_[i]->rewrite->Write(WriteOriginal(*jobs_[i]->page)); });
    std::vector<std::size_t> owners;
    std::vector<Leftover> leftovers = group.CompletePages(
        [&](std::size_t i) { journal_.Mark(RestoredLine(jobs_[i]->page->number)); }, owners);
    removal_.Start(std::move(leftovers));
    done_.jobs = std::move(jobs_);
    done_.owners = std::move(owners);
    for (std::size_t i = 0; i < done_.jobs.size(); ++i) done_.failures.push_back(steps.failure_of(i));
    jobs_.clear();
    identities_.clear();
    folders_.clear();
    if (steps.shared_failure() == nullptr) return;
    Settle();
    ThrowNotRestored(steps.shared_failure());
  }

  // The last group, and the marks no group's flush took.
  void Finish() {
    RunGroup();
    Settle();
    try {
      journal_.FlushMarks();
    } catch (...) {
      ThrowNotRestored(std::current_exception());
    }
  }

 private:
  static constexpr std::size_t kGroupPages = 256;
  static constexpr std::size_t kFlushThreads = 32;

  // Writes the page's original back from the journal's copies.
  PageRewrite::WriteStep WriteOriginal(const JournalPage& page) {
    return [this, &page](FileHandle, LineWriter& out) {
      journal_.copies().SeekTo(page.offset);
      EachBlock(journal_.copies(), page.size_before, [&](std::string_view b) { out.Write(b); });
    };
  }

  // The group before is complete: its scratch copies are gone (or said to
  // be left), and its pages are said.
  void Settle() {
    if (done_.jobs.empty()) return;
    const std::vector<bool> removed = removal_.Wait();
    for (std::size_t k = 0; k < removed.size(); ++k)
      if (!removed[k]) done_.jobs[done_.owners[k]]->result.scratch_copy_left = removal_.files()[k].path;
    for (std::size_t i = 0; i < done_.jobs.size(); ++i) Said(*done_.jobs[i], done_.failures[i]);
    done_ = {};
  }

  // What the page came to. A page closed after its flush is restored, even
  // when its close failed: it is whole.
  void Said(Restoration& job, const std::exception_ptr& failure) {
    UndonePage& result = job.result;
    if (job.rewrite != nullptr) {
      if (job.rewrite->state() == PageRewrite::State::kFinished) {
        result.reason = UndoReason::kRestored;
      } else {
        result.reason = UndoReason::kFailed;
        result.error = AsPageError(failure, job.page->path);
        result.scratch_copy = job.rewrite->kept_scratch_copy();
      }
    } else if (result.reason == UndoReason::kRestored) {
      journal_.Mark(RestoredLine(job.page->number));  // it was already
    }
    if (result.reason == UndoReason::kRestored) {
      job.page->restored = true;
      --result_.left;
    }
    job.rewrite.reset();
    result_.pages.push_back(std::move(result));
  }

  // The journal could not be flushed: the undo stops, naming the pages it
  // has not restored.
  [[noreturn]] void ThrowNotRestored(const std::exception_ptr& failure) {
    const EInOutError error = AsPageError(failure, journal_.copies_path());
    std::string left;
    for (const JournalPage& page : journal_.pages())
      if ((page.state == RunState::kStarted || page.state == RunState::kCommitted) && !page.restored)
        left += (left.empty() ? "" : ", ") + page.path;
    // Its own words first, whole, then the pages.
    throw EInOutError(error.number(), 0, Describe(error) + "; not restored yet: " + left, error.path());
  }

  std::shared_ptr<Folder> FolderOf(const std::string& path) {
    std::shared_ptr<Folder>& folder = folders_[Folder::Of(path)];
    if (folder == nullptr) folder = std::make_shared<Folder>(Folder::Of(path));
    return folder;
  }

  OpenJournal& journal_;
  UndoResult& result_;
  const std::size_t limit_;
  std::vector<std::unique_ptr<Restoration>> jobs_;
  // A group whose pages are written back, while its scratch copies go.
  struct Done {
    std::vector<std::unique_ptr<Restoration>> jobs;
    std::vector<std::exception_ptr> failures;  // of each job
    std::vector<std::size_t> owners;  // the job of each copy removed
  };
  Done done_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> identities_;
  std::map<std::string, std::shared_ptr<Folder>> folders_;
  WorkerPool pool_{kFlushThreads - 1};
  Removal removal_{pool_};
};

}  // namespace

std::string ReasonText(UndoReason reason) {
  switch (reason) {
    case UndoReason::kRestored: return "restored";
    case UndoReason::kChanged: return "changed since the run";
    case UndoReason::kMissing: return "missing";
    case UndoReason::kReplaced: return "replaced by another file since the run";
    case UndoReason::kCopyDamaged: return "its copy in the journal is damaged";
    case UndoReason::kFailed: return "a file operation failed";
  }
  return {};
}

// Whether a page the run never began writing differs from its original
// now: only a power failure, or an edit since, can have changed it.
bool DiffersFromOriginal(const JournalPage& page) {
  try {
    FileHandle file = OpenRegularForReading(page.path);
    return HashOf(file, kToTheEnd) != HashAndSize{page.hash_before, page.size_before};
  } catch (const EInOutError&) {
    return false;  // gone, or unreadable: nothing of the run's is in it
  }
}

UndoResult UndoRun(const std::string& folder, const UndoHooks& hooks) {
  OpenJournal journal(folder);
  std::vector<JournalPage*> to_restore;
  UndoResult result;
  std::vector<JournalPage>& pages = journal.pages();
  for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
    if ((it->state == RunState::kStarted || it->state == RunState::kCommitted) && !it->restored)
      to_restore.push_back(&*it);
    // A page that a stopped run was about to write is left alone; one that
    // differs from its original is said, its original kept.
    if (it->state == RunState::kRecorded && DiffersFromOriginal(*it)) {
      result.pages.push_back({it->path, UndoReason::kChanged, {}, {}, {}, journal.copies_path(),
                              it->offset, it->size_before});
      ++result.left;
    }
  }
  if (to_restore.empty() && result.pages.empty())
    throw EInOutError(0, 0, "The run was undone already", folder);
  result.left += to_restore.size();
  Undo undo(journal, result);
  for (std::size_t i = 0; i < to_restore.size(); ++i) {
    if (hooks.cancelled && hooks.cancelled()) {
      result.cancelled = true;
      break;
    }
    if (hooks.page_started) hooks.page_started(i, to_restore.size(), to_restore[i]->path);
    undo.Add(*to_restore[i]);
  }
  undo.Finish();
  return result;
}

}  // namespace quillane
