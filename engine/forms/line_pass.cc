#include "engine/forms/line_pass.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/forms/notice_years.h"
#include "engine/forms/reference_length.h"

namespace quillane {
namespace {

// Copies lines that arrive in pieces, replacing the first match in each.
//
// Bytes that go out unchanged are not copied one line at a time: they are
// gathered as one run of the reader's block and written at once when
// something else must go out, or before the block is read over.
//
// Bytes that could still begin a match spanning into the next block are
// held back in `tail_`, which stays shorter than the longest match (but for
// the few bytes that take it back to where a character begins).
class FirstMatchReplacer {
 public:
  FirstMatchReplacer(const Matcher& matcher, LineWriter& out)
      : matcher_(matcher),
        longest_(matcher.max_length()),
        boundaries_(matcher.boundaries()),
        out_(out),
        searching_(matcher.active()),
        pending_(searching_) {}

  const PassCounts& counts() const { return counts_; }

  // At a line's start, where in `rest` (the rest of the reader's block) the
  // next match begins, or its end when there is none: the whole lines
  // before it go out as they are. Null while bytes are held back.
  const char* NoMatchBefore(std::string_view rest) {
    if (!tail_.empty()) return nullptr;
    if (!pending_) return rest.data() + rest.size();
    return NextMatchAt(rest.data(), rest.data() + rest.size());
  }

  void Feed(const LinePiece& piece) {
    if (Search(piece) && piece.ends_line) pending_ = searching_;
    in_line_ = !piece.ends_line;
    if (piece.last_in_block) {
      FlushRun();
      next_at_ = nullptr;
    }
  }

 private:
  // Deals with the piece. False when the line goes on in the next block and
  // the piece's last bytes are held back in the tail.
  bool Search(const LinePiece& piece) {
    const std::string_view bytes = piece.bytes;
    std::size_t done = 0;  // the bytes before this have gone out
    std::size_t from = 0;  // where the search goes on, on a character
    if (!in_line_) before_.clear();
    if (pending_ && !tail_.empty()) {
      done = AfterTail(piece);
      if (done == kAllHeld) return false;
      from = std::max(done, lead_in_);
    }
    if (pending_) {
      const Match match = FindInPiece(piece, from);
      if (match.found()) {
        Emit(bytes.substr(done, match.at - done));
        Replace(bytes.substr(match.at, match.length), match, Before(bytes.substr(0, match.at)));
        done = match.at + match.length;
      } else if (!piece.ends_line) {
        const std::size_t keep = std::min(bytes.size() - from, longest_ - 1);
        const std::size_t cut = CharWalk(boundaries_, bytes, from).Before(bytes.size() - keep);
        Emit(bytes.substr(done, cut - done));
        KeepBefore(bytes.substr(0, cut));
        tail_.assign(bytes.substr(cut));
        return false;
      }
    }
    EmitRest(piece, done);
    return true;
  }

  static constexpr std::size_t kAllHeld = std::string_view::npos;

  // The last kBytesBefore bytes of before_ and then `later`: of a line
  // before some place, what a notice put there is fitted to. A view of
  // `later`, or of the bytes joined in scratch_.
  std::string_view Before(std::string_view later) {
    const std::size_t most = Matcher::kBytesBefore;
    if (later.size() >= most) return later.substr(later.size() - most);
    const std::string_view earlier = before_;
    scratch_.assign(earlier.substr(earlier.size() - std::min(earlier.size(), most - later.size())));
    scratch_.append(later);
    return scratch_;
  }
  void KeepBefore(std::string_view later) { before_.assign(Before(later)); }

  void Replace(std::string_view replaced, Match match, std::string_view before) {
    matcher_.FitNotice(before, match);
    WriteDirect(match.notice);
    ++counts_.replacements;
    counts_.changing += replaced != match.notice;
    ++counts_.by_form[static_cast<std::size_t>(match.form)];
    if (match.years != YearsVerdict::kNone) SeeNotice(replaced, match);
    pending_ = false;
  }

  void SeeNotice(std::string_view replaced, const Match& match) {
    ++counts_.by_years[static_cast<std::size_t>(match.years)];
    if (counts_.notices.size() >= kNoticesSeen) return;
    NoticeSeen seen{match.years, ShortNotice(replaced), ShortNotice(match.notice)};
    if (std::find(counts_.notices.begin(), counts_.notices.end(), seen) == counts_.notices.end())
      counts_.notices.push_back(std::move(seen));
  }

  // The first match in the piece at or after `from`, placed in the piece.
  // One search runs ahead to the next match in the whole block, so the
  // lines before it cost no search of their own. A match never spans a
  // line end, so one that starts in the piece ends in it. An open match,
  // which ends where the block does, holds only where its line ends there.
  Match FindInPiece(const LinePiece& piece, std::size_t from) {
    if (piece.bytes.size() - from < matcher_.min_length()) return {};
    NextMatchAt(piece.bytes.data() + from, piece.block_end);
    if (!next_match_.found() ||
        next_at_ + next_match_.length > piece.bytes.data() + piece.bytes.size() ||
        (next_match_.open && !piece.ends_line))
      return {};
    Match match = next_match_;
    match.at = static_cast<std::size_t>(next_at_ - piece.bytes.data());
    return match;
  }

  // Where the next match at or after `start` in the block begins (its end
  // when there is none), searching once for all the lines before it.
  const char* NextMatchAt(const char* start, const char* block_end) {
    if (next_at_ == nullptr || next_at_ < start) {
      next_match_ = matcher_.Find({start, static_cast<std::size_t>(block_end - start)});
      next_at_ = next_match_.found() ? start + next_match_.at : block_end;
    }
    return next_at_;
  }

  // Looks for a match that begins in the held-back tail. Returns how many
  // bytes of the piece have gone out, or kAllHeld when the piece is short
  // and went into the tail too. Sets lead_in_.
  std::size_t AfterTail(const LinePiece& piece) {
    const std::string_view bytes = piece.bytes;
    // With references, far enough past the tail to tell where one that
    // the tail leaves open ends.
    const std::size_t take =
        std::min(bytes.size(), longest_ - 1 + (boundaries_.references() ? kLongestReference : 0));
    std::string window = tail_;
    window.append(bytes.substr(0, take));
    const std::size_t held = tail_.size();
    tail_.clear();
    lead_in_ = 0;
    const Match match = matcher_.Find(window);
    // An open match that the window cuts begins after the tail: it is
    // found again in the piece.
    if (match.found() && (!match.open || (take == bytes.size() && piece.ends_line))) {
      WriteDirect(std::string_view(window).substr(0, match.at));
      Replace(std::string_view(window).substr(match.at, match.length), match,
              Before(std::string_view(window).substr(0, match.at)));
      const std::size_t end = match.at + match.length;
      if (end >= held) return end - held;
      // A match shorter than the tail (a notice's) may end inside it.
      WriteDirect(std::string_view(window).substr(end, held - end));
      return 0;
    }
    if (take < bytes.size()) {
      // No match begins in the tail; the whole piece is still to search,
      // from the end of the tail's last character.
      WriteDirect(std::string_view(window).substr(0, held));
      KeepBefore(std::string_view(window).substr(0, held));
      lead_in_ = CharWalk(boundaries_, window).After(held) - held;
      return 0;
    }
    if (piece.ends_line) {
      WriteDirect(window);
      return take;
    }
    const std::size_t keep = std::min(window.size(), longest_ - 1);
    const std::size_t cut = CharWalk(boundaries_, window).Before(window.size() - keep);
    WriteDirect(std::string_view(window).substr(0, cut));
    KeepBefore(std::string_view(window).substr(0, cut));
    tail_ = window.substr(cut);
    return kAllHeld;
  }

  // The piece's bytes from `from` on, then its line end if it has one.
  void EmitRest(const LinePiece& piece, std::size_t from) {
    const std::string_view rest = piece.bytes.substr(from);
    if (piece.lone_crs_within) {
      FlushRun();
      out_.WriteLoneCrsAsCrLf(rest);
      return out_.Write(piece.end);
    }
    if (piece.ends_line && piece.end_follows)
      return Emit({rest.data(), rest.size() + piece.end.size()});
    Emit(rest);
    if (piece.ends_line) WriteDirect(piece.end);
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

  const Matcher& matcher_;
  const std::size_t longest_;
  const CharBoundaries boundaries_;
  LineWriter& out_;
  const bool searching_;
  bool pending_;  // no match replaced in this line yet
  std::string tail_;  // begins where a character does
  // The piece before did not end its line; the last bytes of the line
  // before the tail (or, with none, before the piece), for FitNotice.
  bool in_line_ = false;
  std::string before_, scratch_;
  // The bytes at the start of the piece after the tail that end the
  // tail's last character.
  std::size_t lead_in_ = 0;
  const char* run_ = nullptr;
  std::size_t run_size_ = 0;
  // The next match in the current block, and where it starts (the block's
  // end when there is none; nullptr when not looked for yet).
  Match next_match_;
  const char* next_at_ = nullptr;
  PassCounts counts_;
};

}  // namespace

struct LinePass::Replacer : FirstMatchReplacer {
  using FirstMatchReplacer::FirstMatchReplacer;
};

LinePass::LinePass(LineReader& reader, LineWriter& writer, const Matcher& matcher)
    : reader_(reader), replacer_(std::make_unique<Replacer>(matcher, writer)) {}

LinePass::~LinePass() = default;

bool LinePass::Step() {
  if (!in_line_ && reader_.AtEnd()) return false;
  if (!in_line_) {
    if (const char* next = replacer_->NoMatchBefore(reader_.rest_of_block())) {
      const LinePiece lines = reader_.ReadLinesBefore(next);
      if (lines.ends_line) {
        replacer_->Feed(lines);
        return true;
      }
    }
  }
  const LinePiece piece = reader_.ReadPiece();
  replacer_->Feed(piece);
  in_line_ = !piece.ends_line;
  return true;
}

const PassCounts& LinePass::counts() const { return replacer_->counts(); }

PassCounts CopyReplacingFirst(LineReader& reader, LineWriter& writer, const Matcher& matcher) {
  LinePass pass(reader, writer, matcher);
  while (pass.Step()) {
  }
  return pass.counts();
}

std::uint64_t CopyReplacingFirst(LineReader& reader, LineWriter& writer,
                                 std::string_view find_text, std::string_view new_notice) {
  return CopyReplacingFirst(reader, writer, PlainMatcher(find_text, new_notice)).replacements;
}

}  // namespace quillane
