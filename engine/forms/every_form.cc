#include "engine/forms/every_form.h"

#include <algorithm>
#include <cstring>

#include "engine/forms/char_encoder.h"
#include "engine/text/hex.h"
#include "engine/text/utf8.h"

namespace quillane {
namespace {

// The longest references matched: a few leading zeros past any character.
constexpr std::size_t kMaxDecimalDigits = 10;
constexpr std::size_t kMaxHexDigits = 8;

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

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// `text` with every character beyond ASCII written by `spell`; other bytes
// as they are.
template <typename Spell>
std::string Respelled(std::string_view text, Spell spell) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const auto [code, length] = CharacterAt(text, at);
    if (length == 0) {
      out += text[at++];
      continue;
    }
    out += spell(code, text.substr(at, length));
    at += length;
  }
  return out;
}

}  // namespace

EveryFormMatcher::EveryFormMatcher(std::string_view find_text, std::string_view new_notice,
                                   const PageEncoding& encoding, LineEnds ends)
    : boundaries_(encoding) {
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
  active_ = !find_text.empty() && find_text.find('\r') == std::string_view::npos &&
            (ends == LineEnds::kCrLf || find_text.find('\n') == std::string_view::npos);
  for (const Unit& unit : units_) {
    if (!unit.character) {
      max_length_ += unit.bytes.size();
      min_length_ += unit.bytes.size();
      continue;
    }
    std::size_t longest = 3 + kMaxDecimalDigits, shortest = Decimal(unit.code).size();
    shortest = std::min(shortest, Hex(unit.code, 0).size());
    for (const NamedReference& name : unit.names) {
      longest = std::max(longest, std::strlen(name.name) + 2);
      shortest = std::min(shortest, std::strlen(name.name) + 2);
    }
    if (unit.encodable) {
      longest = std::max(longest, unit.bytes.size());
      shortest = std::min(shortest, unit.bytes.size());
    }
    max_length_ += longest;
    min_length_ += shortest;
  }
  if (boundaries_.multibyte()) max_length_ += CharBoundaries::kLongest - 1;

  notice_encoded_ = Respelled(new_notice, [&](char32_t code, std::string_view utf8) {
    const std::optional<std::string> bytes = encoder.Encode(utf8);
    return bytes ? *bytes : Decimal(code);
  });
  notice_named_ = Respelled(new_notice, [](char32_t code, std::string_view) {
    const auto names = NamesOf(code);
    return names.empty() ? Decimal(code) : Named(names.front().name);
  });
  notice_decimal_ = Respelled(new_notice, [](char32_t code, std::string_view) { return Decimal(code); });
  for (std::size_t style = 0; style < notice_hex_.size(); ++style)
    notice_hex_[style] =
        Respelled(new_notice, [style](char32_t code, std::string_view) { return Hex(code, style); });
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

// A reference is "&#" digits ";", "&#x" hex digits ";" or "&" name ";".
EveryFormMatcher::Spelling EveryFormMatcher::MatchCharacter(const Unit& unit,
                                                            std::string_view text) const {
  if (unit.encodable && text.starts_with(unit.bytes)) return {unit.bytes.size(), Form::kEncoding};
  if (text.size() < 4 || text[0] != '&') return {};
  if (text[1] == '#') {
    const bool hex = text[2] == 'x' || text[2] == 'X';
    const std::size_t first = hex ? 3 : 2, most = hex ? kMaxHexDigits : kMaxDecimalDigits;
    std::uint64_t value = 0;
    std::size_t at = first;
    bool lower = false;
    for (; at < text.size() && at - first < most; ++at) {
      const int digit = hex ? HexDigitValue(text[at]) : (IsDigit(text[at]) ? text[at] - '0' : -1);
      if (digit < 0) break;
      lower = lower || (text[at] >= 'a' && text[at] <= 'f');
      value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
    }
    if (at == first || at >= text.size() || text[at] != ';' || value != unit.code) return {};
    if (!hex) return {at + 1, Form::kDecimal};
    return {at + 1, Form::kHex, (text[2] == 'X' ? 1u : 0u) + (lower ? 2u : 0u)};
  }
  for (const NamedReference& name : unit.names) {
    const std::size_t length = std::strlen(name.name);
    if (text.size() >= length + 2 && text.compare(1, length, name.name) == 0 &&
        text[length + 1] == ';')
      return {length + 2, Form::kNamed};
  }
  return {};
}

std::optional<Match> EveryFormMatcher::MatchAt(std::string_view text, std::size_t at) const {
  std::size_t pos = at;
  std::optional<Spelling> first;
  for (const Unit& unit : units_) {
    if (!unit.character) {
      if (text.compare(pos, unit.bytes.size(), unit.bytes) != 0) return std::nullopt;
      pos += unit.bytes.size();
      continue;
    }
    const Spelling spelling = MatchCharacter(unit, text.substr(pos));
    if (spelling.length == 0) return std::nullopt;
    if (!first) first = spelling;
    pos += spelling.length;
  }
  const Form form = first ? first->form : Form::kEncoding;
  const std::string_view notice = form == Form::kHex ? notice_hex_[first->hex_style] : NoticeIn(form);
  return Match{at, pos - at, notice, form};
}

// Tries each place where the first piece of the find text can begin: its
// bytes, or for a character its encoded form or the '&' of a reference.
Match EveryFormMatcher::Find(std::string_view text) const {
  if (!active_ || units_.empty()) return {};
  const Unit& lead = units_.front();
  CharWalk walk(boundaries_, text);
  std::size_t next_amp = 0, next_byte = 0;
  for (std::size_t from = 0; from < text.size();) {
    std::size_t at;
    if (!lead.character) {
      at = text.find(lead.bytes, from);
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
