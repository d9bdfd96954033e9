// Reading a file as lines of bytes.
//
// A CR (0x0D) ends a line, and a LF directly after it is consumed with it.
// Every other byte, LF, NUL and 0x1A included, is an ordinary byte of a line.
// The last line may end at the end of the file instead; an empty file has no
// lines. Nothing is decoded: a line is the bytes between its ends.
#pragma once

#include <string>
#include <string_view>

#include "engine/io_buffer.h"
#include "engine/posix_file.h"

namespace quillane {

// The next bytes of the current line: up to its end or the end of the
// reader's buffer, whichever comes first. `ends_line` says the line ended.
struct LinePiece {
  std::string_view bytes;
  bool ends_line;
};

class LineReader {
 public:
  // `block_size`, at most kIoBufferSize: how much one read asks for; tests
  // use tiny blocks to put block edges everywhere.
  explicit LineReader(FileHandle file, std::size_t block_size = kIoBufferSize);

  // True when no byte is left to read. Consumes nothing.
  bool AtEnd();
  // The next line, whole, without its line end.
  std::string ReadLine();
  // The next piece of the current line; valid until the next call. Lets a
  // caller stream a line of any length through a fixed buffer.
  LinePiece ReadPiece();
  void Close();

 private:
  bool Fill();

  FileHandle file_;
  std::size_t block_size_;
  IoBuffer buffer_;
  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  bool eof_ = false;
  // The line ended at the last byte of a block, so a LF may open the next.
  bool skip_lf_ = false;
};

LineReader OpenForReading(const std::string& path);
inline bool AtEnd(LineReader& reader) { return reader.AtEnd(); }
inline std::string ReadLine(LineReader& reader) { return reader.ReadLine(); }
inline void Close(LineReader& reader) { reader.Close(); }

}  // namespace quillane
