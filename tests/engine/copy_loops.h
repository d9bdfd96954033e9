// Two ways to copy a file line by line, replacing the first occurrence in
// each line: the whole-line loop over ReadLine, a reference replacement and
// WriteLine, and the streaming pass the batch uses. Each returns the copy's
// bytes. And the streaming pass with block edges everywhere.
#pragma once

#include <string>
#include <string_view>

#include "engine/forms/matcher.h"
#include "engine/sys/io_buffer.h"
#include "engine/sys/posix_file.h"

namespace quillane::testing {

// The line with its first occurrence of `find` replaced by `notice`, found
// by trying every place in turn: what the batch's matcher must agree with.
std::string ReferenceReplaceFirst(const std::string& line, const std::string& find,
                                  const std::string& notice);

std::string CopyLineByLine(const std::string& from, const std::string& to, std::string_view find,
                           std::string_view notice);
// `block_size`: how many bytes each read of `from` takes.
std::string CopyStreaming(const std::string& from, const std::string& to, std::string_view find,
                          std::string_view notice, std::size_t block_size = kIoBufferSize);

// The streaming pass over `page` in memory, read `size` bytes at a time so
// that block edges fall everywhere; lines keep their ends.
std::string PassInPieces(std::string_view page, const Matcher& matcher, std::size_t size);

}  // namespace quillane::testing
