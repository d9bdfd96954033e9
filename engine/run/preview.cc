#include "engine/run/preview.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>

#include "engine/forms/line_pass.h"
#include "engine/run/page_facts.h"
#include "engine/run/page_visits.h"
#include "engine/run/refusals.h"
#include "engine/run/shared_folders.h"
#include "engine/sys/folder.h"
#include "engine/sys/in_order.h"
#include "engine/sys/io_buffer.h"
#include "engine/sys/io_error.h"
#include "engine/sys/posix_file.h"
#include "engine/sys/worker_pool.h"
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
// Pages previewed side by side, and how far each thread may run ahead of
// the page handed on.
constexpr std::size_t kMostPreviewThreads = 8;
constexpr std::size_t kPagesAheadAThread = 64;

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

// What the previews of one run share, whichever thread makes them.
struct PreviewRun {
  PreviewRun(std::string_view find_text, std::string_view new_notice, std::size_t max_samples,
             bool whole_page, const RewriteMode& mode, std::size_t keep_folders)
      : find(find_text), notice(new_notice), max_samples(max_samples), whole_page(whole_page),
        mode(mode), folders(keep_folders) {}

  const std::string_view find, notice;
  const std::size_t max_samples;
  const bool whole_page;
  const RewriteMode mode;
  SharedFolders folders;
  // For a diff a page is kept whole, twice: a page larger than the
  // samples' bytes is previewed one at a time.
  std::mutex whole_large_page;
};

// A page opened for its preview, with its folder.
struct OpenPage {
  FileHandle file;
  std::shared_ptr<const Folder> folder;
  FileIdentity identity;
};

// A page previewed as the list's first visit of it, with the file found
// (none when it failed before that was known).
struct FirstVisit {
  PagePreview preview;
  std::optional<FileIdentity> found;
};

// The preview of a page whatever `run_page` raises: a page the batch would
// refuse gets its failure in `error`.
template <typename RunPage>
PagePreview Guarded(const std::string& path, const RunPage& run_page) {
  PagePreview p;
  try {
    run_page(p);
  } catch (const EInOutError& error) {
    p = PagePreview();
    p.error = error.what();
    p.failure = error;
  }
  p.outcome.path = path;
  return p;
}

// Previews pages one after the other on one thread, keeping its memory
// from one page to the next. Each page is opened once and read once by the
// first pass, whose text the second pass reads as it is made; only the
// beginnings of the page and of its new text are kept, for the samples, so
// that a page of any size, or a line of any length, takes the same few
// megabytes.
//
// What the batch would refuse is said so, with the batch's message (see
// refusals.h), checked through the page's descriptor and its folder's.
class PagePreviewer {
 public:
  explicit PagePreviewer(PreviewRun& run) : run_(run) {}

  OpenPage Open(const std::string& path) {
    FileHandle file = OpenToPreview(path);
    std::shared_ptr<const Folder> folder = run_.folders.Of(path);
    const FileIdentity identity = file.Identity();
    return {std::move(file), std::move(folder), identity};
  }

  FirstVisit First(const std::string& path) {
    FirstVisit visit;
    visit.preview = Guarded(path, [&](PagePreview& p) {
      OpenPage page = Open(path);
      visit.found = page.identity;
      Run(page.file, *page.folder, path, nullptr, p);
    });
    return visit;
  }

  // Previews the open `page` (the page, or the text a visit before left),
  // writing its new text to `keep_result` when set.
  void Run(FileHandle& page, const Folder& folder, const std::string& path, FileHandle* keep_result,
           PagePreview& p) {
    const bool large = run_.whole_page && page.size_hint() > kSampleBytes;
    const std::unique_lock one_at_a_time =
        large ? std::unique_lock(run_.whole_large_page) : std::unique_lock<std::mutex>();
    PageSource source(page, block_.data());
    const std::string_view start = source.First();
    const RewriteMode& mode = run_.mode;
    const PageEncoding encoding = CheckRefusals(page, folder, path, mode, start, source.ended());
    const PageMatcher matcher(run_.find, run_.notice, mode, encoding);
    const bool counting = matcher.get().active();
    const std::size_t keep = run_.whole_page ? std::string::npos : kSampleBytes;
    // The hint at other forms is for a run that matches the bytes typed.
    const bool hinting = HintsAtOtherForms(matcher.get(), mode);
    if (hinting && !forms_made_) {
      forms_made_ = true;
      forms_ = OtherForms(run_.find);
    }
    static const std::vector<std::string> kNoForms;
    const LineEnds ends = mode.line_ends();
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
    p.outcome.encoding = mode.every_form ? encoding.name : "";
    SetFigures(p.outcome, FiguresOf(first_pass.counts(), first_reader, first_writer),
               FiguresOf(second_counts, second_reader, second_writer), facts, second.remaining(),
               mode);
    page.Close();
    if (p.outcome.changes) p.samples = ChangedLines(page_head_, new_head_, run_.max_samples, ends);
  }

 private:
  PreviewRun& run_;
  IoBuffer block_;
  std::string staged_, page_head_, new_head_;
  bool forms_made_ = false;
  std::vector<std::string> forms_;  // of the find text, made when first wanted
};

// Previews the pages of a list in its order. A page met again (see
// page_visits.h) is previewed from the text its last visit left, as the
// batch's next visit starts from what the one before wrote: from its
// second visit on, its new text is kept in memory; for that visit, its
// first visit's text is made again from the page.
class Previewer {
 public:
  explicit Previewer(PreviewRun& run) : pages_(run) {}

  PagePreview Preview(const std::string& path) {
    return Guarded(path, [&](PagePreview& p) {
      OpenPage page = pages_.Open(path);
      const std::size_t met = visits_.Count(path, page.identity);
      visits_.Add(path, page.identity);
      if (met == 0) return pages_.Run(page.file, *page.folder, path, nullptr, p);
      FileHandle text = TextBefore(std::move(page.file), page.identity, met, *page.folder);
      FileHandle result = CreateInMemory(path);
      pages_.Run(text, *page.folder, path, &result, p);
      texts_[{page.identity.device, page.identity.inode}] = std::move(result);
      p.met_before = met;
    });
  }

  // The page's visit, from `first`, made ahead as a first visit: it stands
  // unless the file it found was met before (under another name: a link).
  PagePreview Visit(const std::string& path, FirstVisit first) {
    if (!first.found) return std::move(first.preview);
    if (visits_.Count(path, *first.found) > 0) return Preview(path);
    visits_.Add(path, *first.found);
    return std::move(first.preview);
  }

 private:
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
      pages_.Run(text, folder, text.path(), &next, unused);
      next.Rewind();
      text = std::move(next);
    }
    return text;
  }

  PagePreviewer pages_;
  PageVisits visits_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, FileHandle> texts_;  // of pages met again
};

// Threads that preview pages side by side: about the cores, but reading
// small pages gains little past a few (the kernel's work on each page
// takes locks of its own).
std::size_t PreviewThreads() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMostPreviewThreads);
}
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
  PreviewRun run(find_text, new_notice, max_samples, whole_page, mode, 1);
  return Previewer(run).Preview(path);
}

void PreviewBatch(const FileList& file_list, std::string_view find_text,
                  std::string_view new_notice,
                  const std::function<bool(std::size_t index, PagePreview)>& each,
                  std::size_t max_samples, bool whole_page, const RewriteMode& mode) {
  const std::size_t threads = PreviewThreads();
  // A diff keeps each page's changed lines whole until it is said: a page a
  // thread waits then, not many.
  const std::size_t window = (whole_page ? 1 : kPagesAheadAThread) * (threads + 1);
  PreviewRun run(find_text, new_notice, max_samples, whole_page, mode, window);
  Previewer previewer(run);
  // An entry waiting its turn: a page named before is previewed in its
  // turn, from what the visits before leave; any other ahead of it.
  struct Entry {
    FileListEntry entry;
    bool named_before = false;
    FirstVisit first;
  };
  std::vector<Entry> entries(window);
  std::unordered_set<std::size_t> names;  // of the pages taken; one that is
                                          // wrongly found there is only taken in its turn
  std::vector<std::unique_ptr<PagePreviewer>> previewers(threads + 1);
  WorkerPool pool(threads);
  RunInOrder(pool, threads, file_list.size(), window,
             {.take =
                  [&](std::size_t index, std::size_t slot) {
                    Entry& e = entries[slot];
                    e.entry = file_list[index];
                    e.named_before = e.entry.checked &&
                                     !names.insert(std::hash<std::string>()(e.entry.path)).second;
                  },
              .make =
                  [&](std::size_t, std::size_t slot, std::size_t worker) {
                    Entry& e = entries[slot];
                    if (!e.entry.checked || e.named_before) return;
                    if (!previewers[worker]) previewers[worker] = std::make_unique<PagePreviewer>(run);
                    e.first = previewers[worker]->First(e.entry.path);
                  },
              .hand_on =
                  [&](std::size_t index, std::size_t slot) {
                    Entry& e = entries[slot];
                    if (!e.entry.checked) return true;
                    return each(index, e.named_before ? previewer.Preview(e.entry.path)
                                                      : previewer.Visit(e.entry.path, std::move(e.first)));
                  }});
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
