// quillane-batch: runs the replace batch over pages named on the command
// line, read from lists, or found by scanning folders.
//
// Every page is a checked entry, in the order given. Exit 0 on success, 1 at
// the first failing file (one line on standard error), 2 for a usage error.
// Whatever goes wrong, and however (out of memory, a thread that cannot be
// started), the run ends with one line and exit 1, after the same clean-up
// as a failing page: never an abort.

#include <unistd.h>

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

// The message, with the host's own words added to "I/O error N".
std::string Describe(const EInOutError& error) {
  std::string text = error.what();
  if (text.rfind("I/O error ", 0) != 0) return text;
  if (error.host_errno() != 0) return text + " (" + std::strerror(error.host_errno()) + ")";
  if (error.number() == kSharingViolation) return text + " (in use by another program)";
  return text;
}

void PrintLine(const std::string& text) { std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str()); }

void PrintFailure(const std::string& path, const std::string& message) {
  PrintLine(ShowBytes(path) + ": " + message);
}

void PrintWarning(const std::string& text) { PrintLine("warning: " + text); }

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

void PrintWarnings(std::string_view find_text, std::string_view new_notice) {
  for (const std::string& text : WarningTexts(WarningsFor(find_text, new_notice))) PrintWarning(text);
}

struct Output {
  bool report = false;
  bool json = false;
  bool diff = false;
  bool color = false;
};

Output OutputOf(const Options& o) {
  const Color color = o.color.value_or(Color::kAuto);
  // JSON on a real run reports the pages rewritten.
  return {o.report || (o.json && !o.dry_run), o.json, o.diff,
          color == Color::kAlways || (color == Color::kAuto && ::isatty(STDOUT_FILENO))};
}

// Writes nothing; every page is said, whatever happens to the others.
int DryRun(const FileList& pages, const std::string& find_text, const std::string& new_notice,
           const Output& out, const RewriteMode& mode) {
  PrintWarnings(find_text, new_notice);
  std::uint64_t total = 0, changed = 0, replacements = 0, unreadable = 0;
  PreviewBatch(
      pages, find_text, new_notice,
      [&](std::size_t, const PagePreview& page) {
        ++total;
        if (!page.error.empty()) {
          ++unreadable;
          PrintFailure(page.outcome.path, page.error);
          if (out.json)
            std::printf("%s\n", PageJson(page).c_str());
          else if (!out.diff)
            std::printf("%s: cannot be read: %s\n", ShowBytes(page.outcome.path).c_str(),
                        page.error.c_str());
          return true;
        }
        changed += page.changes;
        replacements += page.outcome.pass_one + page.outcome.pass_two;
        if (out.json)
          std::printf("%s\n", PageJson(page).c_str());
        else if (out.diff)
          std::fputs(PageDiff(page, out.color).c_str(), stdout);
        else
          std::printf("%s\n", PageLine(page).c_str());
        return true;
      },
      out.diff ? SIZE_MAX : 5, out.diff, mode);
  if (out.json)
    std::printf("{\"summary\":{\"pages\":%llu,\"changed\":%llu,\"replacements\":%llu,"
                "\"unreadable\":%llu}}\n",
                static_cast<unsigned long long>(total), static_cast<unsigned long long>(changed),
                static_cast<unsigned long long>(replacements),
                static_cast<unsigned long long>(unreadable));
  return unreadable == 0 ? 0 : 1;
}

// The failing page in the report: its message and what it holds now.
void PrintFailedPage(const PageOutcome& page, const std::string& message, bool json) {
  const std::string& scratch = page.kept_scratch_copy;
  if (json) {
    std::printf("{\"path\":\"%s\",\"error\":\"%s\",\"scratch_copy\":%s}\n",
                ShowBytes(page.path, ShowAs::kJson).c_str(), ShowBytes(message, ShowAs::kJson).c_str(),
                scratch.empty() ? "null" : ("\"" + ShowBytes(scratch, ShowAs::kJson) + "\"").c_str());
    return;
  }
  const std::string state = scratch.empty()
                                ? "the page is as it was"
                                : "the page is written part way; its complete scratch copy is " +
                                      ShowBytes(scratch);
  std::printf("%s: failed: %s; %s\n", ShowBytes(page.path).c_str(), message.c_str(), state.c_str());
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

// The report's view of a page the batch rewrote.
PagePreview Rewritten(const PageOutcome& outcome) {
  PagePreview page;
  page.outcome = outcome;
  page.changes = outcome.pass_one + outcome.pass_two + outcome.line_ends_changed > 0 ||
                 outcome.bytes_before != outcome.bytes_after;
  return page;
}

// A finished scratch copy that could not be removed: the page is done.
void WarnScratchCopyLeft(const std::string& scratch_copy, const char* page_is) {
  if (scratch_copy.empty()) return;
  PrintWarning(ShowBytes(scratch_copy) + ": the finished scratch copy could not be removed (the page is " +
               page_is + "; delete it)");
}

// Why a page was not restored, in words.
std::string NotRestored(const UndonePage& page) {
  if (page.reason != UndoReason::kFailed) return ReasonText(page.reason);
  const std::string state = page.scratch_copy.empty()
                                ? "the page is as it was"
                                : "the page is written part way; its complete scratch copy is " +
                                      ShowBytes(page.scratch_copy);
  return Describe(*page.error) + " while restoring it; " + state + "; its original is " +
         ShowBytes(page.original_copy);
}

// Undoes a journaled run; says each page that was not restored, and why.
int Undo(const std::string& folder) {
  int status = 0;
  for (const UndonePage& page : UndoRun(folder).pages) {
    WarnScratchCopyLeft(page.scratch_copy_left, "restored");
    if (page.reason == UndoReason::kRestored) continue;
    PrintFailure(page.path, "not restored: " + NotRestored(page));
    status = 1;
  }
  return status;
}

int Run(const FileList& pages, const std::string& find_text, const std::string& new_notice,
        const Options& options) {
  const Output out = OutputOf(options);
  std::uint64_t rewritten = 0, unchanged = 0, replacements = 0;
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
    WarnScratchCopyLeft(outcome.scratch_copy_left, "rewritten");
    if (!out.report) return;
    ++rewritten;
    replacements += outcome.pass_one + outcome.pass_two;
    const PagePreview page = Rewritten(outcome);
    std::printf("%s\n", (out.json ? PageJson(page) : PageLine(page)).c_str());
  };
  hooks.page_failed = [&](const PageOutcome& outcome) { failed = outcome; };
  hooks.page_unchanged = [&](const PageOutcome& outcome) {
    if (!out.report) return;
    ++unchanged;
    replacements += outcome.pass_one + outcome.pass_two;
    PagePreview page = Rewritten(outcome);
    page.changes = false;
    std::printf("%s\n", (out.json ? PageJson(page) : PageLine(page)).c_str());
  };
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
    if (out.report) {
      try {
        std::rethrow_exception(failure);
      } catch (const EInOutError& error) {
        PrintFailedPage(failed, Describe(error), out.json);
      } catch (...) {
      }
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
  if (out.report && out.json)
    std::printf("{\"summary\":{\"pages_rewritten\":%llu,\"pages_unchanged\":%llu,"
                "\"replacements\":%llu}}\n",
                static_cast<unsigned long long>(rewritten),
                static_cast<unsigned long long>(unchanged),
                static_cast<unsigned long long>(replacements));
  else if (out.report)
    std::printf("%s\n", RunSummary(rewritten, unchanged, replacements).c_str());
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

  const PageList pages = CollectPages(options.sources, options.nul_separated,
                                      options.mask.value_or(kDefaultScanMask));
  return options.dry_run ? DryRun(pages, *options.find_text, *options.new_notice, OutputOf(options),
                                  options.mode)
                         : Run(pages, *options.find_text, *options.new_notice, options);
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
