#include "engine/forms/reference_length.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/forms/named_references.h"

namespace quillane {
namespace {

bool IsAlphanumeric(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsName(std::string_view name) {
  const char* const* first = kReferenceNames;
  const char* const* last = kReferenceNames + kReferenceNameCount;
  const char* const* found =
      std::lower_bound(first, last, name, [](const char* a, std::string_view b) { return a < b; });
  return found != last && *found == name;
}

// The longest of HTML's names, in bytes (without '&', with ';').
constexpr std::size_t kLongestName = 33;

// The length of the name that `text` ("&" and what follows) begins with,
// without '&'; 0 for none. A name with ';' is the whole run of
// alphanumerics before it; without, one of the legacy names, the longest
// first.
std::size_t NameLength(std::string_view text, bool& cut) {
  if (text.size() > 1 && text[1] >= '0' && text[1] <= '9') return 0;  // every name begins with a letter
  std::size_t run = 1;
  while (run < text.size() && run <= kLongestName && IsAlphanumeric(text[run])) ++run;
  if (run == text.size()) cut = true;
  if (run > 1 && run < text.size() && text[run] == ';' && IsName(text.substr(1, run)))
    return run;
  for (std::size_t length = std::min(run - 1, kLongestName); length > 0; --length)
    if (IsName(text.substr(1, length))) return length;
  return 0;
}

}  // namespace

std::size_t ReferenceLength(std::string_view text, std::size_t at, bool& cut) {
  if (text[at] != '&') return 1;
  const std::string_view rest = text.substr(at, kLongestReference + 1);
  bool more = false;
  std::size_t length = 0;
  if (rest.size() >= 2 && rest[1] == '#') {
    const NumericReference ref = ReadNumericReference(rest);
    more = ref.cut;
    length = ref.length;
  } else if (rest.size() == 1) {
    more = true;
  } else {
    length = NameLength(rest, more);
    if (length != 0) ++length;
  }
  // Only the text after it can tell how long it is, or whether it is one.
  if (more && at + rest.size() == text.size()) {
    cut = true;
    return rest.size();
  }
  return std::max<std::size_t>(length, 1);
}

std::size_t LengthPast(std::string_view text, std::size_t amp, std::size_t at, bool& cut) {
  for (std::size_t i = amp + 1; i < at && i < text.size(); ++i)
    if (!IsAlphanumeric(text[i]) && text[i] != '#') return 0;
  const std::size_t length = ReferenceLength(text, amp, cut);
  return amp + length > at || cut ? length : 0;
}

bool JoinsReferenceBefore(std::string_view before, std::string_view after) {
  if (after.empty()) return false;
  const std::size_t from = before.size() - std::min(before.size(), kLongestReference);
  const std::size_t last = before.substr(from).rfind('&');
  if (last == std::string_view::npos) return false;
  const std::size_t amp = from + last;
  const std::string_view tail = before.substr(amp);
  // One that ends before `before` does is closed.
  bool tail_cut = false;
  if (LengthPast(before, amp, before.size(), tail_cut) == 0) return false;
  std::string joined(tail);
  joined.append(after.substr(0, kLongestReference));
  bool cut = false;
  if (ReferenceLength(joined, 0, cut) > tail.size()) return true;
  // A legacy name that ends `before` stands in an attribute's value only
  // where what follows ends it.
  const bool bare_name = tail.size() > 1 && tail[1] != '#' && tail.back() != ';' &&
                         ReferenceLength(before, amp, tail_cut) == tail.size();
  return bare_name && (after[0] == '=' || IsAlphanumeric(after[0]));
}

}  // namespace quillane
