#include "engine/forms/every_form.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/forms/char_encoder.h"
#include "engine/forms/numeric_reference.h"
#include "engine/forms/reference_length.h"
#include "engine/text/find_bytes.h"
#include "engine/text/utf8.h"

namespace quillane {
namespace {

// The character beyond ASCII that starts at `text[at]` and its length in
// bytes; a length of 0 where none starts.
std::pair<char32_t, std::size_t> CharacterAt(std::string_view text, std::size_t at) {
  const Utf8Char c = Utf8CharAt(text, at);
  if (c.length < 2) return {0, 0};
  return {c.code, c.length};
}

// The length of the shortest numeric reference HTML reads as `code`: its
// own number, or one that stands for it (128 to 159, or 0 for U+FFFD),
// without its semicolon.
std::size_t ShortestNumeric(char32_t code) {
  const NumericStyle bare{.semicolon = false};
  std::size_t shortest = std::min(WriteNumericReference(code, bare, " ").size(),
                                  WriteNumericReference(code, {.hex = true, .semicolon = false}, " ").size());
  for (char32_t number = 0; number <= 0x9f; number = number == 0 ? 0x80 : number + 1)
    if (ReferencedCharacter(number) == code)
      shortest = std::min(shortest, WriteNumericReference(number, bare, " ").size());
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

// `code` as a reference of `form` in `style` (for a name, its semicolon
// or not), written before `after`. A name goes without its semicolon only
// where it is one of HTML's legacy names and HTML reads it so before
// `after` (a ';' after it would be taken as the name's own); a character
// without a name is written as a decimal reference.
std::string Reference(char32_t code, Form form, NumericStyle style, std::string_view after) {
  const auto names = NamesOf(code);
  if (form != Form::kNamed || names.empty()) return WriteNumericReference(code, style, after);
  if (!style.semicolon && !after.empty() && after[0] != ';' && EndsBareName(after[0]))
    for (const NamedReference& name : names)
      if (name.bare) return "&" + std::string(name.name);
  return "&" + std::string(names.front().name) + ";";
}

}  // namespace

EveryFormMatcher::EveryFormMatcher(std::string_view find_text, std::string_view new_notice,
                                   const PageEncoding& encoding, LineEnds ends)
    : boundaries_(encoding, /*references=*/true),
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
  bool characters = false;
  active_ = !find_text.empty() && find_text.find('\r') == std::string_view::npos &&
            (ends == LineEnds::kCrLf || find_text.find('\n') == std::string_view::npos);
  for (Unit& unit : units_) {
    if (!unit.character) {
      unit.shortest = unit.longest = unit.bytes.size();
      unit.rare = RarestByte(unit.bytes);
    } else {
      characters = true;
      unit.longest = 4 + kMaxReferenceDigits;
      unit.shortest = ShortestNumeric(unit.code);
      for (const NamedReference& name : unit.names) {
        unit.longest = std::max(unit.longest, std::strlen(name.name) + 2);
        unit.shortest = std::min(unit.shortest, std::strlen(name.name) + (name.bare ? 1 : 2));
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
  // reference without its semicolon; the rest of a reference that an '&'
  // of the find text begins; the rest of a character of several bytes.
  if (find_text.find('&') != std::string_view::npos) max_length_ += kLongestReference - 1;
  else if (characters) max_length_ += 1;
  if (boundaries_.multibyte()) max_length_ += CharBoundaries::kLongest - 1;

  notice_encoded_ = Respelled(new_notice, [&](char32_t code, std::string_view utf8, std::string_view after) {
    const std::optional<std::string> bytes = encoder.Encode(utf8);
    return bytes ? *bytes : WriteNumericReference(code, {}, after);
  });
  for (const Form form : {Form::kNamed, Form::kDecimal, Form::kHex})
    for (int hex_style = 0; hex_style < (form == Form::kHex ? 4 : 1); ++hex_style)
      for (const bool semicolon : {true, false}) {
        const NumericStyle style{.hex = form == Form::kHex,
                                 .upper_x = (hex_style & 1) != 0,
                                 .lower_digits = (hex_style & 2) != 0,
                                 .semicolon = semicolon};
        notices_[NoticeIndex(form, style)] =
            Respelled(new_notice, [&](char32_t code, std::string_view utf8, std::string_view after) {
              // No reference stands for U+0080 to U+009F: a browser reads
              // their numbers as windows-1252's characters.
              if (code <= 0x9f)
                if (std::optional<std::string> bytes = encoder.Encode(utf8)) return *bytes;
              return Reference(code, form, style, after);
            });
      }
}

std::size_t EveryFormMatcher::NoticeIndex(Form form, NumericStyle style) {
  const std::size_t kind = form == Form::kNamed ? 0
                           : !style.hex         ? 1
                                                : 2 + (style.upper_x ? 1 : 0) + (style.lower_digits ? 2 : 0);
  return kind * 2 + (style.semicolon ? 0 : 1);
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

void EveryFormMatcher::FitNotice(std::string_view before, Match& match) const {
  const std::string_view notice = match.notice;
  if (notice.empty() || static_cast<unsigned char>(notice[0]) >= 0x80 ||
      !JoinsReferenceBefore(before, notice))
    return;
  auto made = std::make_shared<std::string>(WriteNumericReference(static_cast<unsigned char>(notice[0]), {}, ""));
  made->append(notice.substr(1));
  match.notice = *made;
  match.made = std::move(made);
}

std::string_view EveryFormMatcher::NoticeIn(Form form) const {
  if (form == Form::kEncoding) return notice_encoded_;
  return notices_[NoticeIndex(form, {.hex = form == Form::kHex})];
}

// A reference is a numeric one (see numeric_reference.h) or "&" name ";",
// or for a legacy name "&" name before what EndsBareName takes.
EveryFormMatcher::Spelling EveryFormMatcher::MatchCharacter(const Unit& unit,
                                                            std::string_view text) const {
  if (unit.encodable && text.starts_with(unit.bytes)) return {unit.bytes.size(), Form::kEncoding};
  if (text.size() < 3 || text[0] != '&') return {};
  if (text[1] == '#') {
    const NumericReference ref = ReadNumericReference(text);
    if (ref.length == 0 || ref.code != unit.code) return {};
    // Digits that run to the text's end could go on past it.
    return {ref.length, ref.style.hex ? Form::kHex : Form::kDecimal, ref.style, ref.cut};
  }
  const NumericStyle bare{.semicolon = false};
  for (const NamedReference& name : unit.names) {
    const std::size_t length = std::strlen(name.name);
    if (text.size() < length + 1 || text.compare(1, length, name.name) != 0) continue;
    if (text.size() == length + 1) {
      // Only the byte after it can tell; at the line's end it stands.
      if (name.bare) return {length + 1, Form::kNamed, bare, true};
      continue;
    }
    if (text[length + 1] == ';') return {length + 2, Form::kNamed};
    if (name.bare && EndsBareName(text[length + 1])) return {length + 1, Form::kNamed, bare};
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
    match.notice = first->form == Form::kEncoding ? notice_encoded_
                                                  : notices_[NoticeIndex(first->form, first->style)];
  } else if (guessed_) {
    // Nothing shows what the page's bytes beyond ASCII mean: the notice's
    // are written as references, which every reading of the page shows
    // alike.
    match.notice = NoticeIn(Form::kNamed);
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
