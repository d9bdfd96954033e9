/*
 * Feeds the pieces into one xxHash state, which the object owns from constructor to destructor.
 */
#include "engine/text/content_hash.h"

#include <xxhash.h>

#include <new>

#include "engine/text/hex.h"

namespace quillane {
ContentHash::ContentHash() : state_(XXH3_createState()) {
  if (state_ == nullptr) throw std::bad_alloc();
  XXH3_128bits_reset(state_);
}

ContentHash::~ContentHash() { XXH3_freeState(state_); }

void ContentHash::Update(std::string_view bytes) {
  XXH3_128bits_update(state_, bytes.data(), bytes.size());
}

std::string ContentHash::Hex() const {
  XXH128_canonical_t canonical;
  // The canonical form has a fixed byte order, so the digits agree between machines; the digest
  // leaves the state fit for further updates.
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state_));
  return ToHex({reinterpret_cast<const char*>(canonical.digest), sizeof canonical.digest});
}

}  // namespace quillane
