#include "engine/run/preview.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "engine/forms/line_pass.h"
#include "engine/run/page_facts.h"
#include "engine/run/page_visits.h"
#include "engine/run/refusals.h"
#include "engine/sys/folder.h"
#include "engine/sys/io_buffer.h"
#include "engine/sys/io_error.h"
#include "engine/sys/posix_file.h"
#include "engine/text/byte_source.h"
#include "engine/text/line_reader.h"
#include "engine/text/line_writer.h"
#include "engine/text/utf8.h"

namespace quillane {
namespace {

// How much of a page, and of its new text, the samples are taken from.
constexpr std::size_t kSampleBytes = 4 << 20;
// A changed line longer than this shows only the bytes around its changes.
constexpr std::size_t kLongLine = 160;
constexpr std::size_t kContext = 40;

// A line of the line model with its end: "\r\n", "\r", ("\n" when each
// line keeps its end), or "" at the end of the text (or where the sample
// was cut).
struct ModelLine {
  std::string_view bytes;
  std::string_view end;
};

// Where two texts first differ; memcmp by blocks is many times faster than
// a loop over bytes.
std::size_t FirstDifference(std::string_view a, std::string_view b) {
  constexpr std::size_t kStep = 256;
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t at = 0;
  while (at + kStep <= common && std::memcmp(a.data() + at, b.data() + at, kStep) == 0) at += kStep;
  while (at < common && a[at] == b[at]) ++at;
  return at;
}

std::uint64_t Count(std::string_view text, char byte) {
  std::uint64_t count = 0;
  if (text.empty()) return count;  // memchr must not see an empty view's null data
  for (const char* p = text.data(), *end = p + text.size();
       (p = static_cast<const char*>(std::memchr(p, byte, static_cast<std::size_t>(end - p)))) != nullptr;
       ++p)
    ++count;
  return count;
}

// How many line ends `text` holds, CR LF counting once.
std::uint64_t CountLineEnds(std::string_view text, LineEnds ends) {
  if (ends == LineEnds::kCrLf) return Count(text, '\r');
  std::uint64_t crlf = 0;
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string_view::npos; at += 2) ++crlf;
  return Count(text, '\r') + Count(text, '\n') - crlf;
}

// Where the last byte before `end` that ends a line lies, plus one; 0 for
// none. CR ends a line, and LF too when each line keeps its end.
std::size_t AfterLastLineEnd(std::string_view text, std::size_t end, LineEnds ends) {
  const auto after = [&](char byte) -> std::size_t {
    const void* at = end > 0 ? ::memrchr(text.data(), byte, end) : nullptr;
    return at == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char*>(at) - text.data()) + 1;
  };
  return ends == LineEnds::kKeep ? std::max(after('\r'), after('\n')) : after('\r');
}

// Takes the next line of the line model off the front of `text`.
ModelLine NextLine(std::string_view& text, LineEnds ends) {
  // find_first_of would look each byte up in the set with a call of its own.
  const std::size_t cr =
      ends == LineEnds::kKeep
          ? static_cast<std::size_t>(
                std::find_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }) -
                text.begin())
          : text.find('\r');
  if (cr == std::string_view::npos || cr == text.size()) {
    const ModelLine line{text, {}};
    text = {};
    return line;
  }
  const std::size_t end = text[cr] == '\r' && cr + 1 < text.size() && text[cr + 1] == '\n' ? 2 : 1;
  const ModelLine line{text.substr(0, cr), text.substr(cr, end)};
  text.remove_prefix(cr + end);
  return line;
}

// The part of a long line around its change: from a little before the
// first differing byte to a little after the last, then the line's end.
std::string AroundChange(std::string_view body, std::string_view end, std::size_t prefix,
                         std::size_t suffix) {
  const std::size_t from = prefix > kContext ? prefix - kContext : 0;
  const std::size_t to = std::max(from, std::min(body.size(), body.size() - suffix + kContext));
  std::string shown(from > 0 ? "..." : "");
  if (to - from > 4 * kLongLine) {
    shown.append(body.substr(from, 2 * kLongLine)).append("...");
    shown.append(body.substr(to - 2 * kLongLine, 2 * kLongLine));
  } else {
    shown.append(body.substr(from, to - from));
  }
  if (to < body.size()) shown += "...";
  return shown.append(end);
}

// Takes the lines that `before` and `after` begin with alike off both, up
// to the line that holds their first differing byte (or whose line end it
// is); gives how many it took.
std::uint64_t SkipSameLines(std::string_view& before, std::string_view& after, LineEnds ends) {
  const std::size_t differs = FirstDifference(before, after);
  std::size_t start = differs > 0 && before[differs - 1] == '\r' ? differs - 1 : differs;
  start = AfterLastLineEnd(before, start, ends);
  if (start > 0 && start < before.size() && before[start - 1] == '\r' && before[start] == '\n')
    ++start;
  const std::uint64_t lines = CountLineEnds(before.substr(0, start), ends);
  before.remove_prefix(start);
  after.remove_prefix(start);
  return lines;
}

std::vector<LineChange> ChangedLines(std::string_view before, std::string_view after,
                                     std::size_t max, LineEnds ends) {
  std::vector<LineChange> changes;
  for (std::uint64_t next = 1; changes.size() < max;) {
    next += SkipSameLines(before, after, ends);
    if (before.empty() || after.empty()) break;
    const std::uint64_t number = next++;
    const ModelLine was = NextLine(before, ends);
    const ModelLine now = NextLine(after, ends);
    if (was.bytes == now.bytes && was.end == now.end) continue;
    LineChange change{.line_number = number};
    if (std::max(was.bytes.size(), now.bytes.size()) <= kLongLine) {
      change.before = std::string(was.bytes).append(was.end);
      change.after = std::string(now.bytes).append(now.end);
    } else {
      const std::string_view a = was.bytes, b = now.bytes;
      const std::size_t prefix = FirstDifference(a, b);
      std::size_t suffix = 0;
      while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
             a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
      change.before = AroundChange(a, was.end, prefix, suffix);
      change.after = AroundChange(b, now.end, prefix, suffix);
      change.cut = true;
    }
    changes.push_back(std::move(change));
  }
  return changes;
}

// The page as the first pass reads it, block by block, beginning with the
// block read first for the refusal checks.
class PageSource : public ByteSource {
 public:
  PageSource(FileHandle& file, char* block) : file_(file), block_(block) {}

  std::string_view First() {
    first_ = Read();
    return first_;
  }
  // Whether the blocks read so far are the whole page.
  bool ended() const { return ended_; }

  std::string_view Next() override {
    if (!first_.empty()) return std::exchange(first_, {});
    return ended_ ? std::string_view() : Read();
  }

 private:
  std::string_view Read() {
    const std::size_t n = file_.ReadSome(block_, kIoBufferSize);
    read_ += n;
    ended_ = n == 0 || file_.EndedBy(n, kIoBufferSize, read_);
    return {block_, n};
  }

  FileHandle& file_;
  char* const block_;
  std::string_view first_;
  std::uint64_t read_ = 0;
  bool ended_ = false;
};

// The first pass's text, handed to the second pass as it is made: the first
// pass goes on only as far as it takes to give the second something to read,
// so that no more than about a block of it is ever held.
class FirstPassText : public ByteSource {
 public:
  FirstPassText(LinePass& first_pass, std::string& staged)
      : first_pass_(first_pass), staged_(staged) {}

  std::string_view Next() override {
    staged_.clear();
    while (staged_.empty() && first_pass_.Step()) {
    }
    return staged_;
  }

 private:
  LinePass& first_pass_;
  std::string& staged_;  // what the first pass's writer appended
};

// What the second pass writes, seen as it goes by instead of kept: its
// beginning, for the samples, and how often the find text stays in it.
class NewText : public ByteTap {
 public:
  // `whole`, when set, receives the whole text too.
  NewText(const Matcher* matcher, std::size_t keep, std::string& head, FileHandle* whole)
      : counter_(matcher), keep_(keep), head_(head), whole_(whole) {
    head_.clear();
  }

  void Tap(std::string_view bytes) override {
    if (whole_ != nullptr) whole_->WriteAll(bytes.data(), bytes.size());
    counter_.Tap(bytes);
    if (head_.size() < keep_) head_.append(bytes.substr(0, keep_ - head_.size()));
  }

  std::uint64_t remaining() const { return counter_.count(); }

 private:
  OccurrenceCounter counter_;
  const std::size_t keep_;
  std::string& head_;
  FileHandle* const whole_;
};

// Previews pages one after the other, keeping its memory from one page to
// the next. Each page is opened once and read once by the first pass, whose
// text the second pass reads as it is made; only the beginnings of the page
// and of its new text are kept, for the samples, so that a page of any
// size, or a line of any length, takes the same few megabytes.
//
// What the batch would refuse is said so, with the batch's message (see
// refusals.h), checked through the page's descriptor and its folder's. A
// page met again (see page_visits.h) is previewed from the text its last
// visit left, as the batch's next visit starts from what the one before
// wrote: from its second visit on, its new text is kept in memory; for
// that visit, its first visit's text is made again from the page.
class Previewer {
 public:
  Previewer(std::string_view find_text, std::string_view new_notice, std::size_t max_samples,
            bool whole_page, const RewriteMode& mode)
      : find_(find_text), notice_(new_notice), max_samples_(max_samples), whole_page_(whole_page),
        mode_(mode) {}

  PagePreview Preview(const std::string& path) {
    PagePreview p;
    try {
      FileHandle page = OpenToPreview(path);
      const Folder& folder = FolderOf(path);
      const FileIdentity identity = page.Identity();
      const std::size_t met = visits_.Count(path, identity);
      visits_.Add(path, identity);
      FileHandle text = met == 0 ? std::move(page) : TextBefore(std::move(page), identity, met, folder);
      FileHandle result = met == 0 ? FileHandle() : CreateInMemory(path);
      Run(text, folder, path, result.is_open() ? &result : nullptr, p);
      if (result.is_open()) texts_[{identity.device, identity.inode}] = std::move(result);
      p.met_before = met;
    } catch (const EInOutError& error) {
      p = PagePreview();
      p.error = error.what();
      p.failure = error;
    }
    p.outcome.path = path;
    return p;
  }

 private:
  // The folder of `path`: pages of one folder come one after the other.
  const Folder& FolderOf(const std::string& path) {
    const std::string folder = Folder::Of(path);
    if (folder_ == nullptr || folder_->path() != folder) {
      folder_.reset();
      folder_ = std::make_unique<Folder>(folder);
    }
    return *folder_;
  }

  // What the batch's visit of a page met `met` times before would find in it.
  FileHandle TextBefore(FileHandle page, FileIdentity identity, std::size_t met, const Folder& folder) {
    const auto kept = texts_.find({identity.device, identity.inode});
    if (kept != texts_.end()) {
      FileHandle text = std::move(kept->second);
      texts_.erase(kept);
      text.Rewind();
      return text;
    }
    FileHandle text = std::move(page);
    for (std::size_t visit = 0; visit < met; ++visit) {
      FileHandle next = CreateInMemory(text.path());
      PagePreview unused;
      Run(text, folder, text.path(), &next, unused);
      next.Rewind();
      text = std::move(next);
    }
    return text;
  }

  void Run(FileHandle& page, const Folder& folder, const std::string& path, FileHandle* keep_result,
           PagePreview& p) {
    PageSource source(page, block_.data());
    const std::string_view start = source.First();
    const PageEncoding encoding = CheckRefusals(page, folder, path, mode_, start, source.ended());
    const PageMatcher matcher(find_, notice_, mode_, encoding);
    const bool counting = matcher.get().active();
    const std::size_t keep = whole_page_ ? std::string::npos : kSampleBytes;
    // The hint at other forms is for a run that matches the bytes typed.
    const bool hinting = HintsAtOtherForms(matcher.get(), mode_);
    if (hinting && forms_of_ != find_) {
      forms_of_ = find_;
      forms_ = OtherForms(find_);
    }
    static const std::vector<std::string> kNoForms;
    const LineEnds ends = mode_.line_ends();
    LineReader first_reader(source, ends);
    LineWriter first_writer(staged_);
    LinePass first_pass(first_reader, first_writer, matcher.get());
    PageFacts facts(hinting ? forms_ : kNoForms, &first_pass, keep, &page_head_);
    first_reader.set_tap(&facts);

    FirstPassText first_text(first_pass, staged_);
    LineReader second_reader(first_text, ends);
    NewText second(counting ? &matcher.get() : nullptr, keep, new_head_, keep_result);
    LineWriter second_writer(second);
    const PassCounts second_counts = CopyReplacingFirst(second_reader, second_writer, matcher.get());
    p.outcome.encoding = mode_.every_form ? encoding.name : "";
    SetFigures(p.outcome, FiguresOf(first_pass.counts(), first_reader, first_writer),
               FiguresOf(second_counts, second_reader, second_writer), facts, second.remaining(),
               mode_);
    page.Close();
    if (p.outcome.changes) p.samples = ChangedLines(page_head_, new_head_, max_samples_, ends);
  }

  const std::string_view find_, notice_;
  const std::size_t max_samples_;
  const bool whole_page_;
  const RewriteMode mode_;
  PageVisits visits_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, FileHandle> texts_;  // of pages met again
  std::unique_ptr<Folder> folder_;
  IoBuffer block_;
  std::string staged_, page_head_, new_head_;
  std::string forms_of_;  // the find text `forms_` were made for
  std::vector<std::string> forms_;
};

}  // namespace

RunWarnings WarningsFor(std::string_view find_text, std::string_view new_notice,
                        const RewriteMode& mode) {
  if (mode.years != 0) return {.empty_find = find_text.empty()};
  return {find_text.empty(), new_notice.empty(),
          !find_text.empty() && new_notice.find(find_text) != std::string_view::npos};
}

PagePreview PreviewPage(const std::string& path, std::string_view find_text,
                        std::string_view new_notice, std::size_t max_samples, bool whole_page,
                        const RewriteMode& mode) {
  return Previewer(find_text, new_notice, max_samples, whole_page, mode).Preview(path);
}

void PreviewBatch(const FileList& file_list, std::string_view find_text,
                  std::string_view new_notice,
                  const std::function<bool(std::size_t index, PagePreview)>& each,
                  std::size_t max_samples, bool whole_page, const RewriteMode& mode) {
  Previewer previewer(find_text, new_notice, max_samples, whole_page, mode);
  for (std::size_t i = 0; i < file_list.size(); ++i) {
    const FileListEntry entry = file_list[i];
    if (entry.checked && !each(i, previewer.Preview(entry.path))) return;
  }
}

std::string NoticesSaid(const std::array<std::uint64_t, kYearsVerdicts>& notices) {
  const auto n = [&](YearsVerdict verdict) { return notices[static_cast<std::size_t>(verdict)]; };
  const std::uint64_t updated = n(YearsVerdict::kUpdated);
  return std::to_string(updated) + (updated == 1 ? " notice" : " notices") + " updated, " +
         std::to_string(n(YearsVerdict::kCurrent)) + " already current, " +
         std::to_string(n(YearsVerdict::kFuture)) + " in the future, " +
         std::to_string(n(YearsVerdict::kNotUnderstood)) + " not understood";
}

std::string NoticeSaid(const NoticeSeen& notice) {
  switch (notice.years) {
    case YearsVerdict::kUpdated: return notice.before + " -> " + notice.after;
    case YearsVerdict::kCurrent: return notice.before + " (already current)";
    case YearsVerdict::kFuture: return notice.before + " (in the future)";
    case YearsVerdict::kNotUnderstood: return notice.before + " (not understood)";
    case YearsVerdict::kNone: break;
  }
  return notice.before;
}

std::string FormsSaid(const PageOutcome& o) {
  const auto n = [&](Form form) { return std::to_string(o.by_form[static_cast<std::size_t>(form)]); };
  return o.encoding + ": " + n(Form::kEncoding) + " in the encoding, " + n(Form::kNamed) +
         " named, " + n(Form::kDecimal) + " decimal, " + n(Form::kHex) + " hexadecimal";
}

}  // namespace quillane
