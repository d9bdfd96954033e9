/*
 * Builds the manifest's lines and reads them back into one JournalPage for each page line. The
 * builders only return text, so writing and flushing it is the caller's part. ParseManifest cuts
 * the text at each LF, checks the first line against the header and hands the others to
 * ReadRecord, which adds a page or moves an earlier one on to its next state. Order therefore
 * matters: a line is judged against what the lines before it left in `pages`.
 */
#include "engine/journal/journal_format.h"

#include <charconv>
#include <optional>

#include "engine/sys/io_error.h"
#include "engine/text/content_hash.h"
#include "engine/text/hex.h"

namespace quillane {
namespace {

constexpr std::string_view kHeader = "quillane-journal 2";

// Splits at every single space, so a doubled or trailing space yields an empty field and then
// fails a count or a field check. For "started 3" the space is at 7: "started" is taken, then "3"
// from 8 on. The views point into `line` and must not outlive its text.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t from = 0;;) {
    const std::size_t space = line.find(' ', from);
    // Without a further space the count is huge, and substr cuts it to the rest of the line.
    fields.push_back(line.substr(from, space - from));
    if (space == std::string_view::npos) return fields;
    from = space + 1;
  }
}

// Decimal digits only, without a sign or a leading zero, within 64 bits.
std::optional<std::uint64_t> Number(std::string_view field) {
  if (field.empty() || (field.size() > 1 && field[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  // For an unsigned type from_chars takes no sign. It reports overflow as an error, and `end`
  // short of the field's end shows trailing characters.
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

// 128 bits make 32 hex digits.
bool IsHash(std::string_view field) { return field.size() == 32 && FromHex(field); }

// An absolute path without NUL bytes.
std::optional<std::string> PathFromHex(std::string_view field) {
  std::optional<std::string> path = FromHex(field);
  if (!path || path->empty() || (*path)[0] != '/' || path->find('\0') != std::string::npos)
    return std::nullopt;
  return path;
}

// Reads one line into `pages`; false when it is not a line of a manifest.
bool ReadRecord(std::string_view line, std::vector<JournalPage>& pages) {
  const std::vector<std::string_view> f = Fields(line);
  const std::optional<std::uint64_t> n = f.size() >= 2 ? Number(f[1]) : std::nullopt;
  if (!n) return false;
  if (f[0] == "page") {
    // Numbers must run 1, 2, 3 without gaps or repeats, since later lines find page N at index N -
    // 1.
    if (f.size() != 8 || *n != pages.size() + 1) return false;
    JournalPage page;
    page.number = *n;
    const auto device = Number(f[2]), inode = Number(f[3]), offset = Number(f[4]),
               size = Number(f[5]);
    const auto path = PathFromHex(f[7]);
    if (!device || !inode || !offset || !size || !IsHash(f[6]) || !path) return false;
    page.identity = {*device, *inode};
    page.offset = *offset;
    page.size_before = *size;
    page.hash_before = std::string(f[6]);
    page.path = *path;
    pages.push_back(std::move(page));
    return true;
  }
  // Keeps the index below in range: 0 would wrap round, and a line may not name a page before its
  // page line.
  if (*n == 0 || *n > pages.size()) return false;
  JournalPage& page = pages[*n - 1];
  if (f[0] == "started" && f.size() == 2 && page.state == RunState::kRecorded) {
    page.state = RunState::kStarted;
    return true;
  }
  if (f[0] == "committed" && f.size() == 4 && page.state == RunState::kStarted) {
    const auto size = Number(f[2]);
    if (!size || !IsHash(f[3])) return false;
    page.state = RunState::kCommitted;
    page.size_after = *size;
    page.hash_after = std::string(f[3]);
    return true;
  }
  if (f[0] == "untouched" && f.size() == 2 &&
      (page.state == RunState::kRecorded || page.state == RunState::kStarted)) {
    page.state = RunState::kUntouched;
    return true;
  }
  const bool run_wrote = page.state == RunState::kStarted || page.state == RunState::kCommitted;
  // May repeat, as each new try at an undo marks the page again, until the page is restored.
  if (f[0] == "restoring" && f.size() == 2 && !page.restored && run_wrote) {
    page.restoring = true;
    return true;
  }
  // Needs no restoring line before it: undo also marks a page that it finds already holding its
  // original.
  if (f[0] == "restored" && f.size() == 2 && !page.restored && run_wrote) {
    page.restored = true;
    return true;
  }
  return false;
}

}  // namespace

std::string HeaderLine() { return std::string(kHeader) + "\n"; }

// The fields must stand in the order ReadRecord takes them. The path goes in hex, so a space or LF
// in it cannot split the record.
std::string PageLine(const JournalPage& page) {
  return "page " + std::to_string(page.number) + " " + std::to_string(page.identity.device) + " " +
         std::to_string(page.identity.inode) + " " + std::to_string(page.offset) + " " +
         std::to_string(page.size_before) + " " +
         page.hash_before + " " + ToHex(page.path) + "\n";
}

std::string StartedLine(std::size_t number) { return "started " + std::to_string(number) + "\n"; }

std::string CommittedLine(std::size_t number, std::uint64_t size, const std::string& hash) {
  return "committed " + std::to_string(number) + " " + std::to_string(size) + " " + hash + "\n";
}

std::string UntouchedLine(std::size_t number) { return "untouched " + std::to_string(number) + "\n"; }

std::string RestoringLine(std::size_t number) {
  return "restoring " + std::to_string(number) + "\n";
}

std::string RestoredLine(std::size_t number) { return "restored " + std::to_string(number) + "\n"; }

std::vector<JournalPage> ParseManifest(std::string_view text, const std::string& report_as) {
  std::vector<JournalPage> pages;
  std::size_t number = 0;
  for (std::size_t from = 0; from < text.size();) {
    ++number;
    const std::size_t end = text.find('\n', from);
    // A last line without its end: the record being written when the run
    // stopped, never acted on.
    if (end == std::string_view::npos && number > 1) break;
    const std::string_view line = text.substr(from, end - from);
    // The header must have its LF too, so a cut first line counts as damage.
    const bool good = number == 1 ? line == kHeader && end != std::string_view::npos
                                  : ReadRecord(line, pages);
    if (!good)
      throw EInOutError(0, 0, "Damaged journal: line " + std::to_string(number), report_as);
    // `end` is a real position here, as a line without an LF has left the loop or thrown.
    from = end + 1;
  }
  // Only empty text leaves the count at 0.
  if (number == 0) throw EInOutError(0, 0, "Damaged journal: line 1", report_as);
  return pages;
}

}  // namespace quillane
