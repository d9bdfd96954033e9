// quillane-batch: runs the replace batch over pages named on the command
// line, read from lists, or found by scanning folders.
//
// Every page is a checked entry, in the order given. Exit 0 on success, 1 at
// the first failing file (one line on standard error), 2 for a usage error.

#include <getopt.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/io_error.h"
#include "engine/replace_batch.h"
#include "page_list.h"
#include "quote.h"
#include "version.h"

namespace {

constexpr char kProgram[] = "quillane-batch";

void PrintUsage(std::FILE* to) {
  std::fprintf(to,
               "Usage: %s --find TEXT --replace TEXT [--files-from LIST] [--scan FOLDER]\n"
               "       [--mask MASK] [-0] [--] [FILE]...\n",
               kProgram);
}

void PrintHelp() {
  PrintUsage(stdout);
  std::printf(
      "Rewrites each page in place, replacing the first occurrence of TEXT in\n"
      "every line, as the Quillane window does for its checked files.\n"
      "\n"
      "  --find TEXT          the text to find, as bytes; may be empty\n"
      "  --replace TEXT       the new notice, as bytes; may be empty\n"
      "  --files-from LIST    also the pages listed in LIST, one a line (- reads\n"
      "                       standard input)\n"
      "  -0, --null           the lists separate their paths by NUL bytes\n"
      "  --scan FOLDER        also the pages in FOLDER's whole tree whose names\n"
      "                       match the mask (symbolic links are not followed)\n"
      "  --mask MASK          the mask for --scan, patterns with * and ?\n"
      "                       separated by ; (default %s)\n"
      "  --help               show this help and exit\n"
      "  --version            show the version and exit\n"
      "\n"
      "Pages come in the order of the options (--files-from, --scan), then the\n"
      "FILEs. Lines end at CR; every line is written back ended by CR LF.\n"
      "Exit status: 0 success, 1 a file operation failed, 2 usage error.\n",
      quillane::kDefaultScanMask);
}

// The message, with the host's own words added to "I/O error N".
std::string Describe(const quillane::EInOutError& error) {
  std::string text = error.what();
  if (text.rfind("I/O error ", 0) != 0) return text;
  if (error.host_errno() != 0) return text + " (" + std::strerror(error.host_errno()) + ")";
  if (error.number() == quillane::kSharingViolation) return text + " (in use by another program)";
  return text;
}

int UsageError(const char* problem) {
  if (problem != nullptr) std::fprintf(stderr, "%s: %s\n", kProgram, problem);
  PrintUsage(stderr);
  return 2;
}

int Failure(const quillane::EInOutError& error) {
  std::fprintf(stderr, "%s: %s: %s\n", kProgram, quillane::QuoteBytes(error.path()).c_str(),
               Describe(error).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // For telling which bytes of a path the terminal can show.
  std::setlocale(LC_CTYPE, "");
  enum { kFind = 'f', kReplace = 'r', kFilesFrom = 'l', kNull = '0', kScan = 's', kMask = 'm',
         kHelp = 'h', kVersion = 'V' };
  const option options[] = {
      {"find", required_argument, nullptr, kFind},
      {"replace", required_argument, nullptr, kReplace},
      {"files-from", required_argument, nullptr, kFilesFrom},
      {"null", no_argument, nullptr, kNull},
      {"scan", required_argument, nullptr, kScan},
      {"mask", required_argument, nullptr, kMask},
      {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0},
  };
  std::optional<std::string> find_text;
  std::optional<std::string> new_notice;
  std::vector<quillane::PageSource> sources;
  bool nul_separated = false;
  std::string mask = quillane::kDefaultScanMask;
  opterr = 0;
  for (int opt; (opt = getopt_long(argc, argv, ":0", options, nullptr)) != -1;) {
    switch (opt) {
      case kFind: find_text = optarg; break;
      case kReplace: new_notice = optarg; break;
      case kFilesFrom: sources.push_back({quillane::PageSource::kList, optarg}); break;
      case kNull: nul_separated = true; break;
      case kScan: sources.push_back({quillane::PageSource::kScan, optarg}); break;
      case kMask: mask = optarg; break;
      case kHelp: PrintHelp(); return 0;
      case kVersion: std::printf("%s %s\n", kProgram, QUILLANE_VERSION); return 0;
      case ':': return UsageError("an option needs an argument");
      default: return UsageError("unknown option");
    }
  }
  if (!find_text) return UsageError("--find is missing");
  if (!new_notice) return UsageError("--replace is missing");
  for (int i = optind; i < argc; ++i) sources.push_back({quillane::PageSource::kFile, argv[i]});
  if (sources.empty()) return UsageError("no FILE given");

  try {
    std::vector<quillane::FileListEntry> entries;
    for (std::string& path : quillane::CollectPages(sources, nul_separated, mask))
      entries.push_back({std::move(path), true});
    quillane::RunReplaceBatch(quillane::VectorFileList(std::move(entries)), *find_text,
                              *new_notice);
  } catch (const quillane::EInOutError& error) {
    return Failure(error);
  } catch (const quillane::EAbort&) {
    // A list or a scan that gave no page: nothing to do.
  }
  return 0;
}
