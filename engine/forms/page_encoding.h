// The character encoding of a page, found the way browsers find it.
//
// In this order: a byte order mark; a <meta charset="..."> or a <meta
// http-equiv="Content-Type" content="...; charset=..."> among the page's
// first 1,024 bytes; an XML declaration's encoding="..."; a style sheet's
// @charset "...". A label is taken as browsers take it (iso-8859-1 and
// us-ascii mean windows-1252, a UTF-16 label in a page means UTF-8), and an
// unknown one is passed over. Without any of these the page is UTF-8 when
// all its bytes are valid UTF-8, else windows-1252.
//
// Also: whether a page is UTF-16 or UTF-32, which the byte-wise line files
// cannot rewrite without damage.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillane {

struct PageEncoding {
  std::string name;   // as browsers name it: "UTF-8", "windows-1252", ...
  std::string iconv;  // the name iconv knows it by
  // What said so: "byte order mark", "meta", "XML declaration",
  // "@charset", "valid UTF-8" or "not UTF-8".
  std::string source;
};

// ISO-2022-JP, and the ISO-2022 and HZ encodings browsers refuse to read:
// their bytes mean characters only by the escapes before them.
bool HasShiftStates(const PageEncoding& encoding);

// The encoding of a label ("latin1", " UTF8 ", ...); empty when unknown.
PageEncoding EncodingOfLabel(std::string_view label);

// Finds a page's encoding from its bytes, fed in order from its start;
// settled() says when the rest of the page can change nothing. Once the
// prescan's bytes declare an encoding, the bytes after them are not looked
// at.
class EncodingSniffer {
 public:
  static constexpr std::size_t kPrescanBytes = 1024;

  void Feed(std::string_view bytes);
  bool settled() const;
  // The encoding, once every byte was fed or settled() is true.
  PageEncoding Result() const;

 private:
  std::string head_;  // the first kPrescanBytes bytes
  // What they declare, once they are all in and declare something.
  std::optional<PageEncoding> declared_;
  // The start of a UTF-8 character that the last bytes fed cut short.
  std::string utf8_cut_;
  bool utf8_ = true;
};

// How many bytes from a page's start WideTextKind looks at.
inline constexpr std::size_t kWideTextProbe = 4096;

// "UTF-16" or "UTF-32" for a page that starts with such a byte order mark,
// or whose first bytes (`head`, up to kWideTextProbe of them) have a NUL in
// every other byte (or three of every four), and not only NULs; "" for any
// other page.
std::string WideTextKind(std::string_view head);

}  // namespace quillane
