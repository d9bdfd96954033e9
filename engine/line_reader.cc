#include "engine/line_reader.h"

#include <algorithm>
#include <cstring>

namespace quillane {

LineReader::LineReader(FileHandle file, std::size_t block_size)
    : file_(std::move(file)),
      block_size_(std::min(block_size, kIoBufferSize)) {}

// The bytes are the reader's one block, and the end of the file follows.
LineReader::LineReader(std::string_view bytes)
    : block_size_(0),
      pos_(bytes.data()),
      end_(bytes.data() + bytes.size()),
      eof_(true),
      bytes_read_(bytes.size()) {}

LineReader::LineReader(ByteSource& source) : source_(&source), block_size_(0) {}

LineReader OpenForReading(const std::string& path) {
  return LineReader(OpenRegularForReading(path));
}

// Reads the next block once the current one is used up. Returns false at the
// end of the file.
bool LineReader::Fill() {
  while (pos_ == end_ && !eof_) {
    std::size_t n;
    if (source_ != nullptr) {
      const std::string_view bytes = source_->Next();
      pos_ = bytes.data();
      n = bytes.size();
    } else {
      n = file_.ReadSome(buffer_.data(), block_size_);
      pos_ = buffer_.data();
    }
    end_ = pos_ + n;
    eof_ = n == 0;
    bytes_read_ += n;
    if (tap_ != nullptr && n > 0) tap_->Tap({pos_, n});
    if (skip_lf_ && pos_ != end_) {
      skip_lf_ = false;
      if (*pos_ == '\n')
        ++pos_;
      else
        ++other_line_ends_;
    }
  }
  if (skip_lf_ && eof_) {
    skip_lf_ = false;
    ++other_line_ends_;  // a CR at the very end of the file
  }
  return pos_ != end_;
}

bool LineReader::AtEnd() { return !Fill(); }

LinePiece LineReader::ReadPiece() {
  if (!Fill()) {
    ++other_line_ends_;  // the last line has no line end
    return {{}, true, false, true};
  }
  const char* start = pos_;
  const auto* cr = static_cast<const char*>(std::memchr(start, '\r', end_ - start));
  if (cr == nullptr) {
    pos_ = end_;
    return {{start, static_cast<std::size_t>(end_ - start)}, false, false, true, end_};
  }
  LinePiece piece{{start, static_cast<std::size_t>(cr - start)}, true, false, false, end_};
  pos_ = cr + 1;
  if (pos_ == end_) {
    skip_lf_ = true;
  } else if (*pos_ == '\n') {
    ++pos_;
    piece.crlf_follows = true;
  } else {
    ++other_line_ends_;
  }
  piece.last_in_block = pos_ == end_;
  return piece;
}

std::string LineReader::ReadLine() {
  std::string line;
  for (;;) {
    const LinePiece piece = ReadPiece();
    line.append(piece.bytes);
    if (piece.ends_line) return line;
  }
}

void LineReader::Close() { file_.Close(); }

}  // namespace quillane
