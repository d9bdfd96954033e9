#include "engine/text/line_reader.h"

#include <algorithm>
#include <cstring>

namespace quillane {

namespace {

constexpr std::string_view kCrLf = "\r\n";

// The first CR in [from, end) that no LF follows, or `end`. The bytes are
// looked at 64 at a time, in a loop the compiler makes vector compares of.
const char* FindLoneCr(const char* from, const char* end) {
  constexpr std::ptrdiff_t kChunk = 64;
  for (; end - from > kChunk; from += kChunk) {
    unsigned char lone = 0;
    for (std::ptrdiff_t i = 0; i < kChunk; ++i) lone |= (from[i] == '\r') & (from[i + 1] != '\n');
    if (lone != 0) break;
  }
  for (; from != end; ++from)
    if (*from == '\r' && (from + 1 == end || from[1] != '\n')) return from;
  return end;
}

}  // namespace

LineReader::LineReader(FileHandle file, std::size_t block_size, LineEnds ends)
    : file_(std::move(file)),
      block_size_(std::min(block_size, kIoBufferSize)),
      ends_(ends) {}

LineReader::LineReader(FileHandle file, LineEnds ends, FirstBlock first)
    : file_(std::move(file)),
      block_size_(kIoBufferSize),
      ends_(ends),
      buffer_(std::move(first.block)),
      first_given_(first.asked > 0),
      first_size_(first.size),
      first_asked_(first.asked) {}

// The bytes are the reader's one block, and the end of the file follows.
LineReader::LineReader(std::string_view bytes, LineEnds ends)
    : block_size_(0),
      ends_(ends),
      pos_(bytes.data()),
      end_(bytes.data() + bytes.size()),
      eof_(true),
      bytes_read_(bytes.size()) {}

LineReader::LineReader(ByteSource& source, LineEnds ends)
    : source_(&source), block_size_(0), ends_(ends) {}

FirstBlock ReadFirstBlock(const FileHandle& file) {
  FirstBlock first;
  first.asked = kIoBufferSize;
  first.size = file.ReadAt(first.block.data(), first.asked, 0);
  first.ended = first.size == 0 || file.EndedBy(first.size, first.asked, first.size);
  return first;
}

LineReader OpenForReading(const std::string& path) {
  return LineReader(OpenRegularForReading(path));
}

std::string_view LineReader::ReadBlock() {
  if (file_ended_) return {};
  std::size_t asked = block_size_, n;
  if (first_given_) {
    first_given_ = false;
    asked = first_asked_;
    n = first_size_;
  } else {
    n = file_.ReadAt(buffer_.data(), block_size_, bytes_read_);
  }
  file_ended_ = file_.EndedBy(n, asked, bytes_read_ + n);
  return {buffer_.data(), n};
}

bool LineReader::Refill() {
  while (pos_ == end_ && !eof_) {
    const std::string_view bytes = source_ != nullptr ? source_->Next() : ReadBlock();
    const std::size_t n = bytes.size();
    pos_ = bytes.data();
    end_ = pos_ + n;
    eof_ = n == 0;
    bytes_read_ += n;
    if (tap_ != nullptr && n > 0) tap_->Tap({pos_, n});
    next_cr_ = next_lf_ = next_lone_cr_ = nullptr;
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

LinePiece LineReader::ReadPiece() {
  if (ends_ == LineEnds::kKeep) return ReadPieceKeepingEnds();
  if (!Fill()) {
    ++other_line_ends_;  // the last line has no line end
    return {{}, true, kCrLf, false, true};
  }
  const char* start = pos_;
  const auto* cr = static_cast<const char*>(std::memchr(start, '\r', end_ - start));
  if (cr == nullptr) {
    pos_ = end_;
    return {{start, static_cast<std::size_t>(end_ - start)}, false, {}, false, true, end_};
  }
  LinePiece piece{{start, static_cast<std::size_t>(cr - start)}, true, kCrLf, false, false, end_};
  pos_ = cr + 1;
  if (pos_ == end_) {
    skip_lf_ = true;
  } else if (*pos_ == '\n') {
    ++pos_;
    piece.end_follows = true;
  } else {
    ++other_line_ends_;
  }
  piece.last_in_block = pos_ == end_;
  return piece;
}

LinePiece LineReader::ReadLinesBefore(const char* limit) {
  const char* start = pos_;
  if (ends_ == LineEnds::kKeep) {
    // Every line end is kept, so the lines may end in anything; they stop
    // at a LF, which no CR waits on.
    const auto* lf = static_cast<const char*>(memrchr(start, '\n', static_cast<std::size_t>(limit - start)));
    if (lf == nullptr) return {};
    pos_ = lf + 1;
    const std::size_t end_size = lf != start && lf[-1] == '\r' ? 2 : 1;
    return {{start, static_cast<std::size_t>(pos_ - start) - end_size}, true,
            {pos_ - end_size, end_size}, true, pos_ == end_, end_};
  }
  // The lines stop before the first lone CR, a line end a copy changes.
  const char* stop = std::min(limit, NextLoneCr(start));
  const auto* cr = static_cast<const char*>(memrchr(start, '\r', static_cast<std::size_t>(stop - start)));
  if (cr == nullptr || cr + 2 > stop) return {};
  pos_ = cr + 2;
  return {{start, static_cast<std::size_t>(cr - start)}, true, kCrLf, true, pos_ == end_, end_};
}

const char* LineReader::NextLoneCr(const char* from) {
  if (next_lone_cr_ == nullptr || next_lone_cr_ < from) next_lone_cr_ = FindLoneCr(from, end_);
  return next_lone_cr_;
}

const char* LineReader::NextLineEnd(const char* from) {
  const auto next = [&](const char*& cached, char byte) {
    if (cached == nullptr || (cached < from && cached != end_)) {
      const auto* found = static_cast<const char*>(std::memchr(from, byte, end_ - from));
      cached = found != nullptr ? found : end_;
    }
    return cached;
  };
  return std::min(next(next_cr_, '\r'), next(next_lf_, '\n'));
}

// Each line keeps its own end. A CR that is the last byte of a block ends
// the line only once the next block says whether a LF follows it, so the
// piece before it leaves the line open and the next piece, empty, ends it.
LinePiece LineReader::ReadPieceKeepingEnds() {
  const bool more = Fill();
  if (cr_pending_) {
    cr_pending_ = false;
    const bool lf = more && *pos_ == '\n';
    if (lf) ++pos_;
    return {{}, true, lf ? kCrLf : "\r", false, pos_ == end_, end_};
  }
  if (!more) return {{}, true, {}, false, true};  // a last line without an end
  const char* start = pos_;
  const char* stop = NextLineEnd(start);
  const std::string_view bytes(start, static_cast<std::size_t>(stop - start));
  if (stop == end_) {
    pos_ = end_;
    return {bytes, false, {}, false, true, end_};
  }
  std::size_t end_size = 1;
  if (*stop == '\r' && stop + 1 == end_ && !eof_) {
    pos_ = end_;
    cr_pending_ = true;
    return {bytes, false, {}, false, true, end_};
  }
  if (*stop == '\r' && stop + 1 != end_ && stop[1] == '\n') end_size = 2;
  pos_ = stop + end_size;
  return {bytes, true, {stop, end_size}, true, pos_ == end_, end_};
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
