/*
 * Gathers small writes in a buffer and hands them to the file in order, while written_ counts the
 * bytes handed over. Close has to be called for the last buffered bytes, as the destructor does
 * not flush.
 */
#include "engine/line_writer.h"

#include <cstring>

namespace quillane {

LineWriter::LineWriter(FileHandle file, bool cut_on_close)
    : file_(std::move(file)), cut_on_close_(cut_on_close) {}

// A writer dropped by a failure leaves exactly what reached the file.
LineWriter::~LineWriter() {
  if (file_.is_open() && cut_on_close_) file_.TruncateQuietly(written_);
}

LineWriter CreateForWriting(const std::string& path) {
  return LineWriter(OpenRegularForWriting(path), true);
}

void LineWriter::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (used_ + bytes.size() > kIoBufferSize) {
    // Comes before a large write as well, or those bytes would overtake the buffered ones.
    Flush();
    if (bytes.size() >= kIoBufferSize) {
      file_.WriteAll(bytes.data(), bytes.size());
      written_ += bytes.size();
      return;
    }
  }
  std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void LineWriter::WriteLine(std::string_view line) {
  Write(line);
  WriteLineEnd();
}

void LineWriter::Flush() {
  if (used_ == 0) return;
  file_.WriteAll(buffer_.data(), used_);
  written_ += used_;
  used_ = 0;
}

void LineWriter::Close() {
  Flush();
  // Needs the flush before it, since written_ leaves out buffered bytes.
  if (cut_on_close_) file_.Truncate(written_);
  file_.Sync();
  file_.Close();
}

}  // namespace quillane
