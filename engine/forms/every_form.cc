#include "engine/forms/every_form.h"

#include <algorithm>
#include <cstring>

#include "engine/forms/char_encoder.h"
#include "engine/text/find_bytes.h"
#include "engine/text/hex.h"
#include "engine/text/utf8.h"

namespace quillane {
namespace {

// The longest numeric references matched: leading zeros in any number, up
// to this many digits in all.
constexpr std::size_t kMaxReferenceDigits = 64;

// The character a numeric reference's value stands for, as HTML reads it:
// 128 to 159 as windows-1252's characters, 0, a surrogate or a value past
// U+10FFFF as U+FFFD.
char32_t Referenced(std::uint64_t value) {
  static constexpr char32_t kWindows1252[32] = {
      0x20ac, 0x81,   0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x8d,   0x017d, 0x8f,   0x90,   0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
      0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x9d,   0x017e, 0x0178};
  if (value >= 0x80 && value <= 0x9f) return kWindows1252[value - 0x80];
  if (value == 0 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return 0xfffd;
  return static_cast<char32_t>(value);
}

// The character beyond ASCII that starts at `text[at]` and its length in
// bytes; a length of 0 where none starts.
std::pair<char32_t, std::size_t> CharacterAt(std::string_view text, std::size_t at) {
  const Utf8Char c = Utf8CharAt(text, at);
  if (c.length < 2) return {0, 0};
  return {c.code, c.length};
}

std::string Decimal(char32_t code) { return "&#" + std::to_string(code) + ";"; }

std::string Named(const char* name) {
  std::string out = "&";
  out.append(name).push_back(';');
  return out;
}

std::string Hex(char32_t code, std::size_t style) {
  return (style & 1 ? "&#X" : "&#x") + HexDigits(code, style & 2) + ";";
}

// The length of the shortest numeric reference HTML reads as `code`: its
// own number, or one that stands for it (128 to 159, or 0 for U+FFFD).
std::size_t ShortestNumeric(char32_t code) {
  std::size_t shortest = std::min(Decimal(code).size(), Hex(code, 0).size());
  for (char32_t value = 0; value <= 0x9f; value = value == 0 ? 0x80 : value + 1)
    if (Referenced(value) == code) shortest = std::min(shortest, Decimal(value).size());
  return shortest;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlphanumeric(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether HTML reads a name without its semicolon when `next` follows it.
// In an attribute's value it does only before a byte that is neither '='
// nor alphanumeric; in text before anything. A line is read without
// knowing whether it stands in an attribute, so the attribute's rule holds
// everywhere: what it takes is a reference wherever it stands.
bool EndsBareName(char next) { return next != '=' && !IsAlphanumeric(next); }

// `text` with every character beyond ASCII written by `spell` (given the
// character, its UTF-8 bytes and the text after them); other bytes as they
// are.
template <typename Spell>
std::string Respelled(std::string_view text, Spell spell) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const auto [code, length] = CharacterAt(text, at);
    if (length == 0) {
      out += text[at++];
      continue;
    }
    out += spell(code, text.substr(at, length), text.substr(at + length));
    at += length;
  }
  return out;
}

// A character's name, without its semicolon where HTML reads it so before
// `after` (a ';' after it would be taken as the name's own).
std::string NamedBefore(char32_t code, std::string_view after) {
  const auto names = NamesOf(code);
  if (names.empty()) return Decimal(code);
  for (const NamedReference& name : names)
    if (name.bare && !after.empty() && after[0] != ';' && EndsBareName(after[0]))
      return "&" + std::string(name.name);
  return Named(names.front().name);
}

}  // namespace

EveryFormMatcher::EveryFormMatcher(std::string_view find_text, std::string_view new_notice,
                                   const PageEncoding& encoding, LineEnds ends)
    : boundaries_(encoding),
      guessed_(encoding.source == "valid UTF-8" || encoding.source == "not UTF-8") {
  CharEncoder encoder(encoding.iconv);
  for (std::size_t at = 0; at < find_text.size();) {
    const auto [code, length] = CharacterAt(find_text, at);
    if (length == 0) {
      if (units_.empty() || units_.back().character) units_.push_back({});
      units_.back().bytes += find_text[at++];
      continue;
    }
    Unit unit{.character = true, .code = code, .names = NamesOf(code)};
    if (auto bytes = encoder.Encode(find_text.substr(at, length))) {
      unit.bytes = std::move(*bytes);
      unit.encodable = true;
    }
    units_.push_back(std::move(unit));
    at += length;
  }
  bool bare_names = false;
  active_ = !find_text.empty() && find_text.find('\r') == std::string_view::npos &&
            (ends == LineEnds::kCrLf || find_text.find('\n') == std::string_view::npos);
  for (Unit& unit : units_) {
    if (!unit.character) {
      unit.shortest = unit.longest = unit.bytes.size();
      unit.rare = RarestByte(unit.bytes);
    } else {
      unit.longest = 4 + kMaxReferenceDigits;
      unit.shortest = ShortestNumeric(unit.code);
      for (const NamedReference& name : unit.names) {
        unit.longest = std::max(unit.longest, std::strlen(name.name) + 2);
        unit.shortest = std::min(unit.shortest, std::strlen(name.name) + (name.bare ? 1 : 2));
        bare_names = bare_names || name.bare;
      }
      if (unit.encodable) {
        unit.longest = std::max(unit.longest, unit.bytes.size());
        unit.shortest = std::min(unit.shortest, unit.bytes.size());
      }
    }
    max_length_ += unit.longest;
    min_length_ += unit.shortest;
  }
  FindAnchor();
  // The bytes after a match that tell whether it holds: the one after a
  // name without its semicolon; the rest of a character of several bytes.
  if (bare_names) max_length_ += 1;
  if (boundaries_.multibyte()) max_length_ += CharBoundaries::kLongest - 1;

  notice_encoded_ = Respelled(new_notice, [&](char32_t code, std::string_view utf8, std::string_view) {
    const std::optional<std::string> bytes = encoder.Encode(utf8);
    return bytes ? *bytes : Decimal(code);
  });
  notice_named_ = Respelled(new_notice, [](char32_t code, std::string_view, std::string_view) {
    const auto names = NamesOf(code);
    return names.empty() ? Decimal(code) : Named(names.front().name);
  });
  notice_bare_ = Respelled(new_notice, [](char32_t code, std::string_view, std::string_view after) {
    return NamedBefore(code, after);
  });
  notice_decimal_ =
      Respelled(new_notice, [](char32_t code, std::string_view, std::string_view) { return Decimal(code); });
  for (std::size_t style = 0; style < notice_hex_.size(); ++style)
    notice_hex_[style] = Respelled(new_notice, [style](char32_t code, std::string_view, std::string_view) {
      return Hex(code, style);
    });
}

// The longest piece of bytes after a leading character: every match holds
// it, between the shortest and the longest spellings of the pieces before.
void EveryFormMatcher::FindAnchor() {
  if (units_.empty() || !units_.front().character) return;
  std::size_t before_min = 0, before_max = 0;
  for (std::size_t i = 0; i < units_.size(); ++i) {
    const Unit& unit = units_[i];
    if (!unit.character && (anchor_ == 0 || unit.bytes.size() > units_[anchor_].bytes.size())) {
      anchor_ = i;
      anchor_after_min_ = before_min;
      anchor_after_max_ = before_max;
    }
    before_min += unit.shortest;
    before_max += unit.longest;
  }
}

std::string_view EveryFormMatcher::NoticeIn(Form form) const {
  switch (form) {
    case Form::kNamed: return notice_named_;
    case Form::kDecimal: return notice_decimal_;
    case Form::kHex: return notice_hex_[0];
    case Form::kEncoding: break;
  }
  return notice_encoded_;
}

// A reference is "&#" digits ";", "&#x" hex digits ";" or "&" name ";",
// or for a legacy name "&" name before what EndsBareName takes.
EveryFormMatcher::Spelling EveryFormMatcher::MatchCharacter(const Unit& unit,
                                                            std::string_view text) const {
  if (unit.encodable && text.starts_with(unit.bytes)) return {unit.bytes.size(), Form::kEncoding};
  if (text.size() < 4 || text[0] != '&') return {};
  if (text[1] == '#') {
    const bool hex = text[2] == 'x' || text[2] == 'X';
    const std::size_t first = hex ? 3 : 2;
    std::uint64_t value = 0;  // held just past U+10FFFF, which is as far as it matters
    std::size_t at = first;
    bool lower = false;
    for (; at < text.size() && at - first < kMaxReferenceDigits; ++at) {
      const int digit = hex ? HexDigitValue(text[at]) : (IsDigit(text[at]) ? text[at] - '0' : -1);
      if (digit < 0) break;
      lower = lower || (text[at] >= 'a' && text[at] <= 'f');
      value = std::min<std::uint64_t>(value * (hex ? 16 : 10) + static_cast<unsigned>(digit), 0x110000);
    }
    if (at == first || at >= text.size() || text[at] != ';' || Referenced(value) != unit.code) return {};
    if (!hex) return {at + 1, Form::kDecimal};
    return {at + 1, Form::kHex, (text[2] == 'X' ? 1u : 0u) + (lower ? 2u : 0u)};
  }
  for (const NamedReference& name : unit.names) {
    const std::size_t length = std::strlen(name.name);
    if (text.size() < length + 1 || text.compare(1, length, name.name) != 0) continue;
    if (text.size() == length + 1) {
      // Only the byte after it can tell; at the line's end it stands.
      if (name.bare) return {.length = length + 1, .form = Form::kNamed, .bare = true, .open = true};
      continue;
    }
    if (text[length + 1] == ';') return {length + 2, Form::kNamed};
    if (name.bare && EndsBareName(text[length + 1]))
      return {.length = length + 1, .form = Form::kNamed, .bare = true};
  }
  return {};
}

std::optional<Match> EveryFormMatcher::MatchAt(std::string_view text, std::size_t at) const {
  std::size_t pos = at;
  std::optional<Spelling> first;
  bool open = false;
  for (const Unit& unit : units_) {
    if (!unit.character) {
      if (text.compare(pos, unit.bytes.size(), unit.bytes) != 0) return std::nullopt;
      pos += unit.bytes.size();
      continue;
    }
    const Spelling spelling = MatchCharacter(unit, text.substr(pos));
    if (spelling.length == 0) return std::nullopt;
    if (!first) first = spelling;
    open = spelling.open;
    pos += spelling.length;
  }
  Match match{at, pos - at, NoticeIn(Form::kEncoding), Form::kEncoding};
  match.open = open;
  if (first) {
    match.form = first->form;
    match.notice = first->form == Form::kHex ? notice_hex_[first->hex_style]
                   : first->bare             ? notice_bare_
                                             : NoticeIn(first->form);
  } else if (guessed_) {
    // Nothing shows what the page's bytes beyond ASCII mean: the notice's
    // are written as references, which every reading of the page shows
    // alike.
    match.notice = notice_named_;
  }
  return match;
}

// Tries each place where the first piece of the find text can begin: its
// bytes, or for a character its encoded form or the '&' of a reference.
// With an anchor, only the places that lie the right way before one of its
// occurrences are tried.
Match EveryFormMatcher::Find(std::string_view text) const {
  if (!active_ || units_.empty()) return {};
  const Unit& lead = units_.front();
  CharWalk walk(boundaries_, text);
  std::size_t next_amp = 0, next_byte = 0;
  std::size_t next_anchor = 0;  // where the anchor next occurs; 0 when not looked for yet
  for (std::size_t from = 0; from < text.size();) {
    if (anchor_ != 0) {
      if (next_anchor == 0 || next_anchor < from + anchor_after_min_) {
        next_anchor = FindBytes(text, units_[anchor_].bytes, units_[anchor_].rare, from + anchor_after_min_);
        if (next_anchor == std::string_view::npos) return {};
      }
      from = std::max(from, next_anchor - std::min(next_anchor, anchor_after_max_));
    }
    std::size_t at;
    if (!lead.character) {
      at = FindBytes(text, lead.bytes, lead.rare, from);
    } else {
      if (next_amp < from || from == 0) next_amp = text.find('&', from);
      if (lead.encodable && (next_byte < from || from == 0)) next_byte = text.find(lead.bytes[0], from);
      at = lead.encodable ? std::min(next_amp, next_byte) : next_amp;
    }
    if (at == std::string_view::npos) return {};
    if (std::optional<Match> match = MatchAt(text, at); match && OnCharacters(walk, *match))
      return *match;
    from = at + 1;
  }
  return {};
}

}  // namespace quillane
