/*
 * Searches by letting memchr jump between places where one chosen byte occurs and comparing the
 * whole run only there. RarestByte picks that byte's index once, and FindBytes can then use it for
 * many texts.
 */
#include "engine/text/find_bytes.h"

#include <cstring>
#include <string_view>

namespace quillane {
namespace {

// How often a byte is met in web pages, roughly: 0 seldom, 3 everywhere.
int Commonness(unsigned char byte) {
  if (byte >= 'A' && byte <= 'Z') return 1;
  if (byte >= '0' && byte <= '9') return 2;
  if (byte >= 'a' && byte <= 'z') return 3;
  constexpr std::string_view kBlanksAndMarkup = " \t\r\n<>/=\"'.-_:;#&";
  if (kBlanksAndMarkup.find(static_cast<char>(byte)) != std::string_view::npos) return 3;
  return 0;
}

}  // namespace

std::size_t RarestByte(std::string_view bytes) {
  std::size_t rare = 0;
  // A tie keeps the earlier byte. In " 2002 Acme" the "2" at 1 beats the blank, then the "A" at 6
  // beats the "2".
  for (std::size_t i = 1; i < bytes.size(); ++i)
    if (Commonness(static_cast<unsigned char>(bytes[i])) <
        Commonness(static_cast<unsigned char>(bytes[rare])))
      rare = i;
  return rare;
}

std::size_t FindBytes(std::string_view text, std::string_view bytes, std::size_t rare,
                      std::size_t from) {
  if (from > text.size() || text.size() - from < bytes.size()) return std::string_view::npos;
  if (bytes.empty()) return from;
  const std::size_t last = text.size() - bytes.size();  // the last place it may start
  for (std::size_t start = from; start <= last; ++start) {
    // Covers just the places the rare byte can take in a run that still fits: for 10 bytes of text
    // and a run of 3, 8 places from start 0.
    const void* hit = std::memchr(text.data() + start + rare, bytes[rare], last - start + 1);
    if (hit == nullptr) return std::string_view::npos;
    start = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) - rare;
    if (std::memcmp(text.data() + start, bytes.data(), bytes.size()) == 0) return start;
  }
  return std::string_view::npos;
}

}  // namespace quillane
