// Where characters begin in a page whose encoding spells characters in
// several bytes whose later bytes can look like other characters
// (Shift_JIS, EUC-JP, GBK and gb18030, Big5, EUC-KR), so that a match
// never begins or ends inside one: Shift_JIS's 83 41 is one character,
// not a byte and an "A".
//
// A character is what the encoding's byte ranges allow as one where it
// starts, else one byte alone, as browsers' decoders go on after a
// malformed byte. A well-formed pair that the encoding's table leaves
// empty still counts as one character, so nothing is ever split that a
// browser might show whole. No later byte of a character in these
// encodings is below 0x30, so CR and LF always stand alone: every line
// begins on a character, and lines read as bytes never cut one.
//
// Other encodings need no guard: in single-byte ones every byte is a
// character, and in UTF-8 no character's bytes hold another's.
//
// For matching every form of a text, a character reference is one
// character too (see reference_length.h), in any encoding: its bytes are
// ASCII, and no byte of another character is '&'.
#pragma once

#include <cstddef>
#include <string_view>

#include "engine/forms/page_encoding.h"

namespace quillane {

class CharBoundaries {
 public:
  // The longest character, in bytes.
  static constexpr std::size_t kLongest = 4;

  // Every byte a character.
  CharBoundaries() = default;
  // Those of the encoding, by its name; with `references`, a character
  // reference is one character.
  explicit CharBoundaries(const PageEncoding& encoding, bool references = false);

  bool multibyte() const { return kind_ != Kind::kBytes; }
  bool references() const { return references_; }
  // Every byte a character.
  bool bytes() const { return kind_ == Kind::kBytes && !references_; }
  // The length of the character that starts at `text[at]`. When `text`
  // ends before that length is known, sets `cut` and gives the bytes left.
  std::size_t LengthAt(std::string_view text, std::size_t at, bool& cut) const;

 private:
  enum class Kind { kBytes, kShiftJis, kEucJp, kGb18030, kBig5, kEucKr };
  Kind kind_ = Kind::kBytes;
  bool references_ = false;
};

// A text's characters, walked forward from a place where one begins.
// Each call asks about a place no earlier than the one before.
class CharWalk {
 public:
  CharWalk(const CharBoundaries& boundaries, std::string_view text, std::size_t from = 0)
      : boundaries_(boundaries), text_(text), at_(from) {}

  // Whether a character begins at `at`.
  bool BeginsAt(std::size_t at) { return After(at) == at; }
  // The first place at or after `at` where a character begins (the text's
  // size when its last character is cut).
  std::size_t After(std::size_t at);
  // The last place at or before `at` where a character begins.
  std::size_t Before(std::size_t at);

  enum class Ends { kNo, kYes, kIfLineEnds };
  // Whether the bytes from `at` (where a character begins) to `end` are
  // whole characters; kIfLineEnds when `end` is the text's end and only
  // the bytes after it can tell, which at a line's end make it so.
  Ends Whole(std::size_t at, std::size_t end) const;

 private:
  // In a single-byte encoding with references: the reference that holds
  // `at`, found from the last '&' before it; where it begins, or
  // `at` when none holds it. Sets `end` to where it ends.
  std::size_t ReferenceHolding(std::size_t at, std::size_t& end) const;

  const CharBoundaries& boundaries_;
  std::string_view text_;
  std::size_t at_;  // a place where a character begins
};

}  // namespace quillane
