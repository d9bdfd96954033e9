// A page's figures, for the batch and the preview alike, so that a dry run
// and a real run cannot disagree about a page: what the two passes did,
// whether the page changes, and what is seen as the passes go by (how often
// the find text stays in the new text, whether LF alone ends the page's
// lines, whether it holds the find text in another form).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/forms/line_pass.h"
#include "engine/forms/matcher.h"
#include "engine/forms/rewrite_mode.h"
#include "engine/run/page_outcome.h"
#include "engine/text/byte_tap.h"

namespace quillane {

// The find text as a page in another encoding, or with other spellings of
// the copyright sign, would hold it: its bytes in Latin-1 instead of UTF-8 or
// the reverse, and the sign as itself, &copy;, &#169; or &#xA9;.
std::vector<std::string> OtherForms(std::string_view find_text);

// Counts the matches in bytes that arrive in pieces, as a search from the
// start finds them, one after the other without overlaps; none without a
// matcher. In the year mode, only the notices still to be updated count.
class OccurrenceCounter : public ByteTap {
 public:
  explicit OccurrenceCounter(const Matcher* matcher) : matcher_(matcher) {}
  void Tap(std::string_view bytes) override;
  // An open match at the end of the bytes so far holds if no more come.
  std::uint64_t count() const { return count_ + (open_ ? 1 : 0); }

 private:
  // Counts the matches in `text` from `from` on that begin before `before`;
  // where the search stopped: after the last, or at an open one at the
  // end, which only the bytes after can tell about.
  std::size_t CountFrom(std::string_view text, std::size_t from, std::size_t before);
  // The first match in `text` at or after `from`, placed in `text`.
  Match FindFrom(std::string_view text, std::size_t from) const;

  const Matcher* const matcher_;
  std::string carry_;  // the last bytes, which may begin an occurrence
  std::uint64_t count_ = 0;
  bool open_ = false;  // the carried bytes begin with an open match that counts
};

// What is seen of the page as the first pass reads it: its line ends, and
// whether it holds one of `forms` (looked for only while `first_pass`, when
// given, has replaced nothing); and its first `keep` bytes, into `head`.
class PageFacts : public ByteTap {
 public:
  PageFacts(const std::vector<std::string>& forms, const LinePass* first_pass = nullptr,
            std::size_t keep = 0, std::string* head = nullptr);
  void Tap(std::string_view bytes) override;
  bool lf_only() const { return has_lf_ && !has_cr_; }
  bool other_form() const { return other_form_; }

 private:
  void LookForForms(std::string_view bytes);

  const std::vector<std::string>& forms_;
  const LinePass* const first_pass_;
  const std::size_t keep_;
  std::string* const head_;
  std::size_t longest_ = 0;
  std::string carry_;
  bool has_cr_ = false, has_lf_ = false, other_form_ = false;
};

// Whether a run with `matcher` looks for the find text's other forms: when
// it matches the bytes typed, and can match at all.
bool HintsAtOtherForms(const Matcher& matcher, const RewriteMode& mode);

// What one pass did, as its counts, its reader and its writer say.
struct PassFigures {
  PassCounts counts;
  std::uint64_t line_ends_changed = 0;
  std::uint64_t bytes_read = 0;
  std::uint64_t bytes_written = 0;
};
PassFigures FiguresOf(const PassCounts& counts, const LineReader& reader, const LineWriter& writer);

// Whether the page whose first pass did `first` changes. When that pass
// changed no byte, the second reads the page's own bytes and writes them
// back as they are; when it did, the second cannot turn a changing
// replacement back.
bool Changes(const PassFigures& first);

// Fills in every figure of `outcome` but its path and encoding: from the
// two passes, from what was seen of the page, and from the count of
// matches left in its new text. A page left alone has its first pass's
// figures as its second's.
void SetFigures(PageOutcome& outcome, const PassFigures& first, const PassFigures& second,
                const PageFacts& page, std::uint64_t remaining, const RewriteMode& mode);

}  // namespace quillane
