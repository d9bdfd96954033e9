/*
 * Finds a character's names by binary search on the character alone, so the table must stay sorted
 * by it; the probe's empty name is never compared.
 */
#include <algorithm>

#include "engine/forms/named_references.h"

namespace quillane {

std::span<const NamedReference> NamesOf(char32_t character) {
  const std::span<const NamedReference> all(kNamedReferences, kNamedReferenceCount);
  const auto [first, last] = std::equal_range(
      all.begin(), all.end(), NamedReference{character, ""},
      [](const NamedReference& a, const NamedReference& b) { return a.character < b.character; });
  return {first, last};
}

}  // namespace quillane
