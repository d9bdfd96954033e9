// What quillane-batch writes to standard output: the report's lines, a
// diff, or JSON Lines, or nothing; warnings go to standard error, and into
// the JSON too. It keeps the totals for the summary.
#pragma once

#include <string>
#include <string_view>

#include "cli/options/options.h"
#include "cli/output/report.h"
#include "engine/run/preview.h"

namespace quillane {

class EInOutError;

class Output {
 public:
  explicit Output(const Options& options);

  bool reports() const { return report_; }
  const Totals& totals() const { return totals_; }

  void Warning(const std::string& message, const std::string* path = nullptr);
  // The warnings about the find text and the notice themselves.
  void RunWarnings(std::string_view find_text, std::string_view new_notice, const RewriteMode& mode);
  // What a scan left out, counted (and listed in the JSON), and what it
  // could not look at, counted and warned of.
  void Excluded(const std::string& path);
  void PassedOver(const EInOutError& why);
  void Page(const PagePreview& page);
  void FailedPage(const std::string& path, const std::string& message, const std::string& scratch_copy);
  // A list or a folder to scan that could not be read: said on standard
  // error and in the JSON.
  void FailedSource(const EInOutError& why);
  void Summary();

 private:
  const bool dry_run_, report_, json_, diff_, color_;
  Totals totals_;
};

}  // namespace quillane
