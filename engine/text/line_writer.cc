#include "engine/sys/io_buffer.h"
#include "engine/text/line_writer.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace quillane {

LineWriter::LineWriter(FileHandle file, bool cut_on_close)
    : file_(std::move(file)),
      block_(buffer_.data()),
      cut_on_close_(cut_on_close) {}

LineWriter::LineWriter(std::string& sink) : cut_on_close_(false), sink_(&sink) {}

LineWriter::LineWriter(ByteTap& tap) : cut_on_close_(false), tap_(&tap) {}

LineWriter::~LineWriter() {
  StopWritingBehind();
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
    if (bytes.size() >= kIoBufferSize && behind_ == nullptr) return WriteOut(bytes.data(), bytes.size());
  }
  // Written behind, the bytes go through the blocks, however many.
  for (;;) {
    const std::size_t n = std::min(bytes.size(), kIoBufferSize - used_);
    std::memcpy(block_ + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
    if (bytes.empty()) return;
    Flush();
  }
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
  if (written_ >= kWrittenBehindFrom && !behind_refused_) StartWritingBehind();
}

void LineWriter::StartWritingBehind() {
  try {
    behind_ = std::make_unique<WriteBehind>(file_.Borrow(), written_, pacer_);
  } catch (const std::system_error&) {
    behind_refused_ = true;  // written here instead
    return;
  }
  behind_from_ = written_;
  block_ = behind_->Block();
}

// The block goes out, and the next one is made ready.
void LineWriter::Flush() {
  if (used_ == 0) return;
  if (behind_ == nullptr) {
    WriteOut(block_, used_);
  } else {
    behind_->Hand(used_);
    written_ += used_;
    block_ = behind_->Block();
  }
  used_ = 0;
}

void LineWriter::StopWritingBehind() noexcept {
  if (behind_ == nullptr) return;
  behind_->Stop();
  written_ = behind_from_ + behind_->written();
  behind_.reset();
}

void LineWriter::Close(bool flush) {
  if (!file_.is_open()) return;
  Flush();
  if (behind_ != nullptr) {
    behind_->Finish();
    StopWritingBehind();
  }
  if (cut_on_close_) file_.Truncate(written_);
  if (flush) file_.Sync();
  file_.Close();
}

}  // namespace quillane
