#include "engine/text/show_bytes.h"

#include <cstdio>
#include <cwchar>
#include <cwctype>

#include "engine/text/utf8.h"

namespace quillane {
namespace {

void AppendCEscape(std::string& out, unsigned char byte) {
  static constexpr char kNamed[] = "\aa\bb\tt\nn\vv\ff\rr";
  for (const char* p = kNamed; *p != '\0'; p += 2) {
    if (static_cast<unsigned char>(*p) == byte) {
      out += '\\';
      out += p[1];
      return;
    }
  }
  out += '\\';
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

// Printable ASCII but the backslash: one character as it is in every
// locale the system knows (each is a superset of ASCII), so a run of them
// is copied without asking the locale byte by byte.
bool IsPlainAscii(char c) { return c >= 0x20 && c < 0x7f && c != '\\'; }

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x2028 || c == 0x2029; }

// How many bytes at `at` make one printable character, or 0.
std::size_t PrintableAt(std::string_view bytes, std::size_t at, ShowAs as, std::mbstate_t& state) {
  if (as == ShowAs::kTerminal) {
    wchar_t wide = 0;
    const std::size_t n = std::mbrtowc(&wide, bytes.data() + at, bytes.size() - at, &state);
    if (n == 0 || n > bytes.size() - at || !std::iswprint(static_cast<wint_t>(wide))) {
      state = {};
      return 0;
    }
    return n;
  }
  const Utf8Char c = Utf8CharAt(bytes, at);
  if (c.length == 0 || IsControl(c.code)) return 0;
  return c.length;
}

// JSON: every code point may stand as it is but a quote, a backslash and
// the control characters below 0x20 (and DEL, for the terminal's sake).
void AppendJson(std::string& out, std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = Utf8CharAt(bytes, i).length;
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (byte == '"' || byte == '\\') {
      out += '\\';
    } else if (byte < 0x20 || byte == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
      ++i;
      continue;
    }
    out.append(bytes.substr(i, n));
    i += n;
  }
}

}  // namespace

std::string ShowBytes(std::string_view bytes, ShowAs as) {
  std::string out;
  out.reserve(bytes.size());
  if (as == ShowAs::kJson) {
    AppendJson(out, bytes);
    return out;
  }
  std::mbstate_t state{};
  for (std::size_t i = 0; i < bytes.size();) {
    if (IsPlainAscii(bytes[i]) && std::mbsinit(&state) != 0) {
      const std::size_t from = i;
      while (i < bytes.size() && IsPlainAscii(bytes[i])) ++i;
      out.append(bytes.substr(from, i - from));
      continue;
    }
    const std::size_t n = PrintableAt(bytes, i, as, state);
    if (n == 0) {
      AppendCEscape(out, static_cast<unsigned char>(bytes[i]));
      ++i;
      continue;
    }
    if (bytes[i] == '\\') out += '\\';
    out.append(bytes.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace quillane
