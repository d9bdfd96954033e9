// What a pass looks for in each line, and what it puts in its place.
//
// A Matcher finds the first match in a text. The plain one compares bytes:
// the find text exactly as given, replaced by the notice exactly as given,
// but in a page whose encoding spells characters in several bytes only
// where the bytes are whole characters.
// The one for every form of the text is in every_form.h, the one that brings
// notices' years up to a year in notice_years.h.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "engine/forms/char_boundaries.h"
#include "engine/forms/reference_length.h"
#include "engine/text/line_ends.h"

namespace quillane {

// How a match spells the find text's characters beyond ASCII: in the
// page's own encoding (or, for the plain matcher, as the bytes typed), or
// as HTML character references that are named, decimal or hexadecimal.
enum class Form { kEncoding, kNamed, kDecimal, kHex };
inline constexpr std::size_t kForms = 4;

// What became of a notice's years (see notice_years.h); kNone for a match
// of any other matcher.
enum class YearsVerdict { kNone, kUpdated, kCurrent, kFuture, kNotUnderstood };
inline constexpr std::size_t kYearsVerdicts = 5;

struct Match {
  static constexpr std::size_t kNone = std::string_view::npos;
  std::size_t at = kNone;  // where it starts; kNone when there is none
  std::size_t length = 0;
  std::string_view notice;  // what replaces it
  Form form = Form::kEncoding;
  YearsVerdict years = YearsVerdict::kNone;
  // The match ends where the text searched ends, and could be another one
  // if the text went on: it holds only where its line ends there.
  bool open = false;
  // What `notice` views, when the matcher made it for this match alone.
  std::shared_ptr<const std::string> made;
  bool found() const { return at != kNone; }
};

// A notice the year mode met, as it was and as it is written (each cut to
// a readable length).
struct NoticeSeen {
  YearsVerdict years = YearsVerdict::kNone;
  std::string before, after;
  bool operator==(const NoticeSeen&) const = default;
};

class Matcher {
 public:
  virtual ~Matcher() = default;
  // Whether anything can match at all in a line.
  virtual bool active() const = 0;
  // The first match that lies wholly within `text`, which begins on a
  // character of the page (see char_boundaries.h).
  virtual Match Find(std::string_view text) const = 0;
  // No match is longer than this, nor shorter than min_length(); with the
  // bytes after it that tell whether it holds, no match is longer either.
  virtual std::size_t max_length() const = 0;
  virtual std::size_t min_length() const = 0;
  // Where the page's characters begin; matches begin and end only there.
  virtual CharBoundaries boundaries() const { return {}; }
  // How many of the bytes before a match FitNotice looks at.
  static constexpr std::size_t kBytesBefore = kLongestReference;
  // Fits `match`'s notice to `before`, the last bytes of the line before
  // it (up to kBytesBefore of them; fewer only at the line's start): the
  // notice as found, but for the every-form matcher's.
  virtual void FitNotice(std::string_view /*before*/, Match& /*match*/) const {}
};

// Whether `match`, found in the text that `walk` walks, begins and ends
// where characters do; marks it open when only the line's end can tell.
bool OnCharacters(CharWalk& walk, Match& match);

class PlainMatcher : public Matcher {
 public:
  // A find text that holds a line end never lies in a line.
  PlainMatcher(std::string_view find_text, std::string_view new_notice,
               LineEnds ends = LineEnds::kCrLf, CharBoundaries boundaries = {});
  bool active() const override { return active_; }
  Match Find(std::string_view text) const override;
  std::size_t max_length() const override {
    return find_.size() + (boundaries_.multibyte() ? CharBoundaries::kLongest - 1 : 0);
  }
  std::size_t min_length() const override { return find_.size(); }
  CharBoundaries boundaries() const override { return boundaries_; }

 private:
  std::string_view find_;
  std::string_view notice_;
  bool active_;
  CharBoundaries boundaries_;
  std::size_t rare_;  // which byte of the find text is looked for (see find_bytes.h)
};

}  // namespace quillane
