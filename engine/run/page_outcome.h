// The pages a run is given, and what it did to each: the one record of a
// page that the batch, the preview and both front ends share.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/forms/matcher.h"
#include "engine/sys/io_error.h"

namespace quillane {

struct FileListEntry {
  std::string path;
  bool checked = true;
};

// Anything that lists entries: `size()` and `operator[]` giving a
// FileListEntry. The window hands its list control in through this.
class FileList {
 public:
  virtual ~FileList() = default;
  virtual std::size_t size() const = 0;
  virtual FileListEntry operator[](std::size_t index) const = 0;
};

class VectorFileList : public FileList {
 public:
  explicit VectorFileList(std::vector<FileListEntry> entries) : entries_(std::move(entries)) {}
  std::size_t size() const override { return entries_.size(); }
  FileListEntry operator[](std::size_t index) const override { return entries_[index]; }

 private:
  std::vector<FileListEntry> entries_;
};

// What the batch did to one page.
struct PageOutcome {
  std::string path;
  std::uint64_t pass_one = 0;  // replacements in each pass
  std::uint64_t pass_two = 0;
  std::uint64_t line_ends_changed = 0;  // lone CRs and a missing last line end
  std::uint64_t bytes_before = 0;
  std::uint64_t bytes_after = 0;
  // With every form of the text: the page's encoding as browsers name it,
  // and the replacements of both passes by the form they replaced.
  std::string encoding;
  std::array<std::uint64_t, kForms> by_form{};
  // Seen as the passes go by (see page_facts.h), the same in a preview:
  // occurrences of the find text that stay in the new text (the third and
  // later of a line, and those the notice brings in); whether any byte
  // changes; whether LF alone ends the page's lines, so that it is read as
  // one line (never when each line keeps its end); and, when nothing
  // matched, whether the page holds the find text in another form: its
  // bytes in Latin-1 instead of UTF-8 or the reverse, or with an HTML entity
  // for the copyright sign (never when every form of the text is matched).
  // In the year mode, `remaining` counts the notices still to be updated
  // (the second of a line, ...).
  std::uint64_t remaining = 0;
  bool changes = false;
  bool lf_only = false;
  bool other_form = false;
  // The year the notices were brought up to; 0 when not in the year mode.
  int years = 0;
  // In the year mode, as pass one found them (pass two finds current what
  // it updated): the notices by what became of their years (by
  // YearsVerdict), and the first few different ones.
  std::array<std::uint64_t, kYearsVerdicts> notices{};
  std::vector<NoticeSeen> notices_seen;
  // For the failing page: the scratch copy left beside it, which holds the
  // complete text of the first pass; empty when the page is as it was.
  std::string kept_scratch_copy;
  // For a page that failed in a batch that went on past it: its failure.
  std::optional<EInOutError> failure;
  // For a page rewritten: its finished scratch copy, which could not be
  // removed and stands beside the new page; empty when it is gone.
  std::string scratch_copy_left;
};

}  // namespace quillane
