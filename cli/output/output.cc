/*
 * Takes the events of a run one at a time, keeps the totals and prints each event in the form the
 * options select. JSON wins over a diff, and a diff over report lines. The constructor already
 * prints the JSON run object, so it has to run before the first event, and Summary reads the
 * totals, so it belongs after the last.
 */
#include "cli/output/output.h"

#include <unistd.h>

#include <cstdio>

#include "cli/output/messages.h"
#include "engine/text/show_bytes.h"

namespace quillane {
namespace {

// Under kAuto the question is put to standard output, where the diff goes, so a diff sent to a
// file or a pipe carries no colour codes.
bool ColorOn(Color color) {
  return color == Color::kAlways || (color == Color::kAuto && ::isatty(STDOUT_FILENO));
}

void Print(const std::string& line) { std::printf("%s\n", line.c_str()); }

}  // namespace

Output::Output(const Options& o)
    : dry_run_(o.dry_run), report_(o.report || o.json || o.dry_run), json_(o.json), diff_(o.diff),
      color_(ColorOn(o.color.value_or(Color::kAuto))) {
  if (json_) Print(JsonRun(dry_run_));
}

void Output::Warning(const std::string& message, const std::string* path) {
  PrintLine("warning: " + (path != nullptr ? ShowBytes(*path) + ": " : std::string()) + message);
  if (json_) Print(JsonWarning(message, path));
}

void Output::RunWarnings(std::string_view find_text, std::string_view new_notice,
                         const RewriteMode& mode) {
  for (const std::string& text : WarningTexts(WarningsFor(find_text, new_notice, mode))) Warning(text);
}

void Output::Excluded(const std::string& path) {
  ++totals_.excluded;
  if (json_) Print(JsonExcluded(path));
}

void Output::PassedOver(const EInOutError& why) {
  ++totals_.passed_over;
  Warning("passed over by the scan: " + Describe(why), &why.path());
}

void Output::Page(const PagePreview& page) {
  totals_.Add(page.outcome);
  if (json_)
    Print(JsonPage(page.outcome, dry_run_));
  else if (diff_)
    std::fputs(PageDiff(page, color_).c_str(), stdout);
  else if (report_)
    Print(PageLine(page.outcome));
}

void Output::FailedPage(const std::string& path, const std::string& message,
                        const std::string& scratch_copy) {
  // A failed page does not go through totals_.Add, so pages is raised here as well; the summary
  // takes the unchanged pages to be pages less failed less changed.
  ++totals_.pages;
  ++totals_.failed;
  if (json_)
    Print(JsonFailedPage(path, message, scratch_copy));
  else if (dry_run_ && !diff_)
    Print(ShowBytes(path) + ": cannot be rewritten: " + message);
  else if (!dry_run_ && report_)
    Print(FailedPageLine(path, message, scratch_copy));
}

void Output::FailedSource(const EInOutError& why) {
  PrintFailure(why.path(), Describe(why));
  if (json_) Print(JsonFailedSource(why.path(), Describe(why)));
}

void Output::Summary() {
  if (json_)
    Print(JsonSummary(totals_, dry_run_));
  else if (report_ && !dry_run_)
    Print(RunSummary(totals_));
}

}  // namespace quillane
