// Reading a file as lines of bytes.
//
// A CR (0x0D) ends a line, and a LF directly after it is consumed with it.
// Every other byte, LF, NUL and 0x1A included, is an ordinary byte of a line.
// The last line may end at the end of the file instead; an empty file has no
// lines. Nothing is decoded: a line is the bytes between its ends. With
// LineEnds::kKeep a LF alone ends a line too (see line_ends.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/sys/io_buffer.h"
#include "engine/sys/posix_file.h"
#include "engine/text/byte_source.h"
#include "engine/text/byte_tap.h"
#include "engine/text/line_ends.h"

namespace quillane {

// The next bytes of the current line: up to its end or the end of the
// reader's block, whichever comes first (from ReadLinesBefore, whole lines
// in one piece). Valid until the next call.
struct LinePiece {
  std::string_view bytes;
  // The line ended here (at its line end, or at the end of the file).
  bool ends_line = false;
  // The line end that a copy writes after the line: CR LF, or with
  // LineEnds::kKeep the line's own end ("" for a last line without one).
  std::string_view end;
  // That line end follows `bytes` in the same block, so the line's bytes
  // with it lie in memory as one run.
  bool end_follows = false;
  // The block is used up: the next call reads another one.
  bool last_in_block = false;
  // The end of the bytes in the block; `bytes` and what follows up to here
  // stay valid until the block is used up.
  const char* block_end = nullptr;
  // Whole lines within `bytes` end in a lone CR, which a copy writes as
  // CR LF (LineWriter::WriteLoneCrsAsCrLf); only ReadLinesBefore, without
  // LineEnds::kKeep, hands out such pieces.
  bool lone_crs_within = false;
};

// A file's first block, read for a look at it before its reader is made
// (asking `asked` bytes, getting `size`; none asked, none read), for the
// reader to begin with instead of reading it again.
struct FirstBlock {
  IoBuffer block;
  std::size_t size = 0;
  std::size_t asked = 0;
  bool ended = false;  // it is the whole file
  std::string_view bytes() { return {block.data(), size}; }
};
FirstBlock ReadFirstBlock(const FileHandle& file);

class LineReader {
 public:
  // Reads `file` from its start, by offset (its position is left alone).
  // `block_size`, at most kIoBufferSize: how much one read asks for; tests
  // use tiny blocks to put block edges everywhere.
  explicit LineReader(FileHandle file, std::size_t block_size = kIoBufferSize,
                      LineEnds ends = LineEnds::kCrLf);
  LineReader(FileHandle file, LineEnds ends) : LineReader(std::move(file), kIoBufferSize, ends) {}
  // Reads `file`, whose first block `first` holds, from there on.
  LineReader(FileHandle file, LineEnds ends, FirstBlock first);
  // Reads the lines of bytes in memory, which must outlive the reader.
  explicit LineReader(std::string_view bytes, LineEnds ends = LineEnds::kCrLf);
  // Reads the bytes `source` hands out, which must outlive the reader.
  explicit LineReader(ByteSource& source, LineEnds ends = LineEnds::kCrLf);

  // True when no byte is left to read. Consumes nothing.
  bool AtEnd() { return !Fill(); }
  // The next line, whole, without its line end.
  std::string ReadLine();
  // The next piece of the current line; valid until the next call. Lets a
  // caller stream a line of any length through a fixed buffer.
  LinePiece ReadPiece();
  // From the start of a line: the whole lines that end before `limit` (a
  // place in the rest of the block), as one piece that ends a line, so that
  // a copy can write them out at once. A piece that ends no line (and reads
  // nothing) when there are none. The LF of a CR LF may be at `limit`;
  // with LineEnds::kKeep, a line ending in a CR whose next byte is at
  // `limit` or not in the block yet is left out.
  LinePiece ReadLinesBefore(const char* limit);
  // What the current block holds from where reading stands.
  std::string_view rest_of_block() const { return {pos_, static_cast<std::size_t>(end_ - pos_)}; }
  void Close();

  // How many lines read so far end otherwise than in CR LF (a lone CR, or
  // the end of the file): the lines whose end a copy changes. Always 0 with
  // LineEnds::kKeep, where a copy changes no line end.
  std::uint64_t other_line_ends() const { return other_line_ends_; }
  std::uint64_t bytes_read() const { return bytes_read_; }
  // Shows every block read from the file to `tap` as well.
  void set_tap(ByteTap* tap) { tap_ = tap; }

 private:
  // Reads the next block once the current one is used up. Returns false at
  // the end of the file.
  bool Fill() { return pos_ != end_ || Refill(); }
  bool Refill();
  // The next block of the file; empty at its end.
  std::string_view ReadBlock();
  // Reads past `cr`, which ends the piece's line, and a LF right after it.
  void PassCr(const char* cr, LinePiece& piece);
  LinePiece ReadPieceKeepingEnds();
  LinePiece ReadLinesBeforeKeepingEnds(const char* limit);
  // The first CR or LF at or after `from` in the block, or its end.
  const char* NextLineEnd(const char* from) { return std::min(NextCr(from), NextLf(from)); }
  // The first CR (LF) at or after `from` in the block, or its end.
  const char* NextCr(const char* from) { return NextOf(next_cr_, from, '\r'); }
  const char* NextLf(const char* from) { return NextOf(next_lf_, from, '\n'); }
  const char* NextOf(const char*& cached, const char* from, char byte);

  FileHandle file_;
  ByteSource* source_ = nullptr;
  std::size_t block_size_;
  LineEnds ends_;
  IoBuffer buffer_;
  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  bool eof_ = false;
  // A short read reached the size the file was known to have: the end,
  // without another read to find nothing.
  bool file_ended_ = false;
  // The first block is in the buffer already, of this size.
  bool first_given_ = false;
  std::size_t first_size_ = 0, first_asked_ = 0;
  // The line ended at the last byte of a block, so a LF may open the next.
  bool skip_lf_ = false;
  // kKeep: the line stopped at a CR that was the block's last byte; whether
  // a LF follows is seen in the next block.
  bool cr_pending_ = false;
  // The next CR and LF found in the block (the block's end for none), so
  // that a page without them is searched once a block.
  const char* next_cr_ = nullptr;
  const char* next_lf_ = nullptr;
  std::uint64_t other_line_ends_ = 0;
  std::uint64_t bytes_read_ = 0;
  ByteTap* tap_ = nullptr;
};

LineReader OpenForReading(const std::string& path);
inline bool AtEnd(LineReader& reader) { return reader.AtEnd(); }
inline std::string ReadLine(LineReader& reader) { return reader.ReadLine(); }
inline void Close(LineReader& reader) { reader.Close(); }

}  // namespace quillane
