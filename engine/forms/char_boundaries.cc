#include "engine/forms/char_boundaries.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "engine/forms/reference_length.h"

namespace quillane {
namespace {

using Range = std::pair<unsigned char, unsigned char>;

bool In(unsigned char byte, std::initializer_list<Range> ranges) {
  for (const auto& [low, high] : ranges)
    if (byte >= low && byte <= high) return true;
  return false;
}

// The bytes that follow a lead byte in one character: which ranges each
// may take.
class Trail {
 public:
  Trail(std::string_view text, std::size_t at, bool& cut) : text_(text), at_(at), cut_(cut) {}

  // Whether the character's next byte is in `ranges`; false also when the
  // text ends first, which sets `cut`.
  bool Next(std::initializer_list<Range> ranges) {
    if (at_ + length_ >= text_.size()) {
      cut_ = true;
      return false;
    }
    if (!In(static_cast<unsigned char>(text_[at_ + length_]), ranges)) return false;
    ++length_;
    return true;
  }
  // The character's length so far, or what is left of the text when cut.
  std::size_t length() const { return cut_ ? text_.size() - at_ : length_; }
  // The lead byte alone, unless the text was cut before that was known.
  std::size_t Alone() const { return cut_ ? text_.size() - at_ : 1; }

 private:
  std::string_view text_;
  std::size_t at_;
  std::size_t length_ = 1;
  bool& cut_;
};

}  // namespace

CharBoundaries::CharBoundaries(const PageEncoding& encoding, bool references) : references_(references) {
  const std::string& name = encoding.name;
  if (name == "Shift_JIS") kind_ = Kind::kShiftJis;
  else if (name == "EUC-JP") kind_ = Kind::kEucJp;
  else if (name == "GBK" || name == "gb18030") kind_ = Kind::kGb18030;  // one decoder for both
  else if (name == "Big5") kind_ = Kind::kBig5;
  else if (name == "EUC-KR") kind_ = Kind::kEucKr;
}

// The byte ranges of the Encoding standard's decoders.
std::size_t CharBoundaries::LengthAt(std::string_view text, std::size_t at, bool& cut) const {
  if (references_ && text[at] == '&') return ReferenceLength(text, at, cut);
  const auto lead = static_cast<unsigned char>(text[at]);
  Trail trail(text, at, cut);
  switch (kind_) {
    case Kind::kBytes:
      return 1;
    case Kind::kShiftJis:
      if (In(lead, {{0x81, 0x9f}, {0xe0, 0xfc}}) && trail.Next({{0x40, 0x7e}, {0x80, 0xfc}}))
        return trail.length();
      break;
    case Kind::kEucJp:
      if (lead == 0x8e && trail.Next({{0xa1, 0xdf}})) return trail.length();
      if (lead == 0x8f && trail.Next({{0xa1, 0xfe}}) && trail.Next({{0xa1, 0xfe}}))
        return trail.length();
      if (In(lead, {{0xa1, 0xfe}}) && trail.Next({{0xa1, 0xfe}})) return trail.length();
      break;
    case Kind::kGb18030:
      if (!In(lead, {{0x81, 0xfe}})) break;
      if (trail.Next({{0x40, 0x7e}, {0x80, 0xfe}})) return trail.length();
      if (!cut && trail.Next({{0x30, 0x39}}) && trail.Next({{0x81, 0xfe}}) && trail.Next({{0x30, 0x39}}))
        return trail.length();
      break;
    case Kind::kBig5:
      if (In(lead, {{0x81, 0xfe}}) && trail.Next({{0x40, 0x7e}, {0xa1, 0xfe}})) return trail.length();
      break;
    case Kind::kEucKr:
      if (In(lead, {{0x81, 0xfe}}) && trail.Next({{0x41, 0xfe}})) return trail.length();
      break;
  }
  return trail.Alone();
}

std::size_t CharWalk::ReferenceHolding(std::size_t at, std::size_t& end) const {
  end = at;
  const std::size_t from = std::max(at_, at - std::min(at, kLongestReference - 1));
  // Past where the walk has been, no reference can begin before `at`.
  if (from >= at) return at;
  const void* amp = ::memrchr(text_.data() + from, '&', at - from);
  if (amp == nullptr) return at;
  const std::size_t begin = static_cast<const char*>(amp) - text_.data();
  bool cut = false;
  const std::size_t length = LengthPast(text_, begin, at, cut);
  if (length == 0) return at;
  end = begin + length;
  return begin;
}

std::size_t CharWalk::After(std::size_t at) {
  if (boundaries_.bytes()) return at;
  if (!boundaries_.multibyte()) {
    std::size_t end;
    ReferenceHolding(at, end);
    return at_ = std::max(at_, end);
  }
  while (at_ < at) {
    bool cut = false;
    at_ += boundaries_.LengthAt(text_, at_, cut);
  }
  return at_;
}

std::size_t CharWalk::Before(std::size_t at) {
  if (boundaries_.bytes()) return at;
  if (!boundaries_.multibyte()) {
    std::size_t end;
    return at_ = std::max(at_, ReferenceHolding(at, end));
  }
  while (at_ < at) {
    bool cut = false;
    const std::size_t length = boundaries_.LengthAt(text_, at_, cut);
    if (cut || at_ + length > at) break;
    at_ += length;
  }
  return at_;
}

CharWalk::Ends CharWalk::Whole(std::size_t at, std::size_t end) const {
  if (boundaries_.bytes()) return Ends::kYes;
  if (!boundaries_.multibyte()) {
    // Only a reference that begins at the last '&' can run on past `end`.
    const std::size_t from = std::max(at, end - std::min(end, kLongestReference - 1));
    const void* amp = ::memrchr(text_.data() + from, '&', end - from);
    if (amp == nullptr) return Ends::kYes;
    bool cut = false;
    if (LengthPast(text_, static_cast<const char*>(amp) - text_.data(), end, cut) == 0) return Ends::kYes;
    if (cut) return end == text_.size() ? Ends::kIfLineEnds : Ends::kNo;
    return Ends::kNo;
  }
  while (at < end) {
    bool cut = false;
    at += boundaries_.LengthAt(text_, at, cut);
    if (cut) return end == text_.size() ? Ends::kIfLineEnds : Ends::kNo;
  }
  return at == end ? Ends::kYes : Ends::kNo;
}

}  // namespace quillane
