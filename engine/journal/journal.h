// The journal of a run: what it takes to undo it (the manifest's format is
// in journal_format.h, undoing in undo.h).
//
// The journal folder (made 0700, and its parent flushed so that it stays)
// holds a private file (0600) of the pages' original bytes, each written
// as the first pass reads its page: one file for the run, so that a
// group's copies reach the disk in one flush, its write-back started as it
// grows. First passes run side by side: a page's copy is held in memory and
// handed over whole, once its first pass keeps it, to be written at the
// file's end by a thread of the journal's own (copy_writer.h; a page
// dropped before leaves nothing); a large page's goes straight into the
// file as it is read, the others waiting for it. A copy's bytes are read
// only through its page's line, written in the run's order once the copy
// is written. A page's copy and its line
// reach the disk with its scratch copy; the line that says the run may
// write it, with the folders, before any page of the group is touched; the
// line that says it is written, only once the page is on the disk. So after
// a failure, a kill or a power cut, the journal names every page the run
// may have changed, with its original bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/journal/copy_writer.h"
#include "engine/journal/journal_format.h"
#include "engine/rewrite/rewrite_group.h"
#include "engine/sys/folder.h"
#include "engine/sys/posix_file.h"
#include "engine/text/byte_tap.h"
#include "engine/text/content_hash.h"
#include "engine/text/writeback_pacer.h"

namespace quillane {

class JournalEntry;
class PageRewrite;

class Journal : public FlushCompanion {
 public:
  // Starts the journal of a new run in `folder`. A missing folder is made
  // (0700); an existing one is never changed, and is refused when it is not
  // empty ("Holds the journal of another run already" with host errno
  // EEXIST when it holds one), not the user's, or others may write in it.
  explicit Journal(std::string folder);
  ~Journal() override;
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Starts the entry of a page that is about to be copied (its rewrite
  // opened); from any thread.
  std::unique_ptr<JournalEntry> Begin(PageRewrite& rewrite);
  // What the journal flushes with each of a group's flushes: with the
  // scratch copies, the pages' copies and their lines; with the folders,
  // its own folder and the lines that say the pages are about to be
  // written, so that they are on the disk before any page is touched;
  // after the pages, the lines that say they are written.
  std::vector<FileHandle*> FilesFor(FlushPoint point) override;
  // Closes the manifest; with `flush`, first flushes it (a journal that does
  // not outlive the program needs no flush).
  void Close(bool flush = true);

  const std::string& path() const { return path_; }
  // How many pages the run began writing: what there is to undo.
  std::size_t pages() const { return pages_; }

 private:
  friend class JournalEntry;
  void Append(const std::string& line);
  // Cuts the copies back to `offset`, never lengthening them: after a
  // failed write they may end before it.
  void CutCopies(std::uint64_t offset) noexcept;

  std::string path_;
  std::unique_ptr<Folder> folder_;
  FileHandle manifest_;
  FileHandle copies_;
  // How far the copies are written before their write-back is started
  // again: a group's copies (a few megabytes) are mostly on their way to
  // the disk when the group's flush comes.
  static constexpr std::uint64_t kCopiesWritebackStep = 1 << 20;

  // Each copy goes at the end of the last one kept, reserved under
  // copies_mutex_; a large page's copy holds it for its whole first pass
  // (and is cut off when it fails part way).
  std::mutex copies_mutex_;
  std::uint64_t copies_end_ = 0;
  std::unique_ptr<CopyWriter> writer_;  // of the held copies, into copies_
  std::size_t recorded_ = 0;  // given a number
  std::size_t pages_ = 0;
};

// One page of a run, from its first read to its rewrite. The batch shows it
// the page's original bytes as the first pass reads them (Original), and the
// new bytes as the second pass writes them (Result), and says each step.
// The first pass, and the end of its copy, may run on any thread; the
// steps from Record on, on the batch's own.
class JournalEntry {
 public:
  // `size_hint`: the page's size when it was opened (FileHandle's).
  JournalEntry(Journal& journal, std::string path, FileIdentity identity, std::uint64_t size_hint);
  // An entry whose page was not touched says so, unless it was never
  // recorded (its bytes in the copies are then never read).
  ~JournalEntry();
  JournalEntry(const JournalEntry&) = delete;
  JournalEntry& operator=(const JournalEntry&) = delete;

  ByteTap& Original() { return original_; }
  // The first pass is over, on the thread that made it: without `keep`,
  // the copy goes (a page left alone, or failing, leaves nothing); with
  // it, a held copy is handed over to be written. Either way another
  // entry may write its copy from then on.
  void EndCopy(bool keep);
  // The original's copy is kept (EndCopy): once it is written into the
  // copies, its line goes into the manifest. Both are then to be flushed
  // (the journal's copies() and manifest()) before the page is touched.
  void Record();
  // The run may write the page from now on (the line is then to be
  // flushed before it is).
  void Started();
  ByteTap& Result() { return result_; }
  // The page is written whole and on the disk.
  void Committed();
  bool committed() const { return committed_; }
  // Whether a byte reached the page: an entry that ends without one says
  // its page is untouched.
  void set_touched(bool touched) { touched_ = touched; }

 private:
  // Hashes what it sees; the original's side keeps it as well (`journal`
  // set): held, or once it outgrows kHeld, written straight into the
  // copies, whose lock it then holds until EndCopy.
  struct Side : ByteTap {
    static constexpr std::size_t kHeld = 64 * 1024;
    ContentHash hash;
    std::uint64_t size = 0;
    Journal* journal = nullptr;
    std::string held;
    std::unique_lock<std::mutex> writing;
    WritebackPacer pacer;
    std::uint64_t offset = 0;  // where it starts in the copies
    bool written = false;  // into the copies, or handed to their writer
    std::optional<CopyWriter::Ticket> handed;
    void Tap(std::string_view bytes) override;
    // Writes `bytes` at `at` in the copies, the lock held.
    void WriteAt(std::string_view bytes, std::uint64_t at);
  };

  void DropCopy() noexcept;

  Journal& journal_;
  JournalPage page_;
  Side original_;
  Side result_;
  bool recorded_ = false;
  bool committed_ = false;
  bool touched_ = false;
};

}  // namespace quillane
