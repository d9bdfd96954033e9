// Finding a run of bytes in a text: memchr for the one of its bytes that
// is likeliest the rarest in a web page, then the whole run compared
// there. std::string_view::find stops at every byte that equals the run's
// first (at every blank, for " 2002 Acme").
#pragma once

#include <cstddef>
#include <string_view>

namespace quillane {

// Which byte of `bytes` to look for: an upper-case letter before a digit
// before a lower-case letter, a blank or a sign of HTML's markup.
std::size_t RarestByte(std::string_view bytes);

// Where `bytes` first occurs in `text` at or after `from`; npos when they
// do not. `rare`: RarestByte(bytes). Empty `bytes` occur at `from`.
std::size_t FindBytes(std::string_view text, std::string_view bytes, std::size_t rare,
                      std::size_t from = 0);

}  // namespace quillane
