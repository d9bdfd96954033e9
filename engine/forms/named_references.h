// HTML's named character references (&copy; for the copyright sign), for
// the characters beyond ASCII that have one or more names. The table is generated from
// the HTML standard's list (see named_references.cc).
#pragma once

#include <cstddef>
#include <span>

namespace quillane {

struct NamedReference {
  char32_t character;
  const char* name;  // without the & and the semicolon
  // HTML reads it also without its semicolon (&copy 2002), as older pages
  // write it: one of the standard's legacy names.
  bool bare = false;
};

// Sorted by character; a character's names with the one to write first.
extern const NamedReference kNamedReferences[];
extern const std::size_t kNamedReferenceCount;

// Every name HTML reads (for any text), sorted by its bytes: with its ';'
// where it takes one, the legacy names also without.
extern const char* const kReferenceNames[];
extern const std::size_t kReferenceNameCount;

// The names of `character`, the one to write first; empty when it has none.
std::span<const NamedReference> NamesOf(char32_t character);

}  // namespace quillane
