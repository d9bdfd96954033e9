// The journal of a run: what it takes to undo it.
//
// A journal folder (mode 0700) holds, for every page the run rewrote, a
// private copy (mode 0600) of the page's original bytes, "N.page", written
// while the first pass reads the page and complete before the page is
// touched; and one manifest, "journal" (mode 0600), of text lines:
//
//   quillane-journal 1
//   page N DEVICE INODE SIZE-BEFORE HASH-BEFORE SIZE-AFTER HASH-AFTER PATH
//   undone
//
// one "page" line for each page rewritten, in the run's order, appended once
// the page is on the disk. Numbers are decimal, hashes XXH3-128 in hex, PATH
// is the path's bytes in hex. "undone" ends a journal that was undone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/byte_tap.h"
#include "engine/posix_file.h"

namespace quillane {

class Folder;
class JournalEntry;

class Journal {
 public:
  // Starts the journal of a new run in `folder`, which is made (or made
  // private) when needed. Raises EInOutError (host errno EEXIST) for the
  // folder when it holds another run's journal already.
  explicit Journal(std::string folder);
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  // Starts the entry of a page that is about to be rewritten.
  std::unique_ptr<JournalEntry> Begin(const std::string& path, const FileHandle& page);
  // Closes the manifest; with `flush`, first flushes the whole journal to
  // the disk, once for the run (a journal that does not outlive the program
  // needs no flush).
  void Close(bool flush = true);

  const std::string& folder() const { return folder_; }
  // How many pages it holds.
  std::size_t pages() const { return pages_; }

 private:
  void Append(const std::string& line);

  std::string folder_;
  std::unique_ptr<Folder> files_;
  FileHandle manifest_;
  std::size_t entries_begun_ = 0;
  std::size_t pages_ = 0;
};

// One page of a run, from its first read to its rewrite. The batch shows it
// the page's original bytes as the first pass reads them (Original), and the
// new bytes as the second pass writes them (Result).
class JournalEntry {
 public:
  virtual ~JournalEntry() = default;
  virtual ByteTap& Original() = 0;
  // The original's copy is complete: the page may now be touched.
  virtual void OriginalDone() = 0;
  virtual ByteTap& Result() = 0;
  // The page is rewritten and on the disk: the entry goes into the manifest.
  virtual void Commit() = 0;
};

// What undoing did to one page of a journal.
struct UndoneOrNot {
  std::string path;
  bool restored = false;
  std::string why;  // why not, when not
};

// Undoes the run of the journal in `folder`, last page first: each page
// whose bytes are still what the run wrote gets its original back, in place
// (same inode), flushed; any other is left alone and said why. Raises
// EInOutError when the journal cannot be read, or was undone already.
std::vector<UndoneOrNot> UndoRun(const std::string& folder);

}  // namespace quillane
