// Writing a file as lines of bytes: each line exactly as given, then the
// line end it is given (WriteLine's is CR LF).
//
// Output is buffered in large blocks; once a file proves large, its blocks
// are written behind, on a thread of their own. Close writes out the rest
// and closes the file, flushing it to the disk first only when asked: a
// rewrite closes without, and flushes its files in its own steps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/sys/io_buffer.h"
#include "engine/sys/posix_file.h"
#include "engine/text/byte_tap.h"
#include "engine/text/write_behind.h"
#include "engine/text/writeback_pacer.h"

namespace quillane {

class LineWriter {
 public:
  // Writes `file` from its start, by offset (its position is left alone).
  // `cut_on_close`: the file had contents, which are written over and cut
  // to the new length when writing stops. A writer that stops by a failure
  // cuts the file to what reached it, if anything did; a file that nothing
  // reached keeps its contents.
  LineWriter(FileHandle file, bool cut_on_close);
  // Appends the lines to `sink` instead of a file.
  explicit LineWriter(std::string& sink);
  // Shows the lines to `tap` alone, writing them nowhere.
  explicit LineWriter(ByteTap& tap);
  LineWriter(LineWriter&&) noexcept = default;
  ~LineWriter();

  void Write(std::string_view bytes);
  // Writes `bytes` with each CR in them that no LF follows (one that ends
  // them included) written as CR LF: lines ended as read, written with the
  // ends of the default line model.
  void WriteLoneCrsAsCrLf(std::string_view bytes);
  void WriteLineEnd() { Write("\r\n"); }
  void WriteLine(std::string_view line);
  // Writes out the rest, cuts the file when it had contents, and closes it;
  // with `flush`, first flushes it to the disk.
  void Close(bool flush = true);

  // Whether any byte has reached the file. (Writing behind starts only once
  // some have.)
  bool reached_file() const { return written_ > 0; }
  std::uint64_t bytes_written() const { return written_ + used_; }
  // Shows every byte written to `tap` as well.
  void set_tap(ByteTap* tap) { tap_ = tap; }

 private:
  void WriteOut(const char* data, std::size_t size);
  void Flush();
  void StartWritingBehind();
  // Ends writing behind, dropping what is not written yet; written_ then
  // counts what reached the file.
  void StopWritingBehind() noexcept;

  FileHandle file_;
  IoBuffer buffer_;
  char* block_ = nullptr;  // being filled: buffer_, or the block to write behind
  std::size_t used_ = 0;
  // The bytes that reached the file, or (writing behind) were handed over.
  std::uint64_t written_ = 0;
  WritebackPacer pacer_;
  std::unique_ptr<WriteBehind> behind_;
  std::uint64_t behind_from_ = 0;  // where writing behind began
  bool behind_refused_ = false;    // no thread could be started
  bool cut_on_close_;
  std::string* sink_ = nullptr;
  ByteTap* tap_ = nullptr;
};

// Opens `path` for writing, creating it when missing; what it held before is
// replaced by what is written. Writing over the old contents and cutting the
// rest is far cheaper than emptying the file first, and ends the same way.
LineWriter CreateForWriting(const std::string& path);
inline void WriteLine(LineWriter& writer, std::string_view line) { writer.WriteLine(line); }
inline void Close(LineWriter& writer) { writer.Close(); }

}  // namespace quillane
