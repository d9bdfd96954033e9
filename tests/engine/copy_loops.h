// Two ways to copy a file line by line, replacing the first occurrence in
// each line: the whole-line loop over ReadLine, ReplaceFirst and WriteLine,
// and the streaming pass the batch uses. Each returns the copy's bytes.
#pragma once

#include <string>
#include <string_view>

#include "engine/sys/io_buffer.h"
#include "engine/sys/posix_file.h"

namespace quillane::testing {

std::string CopyLineByLine(const std::string& from, const std::string& to, std::string_view find,
                           std::string_view notice);
// `block_size`: how many bytes each read of `from` takes.
std::string CopyStreaming(const std::string& from, const std::string& to, std::string_view find,
                          std::string_view notice, std::size_t block_size = kIoBufferSize);

}  // namespace quillane::testing
