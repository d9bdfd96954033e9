// Matching a text in every form a page may spell it in.
//
// The find text is taken as characters (UTF-8; a byte that is not UTF-8
// stands for itself). It matches wherever its characters appear with each
// character beyond ASCII written either in the page's encoding or as an
// HTML character reference, read as browsers read them: named (&copy;, and
// for HTML's legacy names also &copy without the semicolon where it does
// not stand before '=' or an alphanumeric), decimal (&#169; or &#169) or
// hexadecimal (&#xA9; or &#XA9, digits of either case) as
// numeric_reference.h reads them: the semicolon optional, leading zeros in
// any number, 128 to 159 standing for windows-1252's characters (&#150;
// is the en dash). ASCII characters match only as themselves. In a page
// whose encoding spells characters in several bytes, a match begins and
// ends on whole characters.
//
// The notice is written in the form of what it replaces, which the match's
// first character beyond ASCII gives: as references of that kind (named
// where HTML has a name, else decimal; without semicolons where the match
// had none and HTML reads them so; hexadecimal as the match spells it), or
// in the page's encoding, where a character the encoding cannot hold is
// written as a decimal reference. The notice's U+0080 to U+009F, which no
// reference stands for, go in the page's encoding wherever it holds them.
// A match without a character beyond
// ASCII in a page whose encoding was only guessed gets the notice's as
// references, which read the same in any encoding.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/forms/matcher.h"
#include "engine/forms/named_references.h"
#include "engine/forms/numeric_reference.h"
#include "engine/forms/page_encoding.h"

namespace quillane {

class EveryFormMatcher : public Matcher {
 public:
  EveryFormMatcher(std::string_view find_text, std::string_view new_notice,
                   const PageEncoding& encoding, LineEnds ends = LineEnds::kCrLf);
  bool active() const override { return active_; }
  Match Find(std::string_view text) const override;
  std::size_t max_length() const override { return max_length_; }
  std::size_t min_length() const override { return min_length_; }
  CharBoundaries boundaries() const override { return boundaries_; }
  // A notice whose first byte would be read into a reference or an '&'
  // that the bytes before leave open ("&#160" before "2003") gets that
  // byte as a decimal reference with its ';' ("&#50;003"): the bytes
  // before read as they did, and the notice as it is.
  void FitNotice(std::string_view before, Match& match) const override;

  // The notice as it is written for a match of `form` (hexadecimal as
  // "&#x" with upper-case digits).
  std::string_view NoticeIn(Form form) const;

 private:
  // A piece of the find text: bytes that match only as themselves, or one
  // character beyond ASCII.
  struct Unit {
    std::string bytes;  // the literal bytes; for a character, its encoded form
    bool character = false;
    bool encodable = false;  // the page's encoding holds the character
    char32_t code = 0;
    std::span<const NamedReference> names;
    // Its shortest and longest spellings, in bytes.
    std::size_t shortest = 0, longest = 0;
    std::size_t rare = 0;  // bytes: which one is looked for (see find_bytes.h)
  };
  // How a character was spelled where it matched.
  struct Spelling {
    std::size_t length = 0;  // 0: it did not match
    Form form = Form::kEncoding;
    NumericStyle style;  // of a reference; for a name, only its semicolon
    bool open = false;   // only the byte after the text tells
  };

  // Which of notices_ is written for references of `form` in `style`:
  // named, decimal, then hexadecimal with x or X and upper- or lower-case
  // digits, each with semicolons and without.
  static constexpr std::size_t kNoticeStyles = 12;
  static std::size_t NoticeIndex(Form form, NumericStyle style);

  void FindAnchor();
  Spelling MatchCharacter(const Unit& unit, std::string_view text) const;
  std::optional<Match> MatchAt(std::string_view text, std::size_t at) const;

  CharBoundaries boundaries_;
  // The page's encoding was only guessed, not declared.
  bool guessed_;
  std::vector<Unit> units_;
  // Bytes that every match holds, searched for before the places where a
  // leading character may begin (see FindAnchor): which piece they are (0:
  // none), and how far after the match's start they may stand.
  std::size_t anchor_ = 0;
  std::size_t anchor_after_min_ = 0, anchor_after_max_ = 0;
  bool active_ = false;
  std::size_t max_length_ = 0;
  std::size_t min_length_ = 0;
  // The notice in the page's encoding, and as references in each style.
  std::string notice_encoded_;
  std::array<std::string, kNoticeStyles> notices_;
};

}  // namespace quillane
