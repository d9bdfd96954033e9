#include "engine/sys/io_buffer.h"
#include "engine/text/line_writer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace quillane {

namespace {

// The bytes of the eight at `bytes` that are CRs, each as its high bit in
// an order where the first comes lowest. Only the lowest is sure to be
// right (a borrow runs upwards), and only it is used.
std::uint64_t CrsIn(const char* bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  const std::uint64_t x = word ^ (kOnes * '\r');
  return (x - kOnes) & ~x & kHighs;
}

// Copies [from, end) to `to`, a LF after each CR that no LF follows in
// [from, all_end) (one at all_end - 1 included); `to` has room for twice
// the bytes. Returns where the copy ends. Eight bytes at a time while
// eight more and the byte after them are there (`last`, the one bound
// the loop tests): each word is stored whole, and the copy goes on after
// its first CR, if any.
char* CopyLoneCrsAsCrLf(const char* from, const char* end, const char* all_end, char* to) {
  if (const std::ptrdiff_t words = std::min(end - from - 8, all_end - from - 9); words >= 0) {
    for (const char* const last = from + words; from <= last;) {
      std::memcpy(to, from, 8);
      const std::uint64_t crs = CrsIn(from);
      if (crs == 0) {
        from += 8;
        to += 8;
        continue;
      }
      const int taken = std::countr_zero(crs) / 8 + 1;
      from += taken;
      to += taken;
      if (*from != '\n') *to++ = '\n';
    }
  }
  for (; from != end; ++from) {
    *to++ = *from;
    if (*from == '\r' && (from + 1 == all_end || from[1] != '\n')) *to++ = '\n';
  }
  return to;
}

}  // namespace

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

// Into the block when writing a file, through the other buffer otherwise; a
// part of the bytes at a time, as much as the room left takes expanded.
void LineWriter::WriteLoneCrsAsCrLf(std::string_view bytes) {
  const char* from = bytes.data();
  const char* const all_end = from + bytes.size();
  const bool to_block = sink_ == nullptr && file_.is_open();
  while (from != all_end) {
    const std::size_t left = static_cast<std::size_t>(all_end - from);
    if (to_block && kIoBufferSize - used_ < std::min(2 * left, kIoBufferSize / 2)) Flush();
    char* const to = to_block ? block_ + used_ : buffer_.data();
    const std::size_t room = to_block ? kIoBufferSize - used_ : kIoBufferSize;
    const char* const end = from + std::min(left, room / 2);
    const std::string_view made(to, static_cast<std::size_t>(CopyLoneCrsAsCrLf(from, end, all_end, to) - to));
    from = end;
    if (!to_block) {
      Write(made);
      continue;
    }
    if (tap_ != nullptr) tap_->Tap(made);
    used_ += made.size();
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
