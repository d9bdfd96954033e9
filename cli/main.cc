// quillane-batch: runs the replace batch over pages named on the command
// line, read from lists, or found by scanning folders.
//
// Every page is a checked entry, in the order given. Exit 0 on success, 1 at
// the first failing file (one line on standard error), 2 for a usage error.
// Whatever goes wrong, and however (out of memory, a thread that cannot be
// started), the run ends with one line and exit 1, after the same clean-up
// as a failing page: never an abort.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "engine/io_error.h"
#include "engine/journal.h"
#include "engine/preview.h"
#include "engine/replace_batch.h"
#include "engine/show_bytes.h"
#include "engine/undo.h"
#include "options.h"
#include "page_list.h"
#include "report.h"
#include "version.h"

namespace quillane {
namespace {

constexpr char kProgram[] = "quillane-batch";

// Why a path that is refused is refused, where the message alone would
// mislead: "File access denied" for a folder, "Invalid filename" for a
// --scan of a file.
std::string WhyRefused(const EInOutError& error) {
  struct stat st;
  if (error.path().empty() || ::stat(error.path().c_str(), &st) != 0) return {};
  if (error.number() == kAccessDenied && error.host_errno() == 0) {
    if (S_ISDIR(st.st_mode)) return " (a directory)";
    if (!S_ISREG(st.st_mode)) return " (not a regular file)";
  }
  if (error.host_errno() == ENOTDIR && !S_ISDIR(st.st_mode)) return " (not a folder)";
  return {};
}

// The message, with the host's own words added to "I/O error N".
std::string Describe(const EInOutError& error) {
  std::string text = error.what();
  if (text.rfind("I/O error ", 0) != 0) return text + WhyRefused(error);
  if (error.host_errno() != 0) return text + " (" + std::strerror(error.host_errno()) + ")";
  if (error.number() == kSharingViolation) return text + " (in use by another program)";
  return text;
}

void PrintLine(const std::string& text) { std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str()); }

void PrintFailure(const std::string& path, const std::string& message) {
  PrintLine(ShowBytes(path) + ": " + message);
}

// One line for any failure: a file operation's names its file; anything
// else says what it was.
void PrintAnyFailure(std::exception_ptr failure, const std::string& scratch_copy = {}) {
  try {
    std::rethrow_exception(failure);
  } catch (const EInOutError& error) {
    std::string message = Describe(error);
    if (!scratch_copy.empty()) message += "; its complete text is in " + ShowBytes(scratch_copy);
    PrintFailure(error.path(), message);
  } catch (const std::bad_alloc&) {
    PrintLine("out of memory");
  } catch (const std::exception& error) {
    PrintLine(ShowBytes(error.what()));
  } catch (...) {
    PrintLine("unexpected failure");
  }
}

// What goes to standard output: the report's lines or JSON Lines, or
// nothing; warnings go to standard error, and into the JSON too.
class Output {
 public:
  Output(const Options& o)
      : dry_run_(o.dry_run), report_(o.report || o.json || o.dry_run), json_(o.json), diff_(o.diff),
        color_(ColorOn(o.color.value_or(Color::kAuto))) {
    if (json_) Print(JsonRun(dry_run_));
  }

  bool reports() const { return report_; }

  void Warning(const std::string& message, const std::string* path = nullptr) {
    PrintLine("warning: " + (path != nullptr ? ShowBytes(*path) + ": " : std::string()) + message);
    if (json_) Print(JsonWarning(message, path));
  }

  void RunWarnings(std::string_view find_text, std::string_view new_notice) {
    for (const std::string& text : WarningTexts(WarningsFor(find_text, new_notice))) Warning(text);
  }

  void Page(const PagePreview& page) {
    totals_.Add(page.outcome);
    if (json_)
      Print(JsonPage(page.outcome, dry_run_));
    else if (diff_)
      std::fputs(PageDiff(page, color_).c_str(), stdout);
    else if (report_)
      Print(PageLine(page.outcome));
  }

  void FailedPage(const std::string& path, const std::string& message, const std::string& scratch_copy) {
    ++totals_.pages;
    ++totals_.failed;
    if (json_)
      Print(JsonFailedPage(path, message, scratch_copy));
    else if (dry_run_ && !diff_)
      Print(ShowBytes(path) + ": cannot be read: " + message);
    else if (!dry_run_ && report_)
      Print(FailedPageLine(path, message, scratch_copy));
  }

  void Summary() {
    if (json_)
      Print(JsonSummary(totals_, dry_run_));
    else if (report_ && !dry_run_)
      Print(RunSummary(totals_));
  }

  const Totals& totals() const { return totals_; }

 private:
  static bool ColorOn(Color color) {
    return color == Color::kAlways || (color == Color::kAuto && ::isatty(STDOUT_FILENO));
  }
  static void Print(const std::string& line) { std::printf("%s\n", line.c_str()); }

  const bool dry_run_, report_, json_, diff_, color_;
  Totals totals_;
};

// Writes nothing; every page is said, whatever happens to the others.
int DryRun(const FileList& pages, const std::string& find_text, const std::string& new_notice,
           Output& out, bool diff, const RewriteMode& mode) {
  PreviewBatch(
      pages, find_text, new_notice,
      [&](std::size_t, const PagePreview& page) {
        if (page.error.empty()) {
          out.Page(page);
        } else {
          const std::string message = page.failure ? Describe(*page.failure) : page.error;
          PrintFailure(page.outcome.path, message);
          out.FailedPage(page.outcome.path, message, {});
        }
        return true;
      },
      diff ? SIZE_MAX : 5, diff, mode);
  out.Summary();
  return out.totals().failed == 0 ? 0 : 1;
}

// The progress line on standard error: "page N of M, X MiB, Y MiB/s". On a
// terminal it is written over in place, a few times a second; elsewhere
// each page gets a line of its own.
class Progress {
 public:
  explicit Progress(const FileList& pages)
      : terminal_(::isatty(STDERR_FILENO)), start_(std::chrono::steady_clock::now()) {
    for (std::size_t i = 0; i < pages.size(); ++i) total_ += pages[i].checked;
  }
  ~Progress() {
    if (terminal_ && page_ > 0) std::fputc('\n', stderr);
  }

  void Started(const PageOutcome& page) {
    ++page_;
    bytes_ += page.bytes_before;
    const auto now = std::chrono::steady_clock::now();
    if (terminal_ && page_ < total_ && now - shown_ < std::chrono::milliseconds(100)) return;
    shown_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double mib = static_cast<double>(bytes_) / (1 << 20);
    std::fprintf(stderr, "%s%s: page %zu of %zu, %.1f MiB, %.1f MiB/s%s", terminal_ ? "\r" : "",
                 kProgram, page_, total_, mib, seconds > 0 ? mib / seconds : 0.0,
                 terminal_ ? "\033[K" : "\n");
  }

 private:
  const bool terminal_;
  const std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point shown_;
  std::size_t total_ = 0;
  std::size_t page_ = 0;
  std::uint64_t bytes_ = 0;
};

// Why a page was not restored, in words.
std::string NotRestored(const UndonePage& page) {
  if (page.reason != UndoReason::kFailed) return ReasonText(page.reason);
  const std::string state = page.scratch_copy.empty()
                                ? "the page is as it was"
                                : "the page is written part way; its complete scratch copy is " +
                                      ShowBytes(page.scratch_copy);
  return Describe(*page.error) + " while restoring it; " + state + "; its original is the " +
         std::to_string(page.original_size) + " bytes at byte " + std::to_string(page.original_offset) +
         " of " + ShowBytes(page.original_copy);
}

// Undoes a journaled run; says each page that was not restored, and why.
int Undo(const std::string& folder) {
  int status = 0;
  for (const UndonePage& page : UndoRun(folder).pages) {
    if (!page.scratch_copy_left.empty())
      PrintLine("warning: " + ShowBytes(page.scratch_copy_left) +
                ": the finished scratch copy could not be removed (the page is restored; delete it)");
    if (page.reason == UndoReason::kRestored) continue;
    PrintFailure(page.path, "not restored: " + NotRestored(page));
    status = 1;
  }
  return status;
}

int Run(const FileList& pages, const std::string& find_text, const std::string& new_notice,
        const Options& options, Output& out) {
  PageOutcome failed;
  BatchHooks hooks;
  hooks.group_pages = options.group_pages.value_or(kDefaultGroupPages);
  hooks.flush_method = options.flush_method.value_or(FlushMethod::kEachFile);
  hooks.mode = options.mode;
  std::optional<Progress> progress;
  if (options.progress) {
    progress.emplace(pages);
    hooks.page_started = [&](const PageOutcome& page) { progress->Started(page); };
  }
  std::optional<Journal> journal;
  if (options.journal_folder) {
    journal.emplace(*options.journal_folder);
    hooks.journal = &*journal;
  }
  hooks.page_rewritten = [&](const PageOutcome& outcome) {
    if (!outcome.scratch_copy_left.empty())
      out.Warning("the finished scratch copy could not be removed (the page is rewritten; delete it)",
                  &outcome.scratch_copy_left);
    out.Page(PagePreview{.outcome = outcome});
  };
  hooks.page_failed = [&](const PageOutcome& outcome) { failed = outcome; };
  hooks.page_unchanged = [&](const PageOutcome& outcome) { out.Page(PagePreview{.outcome = outcome}); };
  // Whatever stops the batch, the journal is closed and flushed and the
  // report finished before the failure is said.
  std::exception_ptr failure;
  try {
    RunReplaceBatch(pages, find_text, new_notice, hooks);
  } catch (const EAbort&) {
    // A list or a scan that gave no page: nothing to do.
  } catch (...) {
    failure = std::current_exception();
  }
  progress.reset();
  int status = 0;
  if (failure != nullptr) {
    PrintAnyFailure(failure, failed.kept_scratch_copy);
    status = 1;
    try {
      std::rethrow_exception(failure);
    } catch (const EInOutError& error) {
      out.FailedPage(failed.path.empty() ? error.path() : failed.path, Describe(error),
                     failed.kept_scratch_copy);
    } catch (...) {
    }
  }
  if (journal) {
    try {
      journal->Close();
    } catch (...) {
      PrintAnyFailure(std::current_exception());
      status = 1;
    }
  }
  out.Summary();
  return status;
}

int Main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  if (options.help) {
    PrintHelp(stdout);
    return 0;
  }
  if (options.version) {
    std::printf("%s %s\n", kProgram, QUILLANE_VERSION);
    return 0;
  }
  if (options.undo_folder) return Undo(*options.undo_folder);

  Output out(options);
  if (out.reports()) out.RunWarnings(*options.find_text, *options.new_notice);
  CollectHooks collect;
  collect.passed_over = [&](const EInOutError& why) {
    out.Warning("passed over by the scan: " + Describe(why), &why.path());
  };
  collect.reading_terminal = [] {
    PrintLine("reading the list of pages from standard input (the terminal); end it with Ctrl-D");
  };
  const PageList pages = CollectPages(options.sources, options.nul_separated,
                                      options.mask.value_or(kDefaultScanMask), collect);
  if (pages.size() == 0) out.Warning("no pages to process");
  return options.dry_run ? DryRun(pages, *options.find_text, *options.new_notice, out, options.diff,
                                  options.mode)
                         : Run(pages, *options.find_text, *options.new_notice, options, out);
}

}  // namespace
}  // namespace quillane

int main(int argc, char** argv) {
  // For telling which bytes of a path the terminal can show.
  std::setlocale(LC_CTYPE, "");
  try {
    return quillane::Main(argc, argv);
  } catch (const quillane::UsageError& error) {
    quillane::PrintLine(error.what());
    quillane::PrintUsage(stderr);
    return 2;
  } catch (...) {
    quillane::PrintAnyFailure(std::current_exception());
    return 1;
  }
}
