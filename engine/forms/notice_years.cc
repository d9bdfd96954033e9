#include "engine/forms/notice_years.h"

#include <algorithm>
#include <ctime>
#include <initializer_list>
#include <map>
#include <mutex>

#include "engine/forms/numeric_reference.h"

namespace quillane {
namespace {

constexpr std::size_t kShortNotice = 80;
constexpr int kFirstYear = 1900;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

PageEncoding KnownOr(const PageEncoding& encoding, std::string_view label) {
  return encoding.name.empty() ? EncodingOfLabel(label) : encoding;
}

}  // namespace

struct Specials {
  explicit Specials(const PageEncoding& encoding)
      : sign("\xc2\xa9", '\xa9', encoding),
        dash("\xe2\x80\x93", '\x96', encoding),
        blank("\xc2\xa0", '\xa0', encoding) {}
  CharacterForms sign, dash, blank;
};

namespace {

// Made once for each encoding a process meets, not for each page: each
// takes conversions that iconv opens.
const Specials& SpecialsFor(const PageEncoding& encoding) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<const Specials>> made;
  const std::lock_guard lock(mutex);
  std::unique_ptr<const Specials>& specials = made[encoding.name];
  if (specials == nullptr) specials = std::make_unique<const Specials>(encoding);
  return *specials;
}

}  // namespace

CharacterForms::CharacterForms(std::string_view utf8, char windows_1252, const PageEncoding& encoding)
    : forms_(utf8, utf8, KnownOr(encoding, "utf-8")), lead_(forms_.NoticeIn(Form::kEncoding).front()) {
  if (encoding.name.empty()) windows_1252_ = windows_1252;
}

std::size_t CharacterForms::At(std::string_view text, bool& cut) const {
  if (text.empty()) {
    cut = true;
    return 0;
  }
  if (windows_1252_ && text.front() == *windows_1252_) return 1;
  // Most bytes begin no spelling: no search for them.
  if (text.front() != '&' && text.front() != lead_) return 0;
  const std::size_t reach = forms_.max_length();
  if (text.size() < reach) cut = true;
  const Match match = forms_.Find(text.substr(0, reach));
  return match.found() && match.at == 0 ? match.length : 0;
}

// Reads the years after a head: `text` is at most kYearsReach bytes, and
// `capped` says the page goes on past them. Looking past the end of a text
// that is not capped marks the reading as `open`.
struct NoticeYearsMatcher::Reading {
  const NoticeYearsMatcher& matcher;
  std::string_view text;
  bool capped;
  bool open = false;

  char At(std::size_t at) {
    if (at < text.size()) return text[at];
    open = open || !capped;
    return '\0';
  }

  std::size_t Spelling(const CharacterForms& forms, std::size_t at) {
    bool cut = false;
    const std::size_t length = forms.At(text.substr(std::min(at, text.size())), cut);
    open = open || (cut && !capped);
    return length;
  }

  std::size_t Blanks(std::size_t at) {
    for (;;) {
      const char c = At(at);
      if (c == ' ' || c == '\t') {
        ++at;
        continue;
      }
      const std::size_t length = Spelling(matcher.specials_.blank, at);
      if (length == 0) return at;
      at += length;
    }
  }

  std::size_t Dash(std::size_t at) { return At(at) == '-' ? 1 : Spelling(matcher.specials_.dash, at); }

  std::size_t Sign(std::size_t at) {
    if (At(at) == '(' && (At(at + 1) == 'c' || At(at + 1) == 'C') && At(at + 2) == ')') return 3;
    return Spelling(matcher.specials_.sign, at);
  }

  // The four-digit year from 1900 on at `at`; nothing for any other digits.
  std::optional<int> Year(std::size_t at) {
    std::size_t n = 0;
    int year = 0;
    // Digits past the fourth only make it no year: they are counted, not added.
    for (char c; IsDigit(c = At(at + n)); ++n)
      if (n < 4) year = year * 10 + (c - '0');
    if (n != 4 || !IsNoticeYear(year)) return std::nullopt;
    return year;
  }

  // How long the dash of any kind at `at` is, doubled or not: "-", "--",
  // the en dash (see Dash), the em dash and the other dashes of Unicode
  // (U+2010-U+2015) in UTF-8 or as numeric references, and &mdash;.
  std::size_t AnyDash(std::size_t at) {
    std::size_t length = 0;
    for (std::size_t d; (d = OneDash(at + length)) > 0;) length += d;
    return length;
  }

  std::size_t OneDash(std::size_t at) {
    if (const std::size_t d = Dash(at)) return d;
    if (At(at) == '\xe2' && At(at + 1) == '\x80') {
      const auto third = static_cast<unsigned char>(At(at + 2));
      if (third >= 0x90 && third <= 0x95) return 3;
    }
    if (At(at) != '&') return 0;
    const NumericReference ref = ReadNumericReference(text.substr(at));
    open = open || (ref.cut && !capped);
    if (ref.length > 0 && ref.code >= 0x2010 && ref.code <= 0x2015) return ref.length;
    const std::string_view name = "&mdash;";
    std::size_t n = 0;
    while (n < name.size() && At(at + n) == name[n]) ++n;
    return n == name.size() ? n : 0;
  }

  // Whether the list that ends at `end` goes on in a way it cannot be read,
  // so that bringing its last element up would garble it: a dash followed
  // by a number or by a word that stands for one ("2012 - present",
  // "2012&mdash;2015", "2012 -- 2015"), or another number after other
  // separators ("2012/2015", "2012,,2015", "2012 to 2015"). A dash before
  // anything else ("2012 - All rights reserved") ends the list.
  bool GoesOnUnread(std::size_t end) {
    std::size_t at = Blanks(end);
    if (const std::size_t dash = AnyDash(at)) {
      at = Blanks(at + dash);
      return IsDigit(At(at)) || WordIsOneOf(at, {"present", "now", "today", "date"});
    }
    if (WordIsOneOf(at, {"to", "through", "thru", "till", "until"})) return IsDigit(At(Blanks(WordEnd(at))));
    for (std::size_t step = 0; step < 16; ++step) {
      const char c = At(at);
      if (IsDigit(c)) return true;
      // A letter, a full stop, a tag or a line end ends the list.
      if ((static_cast<unsigned char>(c) < ' ' && c != '\t') || IsLetter(c) || c == '.' || c == '<')
        return false;
      at += c == '&' ? ReferenceLength(at) : 1;
    }
    return false;
  }

  // An ASCII word at `at` of the list, in any case, that a letter or digit
  // does not go on.
  bool WordIsOneOf(std::size_t at, std::initializer_list<std::string_view> words) {
    for (const std::string_view word : words) {
      std::size_t n = 0;
      while (n < word.size() && (At(at + n) | 0x20) == word[n]) ++n;
      if (n == word.size() && !IsLetter(At(at + n)) && !IsDigit(At(at + n))) return true;
    }
    return false;
  }

  // A reference at `at` ("&amp;", "&#47;") as one separator; "&" alone.
  std::size_t ReferenceLength(std::size_t at) {
    std::size_t n = 1;
    while (n < 12 && (IsLetter(At(at + n)) || IsDigit(At(at + n)) || At(at + n) == '#')) ++n;
    return At(at + n) == ';' ? n + 1 : n;
  }

  // Where the word at `at`, after a dash, ends, for showing a notice not
  // understood.
  std::size_t WordEnd(std::size_t at) {
    at += Dash(at);
    while (at < text.size() && (IsDigit(text[at]) || IsLetter(text[at]))) ++at;
    return at;
  }
};

NoticeYearsMatcher::NoticeYearsMatcher(std::unique_ptr<Matcher> head, int up_to,
                                       const PageEncoding& encoding)
    : head_(std::move(head)),
      max_length_(head_->max_length() + kYearsReach + 1),
      min_length_(head_->min_length() + 4),
      up_to_(up_to),
      up_to_digits_(std::to_string(up_to)),
      specials_(SpecialsFor(encoding)) {}

std::optional<Match> NoticeYearsMatcher::NoticeAfter(std::string_view head, std::string_view text,
                                                     bool capped) const {
  Reading r{*this, text, capped};
  std::size_t at = r.Blanks(0);
  if (const std::size_t sign = r.Sign(at)) at = r.Blanks(at + sign);
  if (!IsDigit(r.At(at))) return std::nullopt;

  const auto notice = [&](std::size_t end, YearsVerdict verdict) {
    Match match{0, head.size() + end, {}, Form::kEncoding, verdict, r.open};
    return match;
  };
  const auto not_understood = [&](std::size_t where) {
    return notice(r.WordEnd(where), YearsVerdict::kNotUnderstood);
  };

  // The last element read: its last year and where that year stands.
  int last = 0;
  std::size_t last_at = 0;
  bool range = false;
  std::string_view dash = "-";  // the list's last range's, blanks and all
  for (;;) {
    const std::optional<int> first = r.Year(at);
    if (!first) return not_understood(at);
    last = *first;
    last_at = at;
    range = false;
    std::size_t end = at + 4;
    std::size_t next = r.Blanks(end);
    if (const std::size_t d = r.Dash(next)) {
      const std::size_t second_at = r.Blanks(next + d);
      if (IsDigit(r.At(second_at))) {
        const std::optional<int> second = r.Year(second_at);
        if (!second || *second < *first) return not_understood(second_at);
        dash = text.substr(end, second_at - end);
        last = *second;
        last_at = second_at;
        range = true;
        end = second_at + 4;
        next = r.Blanks(end);
        if (const std::size_t again = r.Dash(next))
          if (next == end || IsDigit(r.At(r.Blanks(next + again)))) return not_understood(next);
      } else if (next == end) {
        return not_understood(next);  // "2002-present"
      }
    }
    if (IsLetter(r.At(end))) return not_understood(end);
    if (r.At(next) == ',') {
      const std::size_t following = r.Blanks(next + 1);
      if (IsDigit(r.At(following))) {
        at = following;
        continue;
      }
    } else if (next > end && IsDigit(r.At(next))) {
      return not_understood(next);  // a year after a year, with no comma
    }
    if (r.GoesOnUnread(end)) return not_understood(end);
    if (last > up_to_) return notice(end, YearsVerdict::kFuture);
    if (last == up_to_) return notice(end, YearsVerdict::kCurrent);
    auto made = std::make_shared<std::string>(head);
    if (range) {
      made->append(text.substr(0, last_at)).append(up_to_digits_);
    } else {
      made->append(text.substr(0, end)).append(dash).append(up_to_digits_);
    }
    Match match = notice(end, YearsVerdict::kUpdated);
    match.notice = *made;
    match.made = std::move(made);
    return match;
  }
}

Match NoticeYearsMatcher::Find(std::string_view text) const {
  for (std::size_t from = 0; from < text.size();) {
    const Match head = head_->Find(text.substr(from));
    if (!head.found()) return {};
    const std::size_t at = from + head.at, years = at + head.length;
    const std::string_view rest = text.substr(years);
    std::optional<Match> match = NoticeAfter(text.substr(at, head.length),
                                             rest.substr(0, kYearsReach), rest.size() > kYearsReach);
    if (match) {
      match->at = at;
      match->form = head.form;
      if (!match->made) match->notice = text.substr(at, match->length);
      return *match;
    }
    // The head is looked for again from the next character.
    from = CharWalk(head_->boundaries(), text, at).After(at + 1);
  }
  return {};
}

int ThisYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return local.tm_year + 1900;
}

bool IsNoticeYear(int year) { return year >= kFirstYear && year <= 9999; }

std::string ShortNotice(std::string_view notice) {
  if (notice.size() <= kShortNotice) return std::string(notice);
  std::size_t cut = kShortNotice - 3;
  // Not inside a UTF-8 character.
  while (cut > 0 && (static_cast<unsigned char>(notice[cut]) & 0xc0) == 0x80) --cut;
  return std::string(notice.substr(0, cut)) + "...";
}

}  // namespace quillane
