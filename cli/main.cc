// quillane-batch: runs the replace batch over files named on the command line.
//
//   quillane-batch --find TEXT --replace TEXT [--] FILE...
//
// Every FILE is a checked entry, in the order given. Exit 0 on success, 1 at
// the first failing file (one line on standard error), 2 for a usage error.

#include <getopt.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "quote.h"
#include "engine/io_error.h"
#include "engine/replace_batch.h"
#include "version.h"

namespace {

constexpr char kProgram[] = "quillane-batch";

void PrintUsage(std::FILE* to) {
  std::fprintf(to, "Usage: %s --find TEXT --replace TEXT [--] FILE...\n", kProgram);
}

void PrintHelp() {
  PrintUsage(stdout);
  std::printf(
      "Rewrites each FILE in place, replacing the first occurrence of TEXT in\n"
      "every line, as the Quillane window does for its checked files.\n"
      "\n"
      "  --find TEXT      the text to find, as bytes; may be empty\n"
      "  --replace TEXT   the new notice, as bytes; may be empty\n"
      "  --help           show this help and exit\n"
      "  --version        show the version and exit\n"
      "\n"
      "Lines end at CR; every line is written back ended by CR LF. Exit status:\n"
      "0 success, 1 a file operation failed, 2 usage error.\n");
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

}  // namespace

int main(int argc, char** argv) {
  // For telling which bytes of a path the terminal can show.
  std::setlocale(LC_CTYPE, "");
  enum { kFind = 'f', kReplace = 'r', kHelp = 'h', kVersion = 'V' };
  const option options[] = {
      {"find", required_argument, nullptr, kFind},
      {"replace", required_argument, nullptr, kReplace},
      {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0},
  };
  std::optional<std::string> find_text;
  std::optional<std::string> new_notice;
  opterr = 0;
  for (int opt; (opt = getopt_long(argc, argv, ":", options, nullptr)) != -1;) {
    switch (opt) {
      case kFind: find_text = optarg; break;
      case kReplace: new_notice = optarg; break;
      case kHelp: PrintHelp(); return 0;
      case kVersion: std::printf("%s %s\n", kProgram, QUILLANE_VERSION); return 0;
      case ':': return UsageError("an option needs a TEXT argument");
      default: return UsageError("unknown option");
    }
  }
  if (!find_text) return UsageError("--find is missing");
  if (!new_notice) return UsageError("--replace is missing");
  if (optind >= argc) return UsageError("no FILE given");

  std::vector<quillane::FileListEntry> entries;
  for (int i = optind; i < argc; ++i) entries.push_back({argv[i], true});
  try {
    quillane::RunReplaceBatch(quillane::VectorFileList(std::move(entries)), *find_text,
                              *new_notice);
  } catch (const quillane::EInOutError& error) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, quillane::QuoteBytes(error.path()).c_str(),
                 Describe(error).c_str());
    return 1;
  }
  return 0;
}
