#include "engine/sys/io_buffer.h"
#include "engine/text/line_writer.h"

#include <cstring>

namespace quillane {

LineWriter::LineWriter(FileHandle file, bool cut_on_close)
    : file_(std::move(file)),
      cut_on_close_(cut_on_close) {}

LineWriter::LineWriter(std::string& sink) : cut_on_close_(false), sink_(&sink) {}

LineWriter::LineWriter(ByteTap& tap) : cut_on_close_(false), tap_(&tap) {}

LineWriter::~LineWriter() {
  if (file_.is_open() && cut_on_close_ && reached_file()) file_.TruncateQuietly(written_);
}

LineWriter CreateForWriting(const std::string& path) {
  return LineWriter(OpenRegularForWriting(path), true);
}

void LineWriter::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (tap_ != nullptr) tap_->Tap(bytes);
  if (sink_ != nullptr || !file_.is_open()) {
    if (sink_ != nullptr) sink_->append(bytes);
    written_ += bytes.size();
    return;
  }
  if (used_ + bytes.size() > kIoBufferSize) {
    Flush();
    if (bytes.size() >= kIoBufferSize) return WriteOut(bytes.data(), bytes.size());
  }
  std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void LineWriter::WriteLine(std::string_view line) {
  Write(line);
  WriteLineEnd();
}

// Counts every byte as soon as it reaches the file, so that a failure part
// way knows exactly what the file holds.
void LineWriter::WriteOut(const char* data, std::size_t size) {
  while (size > 0) {
    const std::size_t n = file_.WriteSomeAt(data, size, written_);
    written_ += n;
    data += n;
    size -= n;
  }
  pacer_.Written(file_, 0, written_);
}

void LineWriter::Flush() {
  if (used_ == 0) return;
  WriteOut(buffer_.data(), used_);
  used_ = 0;
}

void LineWriter::Close(bool flush) {
  if (!file_.is_open()) return;
  Flush();
  if (cut_on_close_) file_.Truncate(written_);
  if (flush) file_.Sync();
  file_.Close();
}

}  // namespace quillane
