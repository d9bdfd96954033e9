#include "engine/line_pass.h"

#include <algorithm>
#include <string>

namespace quillane {
namespace {

// Finds the first occurrence of the find text in a line that arrives in
// pieces. Bytes that could still begin an occurrence spanning into the next
// piece are held back in `tail_`, which stays shorter than the find text.
class FirstMatchReplacer {
 public:
  FirstMatchReplacer(std::string_view find_text, std::string_view new_notice, LineWriter& out)
      : find_(find_text),
        notice_(new_notice),
        out_(out),
        // A line never holds a CR, so a find text with one never matches.
        searching_(!find_text.empty() && find_text.find('\r') == std::string_view::npos),
        pending_(searching_) {}

  void Feed(std::string_view piece) {
    if (!pending_) return out_.Write(piece);
    if (!tail_.empty() && FeedAfterTail(piece)) return;
    const std::size_t at = piece.find(find_);
    if (at != std::string_view::npos) return Replace(piece.substr(0, at), piece.substr(at + find_.size()));
    HoldBackTail(piece);
  }

  void EndLine() {
    out_.Write(tail_);
    tail_.clear();
    pending_ = searching_;
    out_.WriteLineEnd();
  }

 private:
  // Looks for an occurrence that begins in the held-back tail. Returns true
  // when the piece is dealt with; false leaves the tail written and the whole
  // piece still to search.
  bool FeedAfterTail(std::string_view piece) {
    const std::size_t take = std::min(piece.size(), find_.size() - 1);
    std::string window = tail_;
    window.append(piece.substr(0, take));
    const std::size_t at = window.find(find_);
    if (at != std::string::npos) {
      const std::size_t resume = at + find_.size() - tail_.size();
      Replace(std::string_view(window).substr(0, at), piece.substr(resume));
      return true;
    }
    if (take == piece.size()) {
      tail_.clear();
      HoldBackTail(window);
      return true;
    }
    out_.Write(tail_);
    tail_.clear();
    return false;
  }

  void Replace(std::string_view before, std::string_view after) {
    tail_.clear();
    out_.Write(before);
    out_.Write(notice_);
    out_.Write(after);
    pending_ = false;
  }

  // Writes all but the last bytes that might begin an occurrence.
  void HoldBackTail(std::string_view bytes) {
    const std::size_t keep = std::min(bytes.size(), find_.size() - 1);
    out_.Write(bytes.substr(0, bytes.size() - keep));
    tail_.assign(bytes.substr(bytes.size() - keep));
  }

  const std::string_view find_;
  const std::string_view notice_;
  LineWriter& out_;
  const bool searching_;
  bool pending_;  // no occurrence replaced in this line yet
  std::string tail_;
};

}  // namespace

void CopyReplacingFirst(LineReader& reader, LineWriter& writer, std::string_view find_text,
                        std::string_view new_notice) {
  FirstMatchReplacer replacer(find_text, new_notice, writer);
  while (!reader.AtEnd()) {
    for (;;) {
      const LinePiece piece = reader.ReadPiece();
      replacer.Feed(piece.bytes);
      if (piece.ends_line) break;
    }
    replacer.EndLine();
  }
}

}  // namespace quillane
