#include "tests/engine/copy_loops.h"

#include "engine/forms/line_pass.h"
#include "engine/forms/replace_first.h"
#include "engine/text/line_reader.h"
#include "engine/text/line_writer.h"
#include "tests/support.h"

namespace quillane::testing {

std::string CopyLineByLine(const std::string& from, const std::string& to, std::string_view find,
                           std::string_view notice) {
  LineReader reader = OpenForReading(from);
  LineWriter writer = CreateForWriting(to);
  while (!AtEnd(reader)) WriteLine(writer, ReplaceFirst(ReadLine(reader), find, notice));
  Close(reader);
  Close(writer);
  return ReadFile(to);
}

std::string CopyStreaming(const std::string& from, const std::string& to, std::string_view find,
                          std::string_view notice, std::size_t block_size) {
  LineReader reader(OpenRegularForReading(from), block_size);
  LineWriter writer = CreateForWriting(to);
  CopyReplacingFirst(reader, writer, find, notice);
  Close(reader);
  Close(writer);
  return ReadFile(to);
}

}  // namespace quillane::testing
