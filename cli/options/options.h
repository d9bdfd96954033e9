// The command line of quillane-batch, read strictly: every option by its
// whole name or a prefix that names one option alone, each value checked
// (numbers in range, words from their list), and every combination in which
// an option would have no effect refused. A wrong command line raises
// UsageError, whose message says what was wrong.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/forms/rewrite_mode.h"
#include "engine/rewrite/flush_method.h"
#include "cli/options/page_list.h"
#include "cli/options/usage_error.h"

namespace quillane {

enum class Color { kAuto, kAlways, kNever };

struct Options {
  bool help = false;
  bool version = false;
  std::optional<std::string> undo_folder;  // --undo: nothing else is read

  std::optional<std::string> find_text;
  std::optional<std::string> new_notice;
  std::vector<PageSource> sources;  // --files-from, --scan and FILEs, in order
  bool nul_separated = false;
  std::optional<std::string> mask;
  std::vector<std::string> excludes;  // --exclude, each a mask of its own
  bool default_excludes = true;       // off with --no-default-excludes
  bool dry_run = false;
  bool diff = false;
  bool report = false;
  bool json = false;
  std::optional<Color> color;
  std::optional<std::string> journal_folder;
  bool progress = false;
  std::optional<std::size_t> group_pages;
  std::optional<FlushMethod> flush_method;
  bool keep_going = false;
  RewriteMode mode;  // --every-form, --keep-line-ends
};

inline constexpr std::size_t kMaxGroupPages = 65536;

// Raises UsageError.
Options ParseOptions(int argc, const char* const* argv);

void PrintUsage(std::FILE* to);
void PrintHelp(std::FILE* to);

}  // namespace quillane
