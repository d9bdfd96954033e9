#include "engine/journal/undo.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "engine/journal/journal_format.h"
#include "engine/rewrite/page_rewrite.h"
#include "engine/sys/folder.h"
#include "engine/sys/io_buffer.h"
#include "engine/text/content_hash.h"

namespace quillane {
namespace {

// The page is to be left alone, for this reason; found while its current
// bytes are copied into its scratch copy, which then goes.
struct LeftAlone {
  UndoReason reason;
};

// Hands each block of what `from` holds from where it stands to `take`, at
// most `limit` bytes; gives how many it handed.
template <typename Take>
std::uint64_t EachBlock(FileHandle& from, std::uint64_t limit, Take take) {
  IoBuffer block;
  std::uint64_t done = 0;
  for (std::size_t n; done < limit &&
                      (n = from.ReadSome(block.data(), std::min<std::uint64_t>(kIoBufferSize, limit - done))) > 0;
       done += n)
    take(std::string_view(block.data(), n));
  return done;
}

constexpr std::uint64_t kWhole = static_cast<std::uint64_t>(-1);

// The page's original as the journal's copies hold it; false when they do
// not hold it whole.
bool CopyIsWhole(FileHandle& copies, const JournalPage& page) {
  copies.SeekTo(page.offset);
  ContentHash hash;
  const std::uint64_t size = EachBlock(copies, page.size_before, [&](std::string_view b) { hash.Update(b); });
  return HashAndSize{hash.Hex(), size} == HashAndSize{page.hash_before, page.size_before};
}

// The journal, opened for undo once found trustworthy.
class OpenJournal {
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

  // Marks a page as being written back, or restored, on the disk at once.
  void Mark(const std::string& line) {
    manifest_.SeekToEnd();
    manifest_.WriteAll(line.data(), line.size());
    manifest_.Sync();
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
};

// Gives one page its original back, or says why not.
UndonePage Restore(OpenJournal& journal, JournalPage& page) {
  UndonePage result;
  result.path = page.path;
  result.original_copy = journal.copies_path();
  result.original_offset = page.offset;
  result.original_size = page.size_before;
  std::unique_ptr<PageRewrite> rewrite;
  try {
    rewrite = std::make_unique<PageRewrite>(std::make_shared<Folder>(Folder::Of(page.path)), page.path);
  } catch (const EInOutError& error) {
    result.reason = error.number() == kFileNotFound ? UndoReason::kMissing : UndoReason::kFailed;
    if (result.reason == UndoReason::kFailed) result.error = error;
    return result;
  }
  try {
    if (rewrite->page().Identity() != page.identity) {
      result.reason = UndoReason::kReplaced;
      return result;
    }
    if (!CopyIsWhole(journal.copies(), page)) {
      result.reason = UndoReason::kCopyDamaged;
      return result;
    }
    const auto keep_current = [&](FileHandle current, LineWriter& scratch) {
      ContentHash hash;
      EachBlock(current, kWhole, [&](std::string_view b) {
        scratch.Write(b);
        hash.Update(b);
      });
      const HashAndSize now{hash.Hex(), scratch.bytes_written()};
      if (now == HashAndSize{page.hash_before, page.size_before}) throw LeftAlone{UndoReason::kRestored};
      // A page the run, or an undo, stopped in may hold anything.
      if (page.state == RunState::kCommitted && !page.restoring &&
          now != HashAndSize{page.hash_after, page.size_after})
        throw LeftAlone{UndoReason::kChanged};
    };
    const auto write_original = [&](FileHandle, LineWriter& out) {
      journal.Mark(RestoringLine(page.number));
      page.restoring = true;
      journal.copies().SeekTo(page.offset);
      EachBlock(journal.copies(), page.size_before, [&](std::string_view b) { out.Write(b); });
    };
    result.scratch_copy_left = RewriteAlone(*rewrite, keep_current, write_original);
    result.reason = UndoReason::kRestored;
  } catch (const LeftAlone& left) {
    result.reason = left.reason;
  } catch (const EInOutError& error) {
    result.reason = UndoReason::kFailed;
    result.error = error;
    result.scratch_copy = rewrite->kept_scratch_copy();
  }
  return result;
}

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
    return HashToEnd(file) != HashAndSize{page.hash_before, page.size_before};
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
  for (std::size_t i = 0; i < to_restore.size(); ++i) {
    if (hooks.cancelled && hooks.cancelled()) {
      result.cancelled = true;
      break;
    }
    JournalPage& page = *to_restore[i];
    if (hooks.page_started) hooks.page_started(i, to_restore.size(), page.path);
    result.pages.push_back(Restore(journal, page));
    if (result.pages.back().reason != UndoReason::kRestored) continue;
    journal.Mark(RestoredLine(page.number));
    page.restored = true;
    --result.left;
  }
  return result;
}

}  // namespace quillane
