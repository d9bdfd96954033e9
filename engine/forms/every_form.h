// Matching a text in every form a page may spell it in.
//
// The find text is taken as characters (UTF-8; a byte that is not UTF-8
// stands for itself). It matches wherever its characters appear with each
// character beyond ASCII written either in the page's encoding or as an
// HTML character reference: named (&copy;), decimal (&#169;, leading zeros
// allowed) or hexadecimal (&#xA9; or &#XA9;, digits of either case), all
// with their semicolon. ASCII characters match only as themselves.
//
// The notice is written in the form of what it replaces, which the match's
// first character beyond ASCII gives: as references of that kind (named
// where HTML has a name, else decimal; hexadecimal as the match spells it),
// or in the page's encoding, where a character the encoding cannot hold is
// written as a decimal reference.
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
  };
  // How a character was spelled where it matched.
  struct Spelling {
    std::size_t length = 0;  // 0: it did not match
    Form form = Form::kEncoding;
    std::size_t hex_style = 0;  // see kHexStyles
  };

  Spelling MatchCharacter(const Unit& unit, std::string_view text) const;
  std::optional<Match> MatchAt(std::string_view text, std::size_t at) const;

  CharBoundaries boundaries_;
  std::vector<Unit> units_;
  bool active_ = false;
  std::size_t max_length_ = 0;
  std::size_t min_length_ = 0;
  // The notice for each form; for hexadecimal one for each way to spell it:
  // x or X, upper- or lower-case digits.
  std::string notice_encoded_, notice_named_, notice_decimal_;
  std::array<std::string, 4> notice_hex_;
};

}  // namespace quillane
