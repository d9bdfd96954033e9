#include "engine/line_pass.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace quillane {
namespace {

// Copies lines that arrive in pieces, replacing the first occurrence of the
// find text in each.
//
// Bytes that go out unchanged are not copied one line at a time: they are
// gathered as one run of the reader's block and written at once when
// something else must go out, or before the block is read over.
//
// Bytes that could still begin an occurrence spanning into the next block
// are held back in `tail_`, which stays shorter than the find text.
class FirstMatchReplacer {
 public:
  FirstMatchReplacer(std::string_view find_text, std::string_view new_notice, LineWriter& out)
      : find_(find_text),
        notice_(new_notice),
        out_(out),
        // A line never holds a CR, so a find text with one never matches.
        searching_(!find_text.empty() && find_text.find('\r') == std::string_view::npos),
        pending_(searching_) {}

  std::uint64_t replacements() const { return replacements_; }

  void Feed(const LinePiece& piece) {
    if (Search(piece) && piece.ends_line) pending_ = searching_;
    if (piece.last_in_block) {
      FlushRun();
      next_match_ = nullptr;
    }
  }

 private:
  // Deals with the piece. False when the line goes on in the next block and
  // the piece's last bytes are held back in the tail.
  bool Search(const LinePiece& piece) {
    const std::string_view bytes = piece.bytes;
    std::size_t done = 0;  // the bytes before this have gone out
    if (pending_ && !tail_.empty()) {
      done = AfterTail(piece);
      if (done == kAllHeld) return false;
    }
    if (pending_) {
      const std::size_t at = FindInPiece(piece, done);
      if (at != std::string_view::npos) {
        Emit(bytes.substr(done, at - done));
        WriteDirect(notice_);
        ++replacements_;
        pending_ = false;
        done = at + find_.size();
      } else if (!piece.ends_line) {
        const std::size_t keep = std::min(bytes.size() - done, find_.size() - 1);
        Emit(bytes.substr(done, bytes.size() - done - keep));
        tail_.assign(bytes.substr(bytes.size() - keep));
        return false;
      }
    }
    EmitRest(piece, done);
    return true;
  }

  static constexpr std::size_t kAllHeld = std::string_view::npos;

  // Where the find text first occurs in the piece at or after `from`. One
  // search runs ahead to the next occurrence in the whole block, so the
  // lines before it cost no search of their own. A line never holds a CR, so
  // an occurrence that starts in the piece ends in it.
  std::size_t FindInPiece(const LinePiece& piece, std::size_t from) {
    if (piece.bytes.size() - from < find_.size()) return std::string_view::npos;
    const char* start = piece.bytes.data() + from;
    if (next_match_ == nullptr || next_match_ < start) {
      const std::string_view rest(start, static_cast<std::size_t>(piece.block_end - start));
      const std::size_t at = rest.find(find_);
      next_match_ = at == std::string_view::npos ? piece.block_end : start + at;
    }
    if (next_match_ + find_.size() > piece.bytes.data() + piece.bytes.size())
      return std::string_view::npos;
    return static_cast<std::size_t>(next_match_ - piece.bytes.data());
  }

  // Looks for an occurrence that begins in the held-back tail. Returns how
  // many bytes of the piece have gone out, or kAllHeld when the piece is
  // short and went into the tail too.
  std::size_t AfterTail(const LinePiece& piece) {
    const std::string_view bytes = piece.bytes;
    const std::size_t take = std::min(bytes.size(), find_.size() - 1);
    std::string window = tail_;
    window.append(bytes.substr(0, take));
    const std::size_t held = tail_.size();
    tail_.clear();
    const std::size_t at = window.find(find_);
    if (at != std::string::npos) {
      WriteDirect(std::string_view(window).substr(0, at));
      WriteDirect(notice_);
      ++replacements_;
      pending_ = false;
      return at + find_.size() - held;
    }
    if (take < bytes.size()) {
      // No occurrence begins in the tail; the whole piece is still to search.
      WriteDirect(std::string_view(window).substr(0, held));
      return 0;
    }
    if (piece.ends_line) {
      WriteDirect(window);
      return take;
    }
    const std::size_t keep = std::min(window.size(), find_.size() - 1);
    WriteDirect(std::string_view(window).substr(0, window.size() - keep));
    tail_ = window.substr(window.size() - keep);
    return kAllHeld;
  }

  // The piece's bytes from `from` on, then its line end if it has one.
  void EmitRest(const LinePiece& piece, std::size_t from) {
    const std::string_view rest = piece.bytes.substr(from);
    if (piece.ends_line && piece.crlf_follows) return Emit({rest.data(), rest.size() + 2});
    Emit(rest);
    if (piece.ends_line) WriteDirect("\r\n");
  }

  // Bytes of the reader's block that go out as they are.
  void Emit(std::string_view bytes) {
    if (bytes.empty()) return;
    if (run_size_ != 0 && run_ + run_size_ == bytes.data()) {
      run_size_ += bytes.size();
      return;
    }
    FlushRun();
    run_ = bytes.data();
    run_size_ = bytes.size();
  }

  void WriteDirect(std::string_view bytes) {
    FlushRun();
    out_.Write(bytes);
  }

  void FlushRun() {
    if (run_size_ == 0) return;
    out_.Write({run_, run_size_});
    run_size_ = 0;
  }

  const std::string_view find_;
  const std::string_view notice_;
  LineWriter& out_;
  const bool searching_;
  bool pending_;  // no occurrence replaced in this line yet
  std::string tail_;
  const char* run_ = nullptr;
  std::size_t run_size_ = 0;
  // The next occurrence in the current block (its end when there is none).
  const char* next_match_ = nullptr;
  std::uint64_t replacements_ = 0;
};

}  // namespace

struct LinePass::Replacer : FirstMatchReplacer {
  using FirstMatchReplacer::FirstMatchReplacer;
};

LinePass::LinePass(LineReader& reader, LineWriter& writer, std::string_view find_text,
                   std::string_view new_notice)
    : reader_(reader), replacer_(std::make_unique<Replacer>(find_text, new_notice, writer)) {}

LinePass::~LinePass() = default;

bool LinePass::Step() {
  if (!in_line_ && reader_.AtEnd()) return false;
  const LinePiece piece = reader_.ReadPiece();
  replacer_->Feed(piece);
  in_line_ = !piece.ends_line;
  return true;
}

std::uint64_t LinePass::replacements() const { return replacer_->replacements(); }

std::uint64_t CopyReplacingFirst(LineReader& reader, LineWriter& writer,
                                 std::string_view find_text, std::string_view new_notice) {
  LinePass pass(reader, writer, find_text, new_notice);
  while (pass.Step()) {
  }
  return pass.replacements();
}

}  // namespace quillane
