// The manifest of a run's journal: its text, written and read strictly.
//
// A journal folder holds the original bytes of every page the run was about
// to rewrite, one after the other in one private file, "copies", and one
// manifest, "journal", of text lines, each ended by LF:
//
//   quillane-journal 2
//   page N DEVICE INODE OFFSET SIZE HASH PATH
//                                        the page's copy (SIZE bytes at
//                                        OFFSET in "copies") is complete and
//                                        on the disk; the page is not touched
//   started N                            the run may write page N from now
//                                        on (and may have, part way)
//   committed N SIZE HASH                page N is written and on the disk:
//                                        what it holds
//   untouched N                          the run left page N as it was
//   restoring N                          undo may write page N back from
//                                        now on (and may have, part way)
//   restored N                           undo gave page N its original back
//
// A line that says a page may be written reaches the disk before the page
// is touched, and one that says it is written only after the page is on the
// disk (see journal.h and undo.h), so that after a power cut the manifest
// names every page that may have changed.
//
// Pages are numbered from 1 in the run's order. A page's lines come in the
// order above: started, then committed or untouched; restoring any number
// of times, and restored only after started or committed. Numbers are decimal,
// hashes XXH3-128 and PATH the absolute path's bytes in lowercase hex. The
// parser takes anything else for a damaged journal, named by its line, but
// passes over a last line without its LF: the record a run was writing
// when it stopped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sys/posix_file.h"

namespace quillane {

inline constexpr char kManifestName[] = "journal";
inline constexpr char kCopiesName[] = "copies";

// How the run left a page, as its journal says.
enum class RunState {
  kRecorded,   // about to be rewritten: the run had not begun writing it
  kStarted,    // the run began writing it, and may have ended part way
  kCommitted,  // written whole
  kUntouched,  // left as it was
};

struct JournalPage {
  std::size_t number = 0;
  FileIdentity identity;
  std::uint64_t offset = 0;  // of its copy, in "copies"
  std::uint64_t size_before = 0;
  std::string hash_before;
  std::string path;
  RunState state = RunState::kRecorded;
  std::uint64_t size_after = 0;  // when committed
  std::string hash_after;
  // An undo began writing it back (and may have stopped part way).
  bool restoring = false;
  bool restored = false;
};

std::string HeaderLine();
std::string PageLine(const JournalPage& page);
std::string StartedLine(std::size_t number);
std::string CommittedLine(std::size_t number, std::uint64_t size, const std::string& hash);
std::string UntouchedLine(std::size_t number);
std::string RestoringLine(std::size_t number);
std::string RestoredLine(std::size_t number);

// The pages of a manifest's text. Raises EInOutError "Damaged journal: line
// N" for `report_as` at the first line that is not exactly as above.
std::vector<JournalPage> ParseManifest(std::string_view text, const std::string& report_as);

}  // namespace quillane
