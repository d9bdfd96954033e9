// quillane-batch: runs the replace batch over pages named on the command
// line, read from lists, or found by scanning folders.
//
// Every page is a checked entry, in the order given. Exit 0 on success, 1 at
// the first failing file (one line on standard error), 2 for a usage error.
// Whatever goes wrong, and however (out of memory, a thread that cannot be
// started), the run ends with one line and exit 1, after the same clean-up
// as a failing page: never an abort.
#include <clocale>
#include <cstdio>
#include <exception>

#include "cli/commands/commands.h"
#include "cli/options/options.h"
#include "cli/options/page_list.h"
#include "cli/output/messages.h"
#include "cli/output/output.h"
#include "engine/text/show_bytes.h"
#include "version.h"

namespace quillane {
namespace {

std::string UnusedExclude(const std::string& pattern) {
  std::string text = "--exclude " + ShowBytes(pattern) + " left nothing out";
  if (pattern.find('/') != std::string::npos)
    text += " (a path is taken below each scanned folder: " + ShowBytes("./old") + " for FOLDER/old)";
  return text;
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
  if (out.reports()) out.RunWarnings(*options.find_text, *options.new_notice, options.mode);
  CollectHooks collect;
  collect.passed_over = [&](const EInOutError& why) { out.PassedOver(why); };
  collect.excluded = [&](const std::string& path) { out.Excluded(path); };
  collect.reading_terminal = [] {
    PrintLine("reading the list of pages from standard input (the terminal); end it with Ctrl-D");
  };
  ScanExcludes excludes;
  if (options.default_excludes) excludes.Add(kDefaultExcludes);
  for (const std::string& pattern : options.excludes) excludes.Add(pattern);
  PageList pages;
  try {
    pages = CollectPages(options.sources, options.nul_separated, options.mask.value_or(kDefaultScanMask),
                         excludes, collect);
  } catch (const EInOutError& why) {
    // Pages are taken from a whole command line or not at all; the summary
    // still ends what was said.
    out.FailedSource(why);
    out.Summary();
    return 1;
  }
  // An exclude that left nothing out was most likely meant otherwise: the
  // pages it was to spare are in the run.
  const std::size_t first_given = options.default_excludes ? 1 : 0;
  for (const std::size_t added : excludes.Unused())
    if (added >= first_given) out.Warning(UnusedExclude(options.excludes[added - first_given]));
  if (pages.size() == 0) out.Warning("no pages to process");
  return options.dry_run ? DryRun(pages, options, out) : Run(pages, options, out);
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
