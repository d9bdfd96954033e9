// Bringing the years of copyright notices up to a year.
//
// A notice is its head (the find text, matched by the head's own matcher),
// blanks, optionally the copyright sign ((c), (C), or the character in the
// page's encoding or as a reference: &copy; &#169; &#xA9;), blanks, then a
// list of years (four digits) and ranges (year, dash, year; the dash "-",
// or the en dash in the encoding or as &ndash; &#8211; &#x2013;, blanks
// around it or not), separated by commas and blanks. Blanks are spaces,
// tabs and no-break spaces (in the encoding or as references).
//
// The last element of the list comes up to year T: a year Y < T becomes
// the range Y-T, a range A-B with B < T becomes A-T, written with the dash
// of the list's last range (as it is spelled, blanks and all), else "-".
// An element at T or later stays. Every other byte stays as it is.
//
// A notice whose years cannot be read is left as it is: a year not of four
// digits or before 1900, a range that does not end in such a year or ends
// before it begins, a year followed by a letter or by another year without
// a comma, or a list longer than kYearsReach bytes.
//
// A match is the notice from its head to the end of its list (for one not
// understood, to the end of the word where reading stopped); its notice is
// the bytes it replaces, changed as above.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/forms/every_form.h"
#include "engine/forms/matcher.h"
#include "engine/forms/page_encoding.h"

namespace quillane {

// How many bytes after its head a notice is read at most.
inline constexpr std::size_t kYearsReach = 256;

// A character in every spelling a page may give it: in its encoding, or as
// a reference; with no encoding known, in UTF-8 or as its windows-1252 byte.
class CharacterForms {
 public:
  // `utf8`: the character; `windows_1252`: its byte there.
  CharacterForms(std::string_view utf8, char windows_1252, const PageEncoding& encoding);
  // How long the spelling that starts `text` is; 0 when none does.
  // `cut` is set when `text` is too short to tell.
  std::size_t At(std::string_view text, bool& cut) const;

 private:
  EveryFormMatcher forms_;
  // A spelling starts with '&' or with this byte (its form in the encoding).
  char lead_;
  std::optional<char> windows_1252_;
};

struct Specials;

class NoticeYearsMatcher : public Matcher {
 public:
  // `encoding` may be empty (not known): see CharacterForms.
  NoticeYearsMatcher(std::unique_ptr<Matcher> head, int up_to, const PageEncoding& encoding);
  bool active() const override { return head_->active(); }
  Match Find(std::string_view text) const override;
  std::size_t max_length() const override { return max_length_; }
  std::size_t min_length() const override { return min_length_; }
  CharBoundaries boundaries() const override { return head_->boundaries(); }

 private:
  struct Reading;
  // The notice whose years start `text`, which its head `head` begins.
  std::optional<Match> NoticeAfter(std::string_view head, std::string_view text, bool capped) const;

  std::unique_ptr<Matcher> head_;
  // The head and its years as far as they are read; the head and one year.
  const std::size_t max_length_, min_length_;
  const int up_to_;
  const std::string up_to_digits_;
  // The sign, the en dash and the no-break space in every spelling (see
  // SpecialsFor).
  const Specials& specials_;
};

// A notice cut to a readable length, for display.
std::string ShortNotice(std::string_view notice);

// This year by the system's clock, in local time: the year a notice comes
// up to when none is given.
int ThisYear();

// Whether a year may be a notice's: four digits, from 1900 on.
bool IsNoticeYear(int year);

}  // namespace quillane
