/*
 * Copies printable characters of the current locale, with backslashes doubled, and turns other
 * bytes into C escapes one at a time.
 */
#include "quote.h"

#include <cwchar>
#include <cwctype>

namespace quillane {
namespace {

void AppendEscape(std::string& out, unsigned char byte) {
  // Pairs of a control byte and the letter that names it, hence the step of two.
  static constexpr char kNamed[] = "\aa\bb\tt\nn\vv\ff\rr";
  for (const char* p = kNamed; *p != '\0'; p += 2) {
    if (static_cast<unsigned char>(*p) == byte) {
      out += '\\';
      out += p[1];
      return;
    }
  }
  out += '\\';
  // Three octal digits: byte 27 gives 0, 3 and 3, so \033.
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

}  // namespace

std::string QuoteBytes(std::string_view bytes) {
  std::string out;
  std::mbstate_t state{};
  for (std::size_t i = 0; i < bytes.size();) {
    wchar_t wide = 0;
    const std::size_t n = std::mbrtowc(&wide, bytes.data() + i, bytes.size() - i, &state);
    // The error results of mbrtowc are huge size_t values, so the size test catches them too.
    if (n == 0 || n > bytes.size() - i || !std::iswprint(static_cast<wint_t>(wide))) {
      // NUL, an invalid or cut sequence, or a control character: one byte.
      state = {};
      AppendEscape(out, static_cast<unsigned char>(bytes[i]));
      ++i;
      continue;
    }
    if (wide == L'\\') out += '\\';
    out.append(bytes.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace quillane
