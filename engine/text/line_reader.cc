#include "engine/text/line_reader.h"

#include <algorithm>
#include <cstring>

namespace quillane {

namespace {

constexpr std::string_view kCrLf = "\r\n";

// How many CRs in [from, end) no LF follows; the byte at `end` is read too,
// so it must be in the block. The bytes are looked at 64 at a time, in a
// loop the compiler makes vector compares of.
std::size_t CountLoneCrs(const char* from, const char* end) {
  constexpr std::ptrdiff_t kChunk = 64;
  std::size_t count = 0;
  for (; end - from >= kChunk; from += kChunk) {
    unsigned char lone = 0;
    for (std::ptrdiff_t i = 0; i < kChunk; ++i) lone += (from[i] == '\r') & (from[i + 1] != '\n');
    count += lone;
  }
  for (; from != end; ++from) count += (*from == '\r') & (from[1] != '\n');
  return count;
}

// The last `byte` in [from, to), or null.
const char* LastOf(const char* from, const char* to, char byte) {
  return static_cast<const char*>(memrchr(from, byte, static_cast<std::size_t>(to - from)));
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
    next_cr_ = next_lf_ = nullptr;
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
  const char* cr = NextCr(start);
  if (cr == end_) {
    pos_ = end_;
    return {{start, static_cast<std::size_t>(end_ - start)}, false, {}, false, true, end_};
  }
  LinePiece piece{{start, static_cast<std::size_t>(cr - start)}, true, kCrLf, false, false, end_};
  PassCr(cr, piece);
  return piece;
}

void LineReader::PassCr(const char* cr, LinePiece& piece) {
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
}

// The lines end at the last CR before the limit, whatever its kind: a copy
// writes every line end as CR LF. (A LF after it at the limit goes with it:
// no match begins there.) A page without a CR costs no search but the one
// for its next CR, which ReadPiece then finds made; a long line, no count
// of lone CRs before its CR.
LinePiece LineReader::ReadLinesBefore(const char* limit) {
  if (ends_ == LineEnds::kKeep) return ReadLinesBeforeKeepingEnds(limit);
  const char* start = pos_;
  const char* first = NextCr(start);
  if (first >= limit) return {};
  const char* cr = LastOf(first, limit, '\r');
  const std::size_t lone_within = CountLoneCrs(first, cr);
  other_line_ends_ += lone_within;
  LinePiece piece{{start, static_cast<std::size_t>(cr - start)}, true, kCrLf, false, false, end_,
                  lone_within > 0};
  PassCr(cr, piece);
  return piece;
}

// Every line end is kept, so the lines may end in anything: at the last LF
// before the limit, or at a lone CR after it. A CR whose next byte is the
// limit's is lone only when that byte is in the block and no LF.
LinePiece LineReader::ReadLinesBeforeKeepingEnds(const char* limit) {
  const char* start = pos_;
  const char* lf = LastOf(start, limit, '\n');
  const char* after_lf = lf != nullptr ? lf + 1 : start;
  const char* cr = LastOf(after_lf, limit, '\r');
  if (cr != nullptr && cr + 1 == limit && (limit == end_ || *limit == '\n'))
    cr = LastOf(after_lf, cr, '\r');
  if (cr == nullptr && lf == nullptr) return {};
  pos_ = cr != nullptr ? cr + 1 : lf + 1;
  const std::size_t end_size = cr == nullptr && lf != start && lf[-1] == '\r' ? 2 : 1;
  return {{start, static_cast<std::size_t>(pos_ - start) - end_size}, true,
          {pos_ - end_size, end_size}, true, pos_ == end_, end_};
}

const char* LineReader::NextOf(const char*& cached, const char* from, char byte) {
  if (cached == nullptr || cached < from) {
    const auto* found = static_cast<const char*>(std::memchr(from, byte, end_ - from));
    cached = found != nullptr ? found : end_;
  }
  return cached;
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
