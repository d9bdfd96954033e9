/*
 * Decides which encoding a page is in from bytes fed piece by piece, and separately spots UTF-16
 * and UTF-32 text. The sniffer gathers the first 1,024 bytes and runs the declaration readers over
 * them in order of precedence; meanwhile it checks the bytes fed as UTF-8, which decides when
 * nothing is declared. The readers cut a label out of the page and look it up in one table, which
 * gives the browser's name and iconv's. Feed has to get the bytes in page order, as it carries a
 * character cut at the end of one piece into the next.
 */
#include "engine/forms/page_encoding.h"

#include <algorithm>
#include <optional>

#include "engine/text/utf8.h"

namespace quillane {
namespace {

struct Encoding {
  const char* name;
  // Often not the browser's name: Shift_JIS is CP932 here and EUC-KR is CP949. It is empty for
  // x-user-defined and for the encodings listed only to be refused.
  const char* iconv;
  // Its labels, lower case, separated by blanks.
  const char* labels;
};

// The labels browsers know, from the Encoding standard. The Korean and
// Japanese single names stand for Microsoft's larger sets, as there.
constexpr Encoding kEncodings[] = {
    {"UTF-8", "UTF-8", "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8"},
    {"IBM866", "IBM866", "866 cp866 csibm866 ibm866"},
    {"ISO-8859-2", "ISO-8859-2",
     "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2"},
    {"ISO-8859-3", "ISO-8859-3",
     "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3"},
    {"ISO-8859-4", "ISO-8859-4",
     "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4"},
    {"ISO-8859-5", "ISO-8859-5",
     "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 "
     "iso_8859-5:1988"},
    {"ISO-8859-6", "ISO-8859-6",
     "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e "
     "iso-8859-6-i iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
    {"ISO-8859-7", "ISO-8859-7",
     "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 "
     "iso_8859-7 iso_8859-7:1987 sun_eu_greek"},
    {"ISO-8859-8", "ISO-8859-8",
     "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 "
     "iso_8859-8 iso_8859-8:1988 visual"},
    {"ISO-8859-8-I", "ISO-8859-8", "csiso88598i iso-8859-8-i logical"},
    {"ISO-8859-10", "ISO-8859-10",
     "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {"ISO-8859-13", "ISO-8859-13", "iso-8859-13 iso8859-13 iso885913"},
    {"ISO-8859-14", "ISO-8859-14", "iso-8859-14 iso8859-14 iso885914"},
    {"ISO-8859-15", "ISO-8859-15",
     "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    {"ISO-8859-16", "ISO-8859-16", "iso-8859-16"},
    {"KOI8-R", "KOI8-R", "cskoi8r koi koi8 koi8-r koi8_r"},
    {"KOI8-U", "KOI8-U", "koi8-ru koi8-u"},
    {"macintosh", "MACINTOSH", "csmacintosh mac macintosh x-mac-roman"},
    {"windows-874", "CP874",
     "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {"windows-1250", "WINDOWS-1250", "cp1250 windows-1250 x-cp1250"},
    {"windows-1251", "WINDOWS-1251", "cp1251 windows-1251 x-cp1251"},
    {"windows-1252", "WINDOWS-1252",
     "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 "
     "iso88591 iso_8859-1 iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252"},
    {"windows-1253", "WINDOWS-1253", "cp1253 windows-1253 x-cp1253"},
    {"windows-1254", "WINDOWS-1254",
     "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 "
     "latin5 windows-1254 x-cp1254"},
    {"windows-1255", "WINDOWS-1255", "cp1255 windows-1255 x-cp1255"},
    {"windows-1256", "WINDOWS-1256", "cp1256 windows-1256 x-cp1256"},
    {"windows-1257", "WINDOWS-1257", "cp1257 windows-1257 x-cp1257"},
    {"windows-1258", "WINDOWS-1258", "cp1258 windows-1258 x-cp1258"},
    {"x-mac-cyrillic", "MAC-CYRILLIC", "x-mac-cyrillic x-mac-ukrainian"},
    {"GBK", "GBK",
     "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk"},
    {"gb18030", "GB18030", "gb18030"},
    {"Big5", "BIG5-HKSCS", "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    {"EUC-JP", "EUC-JP", "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {"ISO-2022-JP", "ISO-2022-JP", "csiso2022jp iso-2022-jp"},
    {"Shift_JIS", "CP932",
     "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    {"EUC-KR", "CP949",
     "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 "
     "ksc_5601 windows-949"},
    {"UTF-16BE", "UTF-16BE", "unicodefffe utf-16be"},
    {"UTF-16LE", "UTF-16LE",
     "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
    {"x-user-defined", "", "x-user-defined"},
    // Browsers read these as one replacement character; they are named
    // here only to be refused.
    {"ISO-2022-KR", "", "csiso2022kr iso-2022-kr"},
    {"ISO-2022-CN", "", "iso-2022-cn iso-2022-cn-ext"},
    {"HZ-GB-2312", "", "hz-gb-2312"},
};

// Looks up the browser's name exactly, case included, and not the labels; a name that is not in
// the table gives an empty PageEncoding.
PageEncoding Named(std::string_view name, std::string source) {
  for (const Encoding& e : kEncodings)
    if (name == e.name) return {e.name, e.iconv, std::move(source)};
  return {};
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
// Changes ASCII letters alone and ignores the locale, so bytes from 0x80 on stay as they are in
// whatever encoding the page is.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsLetter(char c) { return (Lower(c) >= 'a' && Lower(c) <= 'z'); }

// `prefix` and `word` are in lower case.
bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
  // The min keeps the subtraction from wrapping round when `at` lies past the end of the text.
  if (text.size() - std::min(at, text.size()) < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Lower(text[at + i]) != prefix[i]) return false;
  return true;
}
bool EqualsNoCase(std::string_view text, std::string_view word) {
  return text.size() == word.size() && StartsWithNoCase(text, 0, word);
}

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = Lower(c);
  return lower;
}

// A declared label as a page means it: a page that reached this far is
// read byte-wise, so a UTF-16 label can only mean UTF-8.
std::optional<PageEncoding> Declared(std::string_view label, const char* source) {
  PageEncoding e = EncodingOfLabel(label);
  if (e.name.empty()) return std::nullopt;
  if (e.name == "UTF-16BE" || e.name == "UTF-16LE") return Named("UTF-8", source);
  // The HTML standard's prescan makes the same substitution; the table's own entry has no iconv
  // name to convert with.
  if (e.name == "x-user-defined") return Named("windows-1252", source);
  // Replaces the "label" that EncodingOfLabel put there with the place the label was found in.
  e.source = source;
  return e;
}

// An attribute of a tag, its name and value as the page spells them.
struct Attribute {
  std::string_view name, value;
};

// Reads the attributes of a tag, as the HTML standard's prescan does. Names
// and values stay views of the page: most tags are passed over, and only a
// <meta> tag's are compared (see EqualsNoCase).
class AttributeReader {
 public:
  AttributeReader(std::string_view text, std::size_t& pos) : text_(text), pos_(pos) {}

  // The next attribute; nothing at the tag's end.
  std::optional<Attribute> Next() {
    while (pos_ < text_.size() && (IsSpace(text_[pos_]) || text_[pos_] == '/')) ++pos_;
    // The position stays on the '>', so the caller decides how to step over it.
    if (pos_ >= text_.size() || text_[pos_] == '>') return std::nullopt;
    const std::size_t start = pos_;
    std::size_t end;  // of the name
    for (;; ++pos_) {
      // An attribute that the text's end cuts off is dropped, and the position is then at the end,
      // which also stops the scan of the page.
      if (pos_ >= text_.size()) return std::nullopt;
      const char c = text_[pos_];
      // A '=' in first place belongs to the name: "=a=b" is the attribute "=a" with the value "b".
      if (c == '=' && pos_ > start) {
        end = pos_;
        break;
      }
      if (IsSpace(c)) {
        end = pos_;
        SkipSpaces();
        // An attribute without a value. The blanks are already skipped, so in "a charset=x" the
        // position is on the "c", where the next call starts.
        if (pos_ >= text_.size() || text_[pos_] != '=') return Attribute{text_.substr(start, end - start)};
        break;
      }
      if ((c == '/' || c == '>') && pos_ > start) return Attribute{text_.substr(start, pos_ - start)};
    }
    const std::string_view name = text_.substr(start, end - start);
    ++pos_;  // the '='
    SkipSpaces();
    if (pos_ >= text_.size()) return std::nullopt;
    const char quote = text_[pos_];
    if (quote == '"' || quote == '\'') {
      const std::size_t close = text_.find(quote, pos_ + 1);
      if (close == std::string_view::npos) return std::nullopt;
      const std::string_view value = text_.substr(pos_ + 1, close - pos_ - 1);
      pos_ = close + 1;
      return Attribute{name, value};
    }
    // An unquoted value ends at a blank or '>' but not at '/': charset=utf-8/> gives "utf-8/",
    // which is no known label.
    const std::size_t value_start = pos_;
    while (pos_ < text_.size() && !IsSpace(text_[pos_]) && text_[pos_] != '>') ++pos_;
    // A value that touches the end may be cut short by the prescan's limit: "iso-8859-15" cut
    // after "iso-8859-1" would otherwise be taken for windows-1252.
    if (pos_ >= text_.size()) return std::nullopt;
    return Attribute{name, text_.substr(value_start, pos_ - value_start)};
  }

 private:
  void SkipSpaces() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  }

  std::string_view text_;
  // The caller's own position, moved as attributes are read, so that the scan of the page goes on
  // from where the tag was left.
  std::size_t& pos_;
};

// The label after "charset=" in a Content-Type value.
std::optional<std::string> CharsetInContent(std::string_view content) {
  // The search minds case, so `content` has to be in lower case already. A "charset" with no '='
  // after it is passed over and the search goes on behind it.
  for (std::size_t at = 0; (at = content.find("charset", at)) != std::string_view::npos;) {
    at += 7;
    std::size_t p = at;
    while (p < content.size() && IsSpace(content[p])) ++p;
    if (p >= content.size() || content[p] != '=') continue;
    ++p;
    while (p < content.size() && IsSpace(content[p])) ++p;
    if (p >= content.size()) return std::nullopt;
    if (content[p] == '"' || content[p] == '\'') {
      const std::size_t close = content.find(content[p], p + 1);
      if (close == std::string_view::npos) return std::nullopt;
      return std::string(content.substr(p + 1, close - p - 1));
    }
    // In "text/html; charset=utf-8; x" the label ends at the second ';' and is "utf-8".
    std::size_t end = p;
    while (end < content.size() && !IsSpace(content[end]) && content[end] != ';') ++end;
    return std::string(content.substr(p, end - p));
  }
  return std::nullopt;
}

// A <meta> tag whose attributes start at `pos`: its encoding, if it gives one.
std::optional<PageEncoding> MetaEncoding(std::string_view text, std::size_t& pos) {
  AttributeReader attributes(text, pos);
  // The first attribute of each name counts; these flags make the loop ignore repeats.
  bool got_pragma = false, seen_charset = false, seen_content = false, seen_equiv = false;
  // Unset while no encoding was seen, true when it came from `content`, which counts only beside
  // http-equiv="content-type", false when it came from a charset attribute, which counts by
  // itself.
  std::optional<bool> need_pragma;
  std::optional<std::string> charset;
  while (const auto attribute = attributes.Next()) {
    const auto& [name, value] = *attribute;
    if (EqualsNoCase(name, "http-equiv") && !seen_equiv) {
      seen_equiv = true;
      got_pragma = EqualsNoCase(value, "content-type");
    } else if (EqualsNoCase(name, "content") && !seen_content) {
      seen_content = true;
      // A charset attribute wins in either order: one seen before is kept here, one that comes
      // later overwrites what `content` gave.
      if (!charset) {
        charset = CharsetInContent(LowerCase(value));
        if (charset) need_pragma = true;
      }
    } else if (EqualsNoCase(name, "charset") && !seen_charset) {
      seen_charset = true;
      charset = LowerCase(value);
      need_pragma = false;
    }
  }
  if (!need_pragma || !charset || (*need_pragma && !got_pragma)) return std::nullopt;
  return Declared(*charset, "meta");
}

// The prescan of the HTML standard, over the page's first bytes.
std::optional<PageEncoding> PrescanForMeta(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    // Only a '<' begins anything the prescan looks at.
    if (text[pos] != '<') {
      // With no further '<', find returns npos and the min turns it into the text's end, which
      // ends the loop.
      pos = std::min(text.find('<', pos), text.size());
    } else if (text.compare(pos, 4, "<!--") == 0) {
      // The search starts at the opening dashes, so that "<!-->" is a whole comment: its two
      // dashes serve both the start and the end.
      const std::size_t close = text.find("-->", pos + 2);
      if (close == std::string_view::npos) return std::nullopt;
      pos = close + 3;
    } else if (StartsWithNoCase(text, pos, "<meta") && pos + 5 < text.size() &&
               (IsSpace(text[pos + 5]) || text[pos + 5] == '/')) {
      // Past "<meta" and the blank or slash after it. Longer names such as <metadata> fail the
      // test above and are skipped as ordinary tags.
      pos += 6;
      if (auto found = MetaEncoding(text, pos)) return found;
    } else if (text[pos] == '<' && pos + 1 < text.size() &&
               (IsLetter(text[pos + 1]) ||
                (text[pos + 1] == '/' && pos + 2 < text.size() && IsLetter(text[pos + 2])))) {
      while (pos < text.size() && !IsSpace(text[pos]) && text[pos] != '>') ++pos;
      // The attributes are read just to find the tag's real end: a '>' or a "<meta charset=...>"
      // inside a quoted value must not be taken for markup.
      AttributeReader attributes(text, pos);
      while (attributes.Next()) {
      }
      ++pos;
    } else if (text.compare(pos, 2, "<!") == 0 || text.compare(pos, 2, "</") == 0 ||
               text.compare(pos, 2, "<?") == 0) {
      // An XML declaration is stepped over here as well, so a <meta> tag behind it is found first
      // and wins over it.
      const std::size_t close = text.find('>', pos + 2);
      if (close == std::string_view::npos) return std::nullopt;
      pos = close + 1;
    } else {
      ++pos;
    }
  }
  return std::nullopt;
}

// <?xml version="1.0" encoding="..."?> at the very start.
std::optional<PageEncoding> XmlDeclaration(std::string_view text) {
  if (text.compare(0, 5, "<?xml") != 0) return std::nullopt;
  // Confines the search to the declaration, so that the word "encoding" further on in the page is
  // not picked up.
  const std::size_t close = text.find("?>");
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view declaration = text.substr(0, close);
  std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return std::nullopt;
  at += 8;
  while (at < declaration.size() && IsSpace(declaration[at])) ++at;
  if (at >= declaration.size() || declaration[at] != '=') return std::nullopt;
  ++at;
  while (at < declaration.size() && IsSpace(declaration[at])) ++at;
  if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
    return std::nullopt;
  const std::size_t end = declaration.find(declaration[at], at + 1);
  if (end == std::string_view::npos) return std::nullopt;
  return Declared(declaration.substr(at + 1, end - at - 1), "XML declaration");
}

// @charset "..."; at the very start of a style sheet.
std::optional<PageEncoding> CssCharset(std::string_view text) {
  constexpr std::string_view kStart = "@charset \"";
  // The match is byte for byte: one blank, a double quote, lower case. The label has to be closed
  // by a quote with a semicolon right after it.
  if (text.compare(0, kStart.size(), kStart) != 0) return std::nullopt;
  const std::size_t end = text.find("\";", kStart.size());
  if (end == std::string_view::npos) return std::nullopt;
  return Declared(text.substr(kStart.size(), end - kStart.size()), "@charset");
}

std::optional<PageEncoding> ByteOrderMark(std::string_view text) {
  if (text.compare(0, 3, "\xef\xbb\xbf") == 0) return Named("UTF-8", "byte order mark");
  return std::nullopt;
}

// The encoding that a page's first bytes declare, by what comes first.
std::optional<PageEncoding> DeclaredIn(std::string_view head) {
  // A reader that finds no label, or one the table does not know, returns nothing and the next one
  // is tried.
  if (auto e = ByteOrderMark(head)) return e;
  if (auto e = PrescanForMeta(head)) return e;
  if (auto e = XmlDeclaration(head)) return e;
  return CssCharset(head);
}

}  // namespace

bool HasShiftStates(const PageEncoding& encoding) {
  for (const char* name : {"ISO-2022-JP", "ISO-2022-KR", "ISO-2022-CN", "HZ-GB-2312"})
    if (encoding.name == name) return true;
  return false;
}

PageEncoding EncodingOfLabel(std::string_view label) {
  while (!label.empty() && IsSpace(label.front())) label.remove_prefix(1);
  while (!label.empty() && IsSpace(label.back())) label.remove_suffix(1);
  const std::string lower = LowerCase(label);
  if (lower.empty()) return {};
  for (const Encoding& e : kEncodings) {
    const std::string_view labels = e.labels;
    for (std::size_t at = 0; at < labels.size();) {
      std::size_t end = labels.find(' ', at);
      if (end == std::string_view::npos) end = labels.size();
      // Compares whole labels, so "utf" does not match "utf-8"; " Latin1 " becomes "latin1" and
      // finds windows-1252.
      if (labels.substr(at, end - at) == lower) return {e.name, e.iconv, "label"};
      at = end + 1;
    }
  }
  return {};
}

void EncodingSniffer::Feed(std::string_view bytes) {
  if (head_.size() < kPrescanBytes) {
    head_.append(bytes.substr(0, kPrescanBytes - head_.size()));
    // Runs once, at the call that fills the head; a page that ends sooner is left to Result.
    if (head_.size() == kPrescanBytes) declared_ = DeclaredIn(head_);
  }
  // Must come after the head is filled: a page already known not to be UTF-8 can still declare its
  // encoding in the bytes to come.
  if (!utf8_ || declared_) return;
  if (!utf8_cut_.empty()) {
    // The character the last bytes fed began, with the few that end it.
    const std::size_t had = utf8_cut_.size();
    // No UTF-8 character is longer than 4 bytes, so this is enough to end it. With E2 82 kept and
    // AC 41 fed, the character is E2 82 AC.
    utf8_cut_.append(bytes.substr(0, 4 - had));
    const Utf8Char c = Utf8CharAt(utf8_cut_, 0);
    if (c.truncated) return;  // all of `bytes` went into it
    utf8_cut_.clear();
    if (c.length == 0) {
      utf8_ = false;
      return;
    }
    // Drops just the bytes that ended the character, here one (3 - 2); the 41 that was copied
    // along with it is checked again below.
    bytes.remove_prefix(c.length - had);
  }
  for (std::size_t at = 0; (at = AsciiEnd(bytes, at)) < bytes.size();) {
    const Utf8Char c = Utf8CharAt(bytes, at);
    if (c.truncated) {
      utf8_cut_.assign(bytes.substr(at));
      return;
    }
    if (c.length == 0) {
      utf8_ = false;
      return;
    }
    at += c.length;
  }
}

// Nothing is settled before the prescan has its bytes: a declaration in
// them says the encoding, even of bytes that are not UTF-8. Nor while the
// last bytes fed cut a character short: the next ones may end it.
bool EncodingSniffer::settled() const {
  if (head_.size() < kPrescanBytes) return false;
  // An undeclared page that is valid so far stays unsettled, because one later byte can still make
  // it windows-1252.
  return declared_ || !utf8_;
}

PageEncoding EncodingSniffer::Result() const {
  if (declared_) return *declared_;
  // A page shorter than the prescan never filled the head, so its declarations are looked for now.
  if (head_.size() < kPrescanBytes)
    if (auto e = DeclaredIn(head_)) return *e;
  // A character still cut at the end of the page makes it invalid UTF-8. An empty page counts as
  // valid.
  if (utf8_ && utf8_cut_.empty()) return Named("UTF-8", "valid UTF-8");
  return Named("windows-1252", "not UTF-8");
}

std::string WideTextKind(std::string_view head) {
  head = head.substr(0, kWideTextProbe);
  // Tested before UTF-16, whose mark FF FE also begins this one. The lengths are given because the
  // marks contain NULs, at which a plain literal would end.
  if (head.compare(0, 4, std::string_view("\xff\xfe\0\0", 4)) == 0 ||
      head.compare(0, 4, std::string_view("\0\0\xfe\xff", 4)) == 0)
    return "UTF-32";
  if (head.compare(0, 2, "\xff\xfe") == 0 || head.compare(0, 2, "\xfe\xff") == 0) return "UTF-16";
  // A single byte "A" would clear position 0 alone and leave 1 and 3 set, which reads as UTF-16
  // below.
  if (head.size() < 2) return "";
  // Which of the positions modulo 4 hold a NUL everywhere.
  bool nul[4] = {true, true, true, true};
  // Ordinary text clears all four within its first few bytes.
  for (std::size_t i = 0; i < head.size() && (nul[0] || nul[1] || nul[2] || nul[3]); ++i)
    if (head[i] != '\0') nul[i % 4] = false;
  // Bytes that are all NUL are no text at all, and stay bytes.
  if (nul[0] && nul[1] && nul[2] && nul[3]) return "";
  // In two bytes, "A" and a NUL, positions 2 and 3 are set only because nothing was there to clear
  // them; the size test leaves such a page to the UTF-16 case.
  if (head.size() >= 4 && ((nul[1] && nul[2] && nul[3]) || (nul[0] && nul[1] && nul[2])))
    return "UTF-32";
  // "A" NUL "B" NUL leaves positions 1 and 3 set, the little-endian order; big-endian text leaves
  // 0 and 2.
  if ((nul[0] && nul[2]) || (nul[1] && nul[3])) return "UTF-16";
  return "";
}

}  // namespace quillane
