#include "engine/replace_batch.h"

#include "engine/io_error.h"
#include "engine/journal.h"
#include "engine/line_pass.h"
#include "engine/scratch_copy.h"

namespace quillane {
namespace {

// Pass one: the page into its scratch copy, which is flushed and only then
// named, so that no file bears a scratch copy's name unless it is complete.
// With a journal, the page's original bytes go into its entry as they are
// read, and the copy is complete before the page is touched.
void CopyToScratch(const FileHandle& page, ScratchCopy& scratch, std::string_view find_text,
                   std::string_view new_notice, PageOutcome& outcome, JournalEntry* entry) {
  LineReader reader(page.Duplicate());
  if (entry != nullptr) reader.set_tap(&entry->Original());
  LineWriter writer(scratch.file().Duplicate(), false);
  outcome.pass_one = CopyReplacingFirst(reader, writer, find_text, new_notice);
  outcome.line_ends_changed = reader.other_line_ends();
  outcome.bytes_before = reader.bytes_read();
  reader.Close();
  if (entry != nullptr) entry->OriginalDone();
  writer.Close();
  scratch.Publish();
}

// Pass two: the scratch copy, read through the descriptor that wrote it,
// back over the page. Once a byte has reached the page, the scratch copy
// holds the only complete text and stays on a failure; before that, the
// page is as it was and the scratch copy goes. A page deleted or replaced by
// another file since it was opened is left alone.
void CopyBack(ScratchCopy& scratch, FileHandle& page, std::string_view find_text,
              std::string_view new_notice, PageOutcome& outcome, JournalEntry* entry) {
  CheckStillAt(page, page.path());
  scratch.file().Rewind();
  page.Rewind();
  LineReader reader(scratch.ReleaseFile());
  LineWriter writer(page.Duplicate(), true);
  if (entry != nullptr) writer.set_tap(&entry->Result());
  try {
    outcome.pass_two = CopyReplacingFirst(reader, writer, find_text, new_notice);
    outcome.line_ends_changed += reader.other_line_ends();
    outcome.bytes_after = writer.bytes_written();
    reader.Close();
    writer.Close();
  } catch (...) {
    if (writer.reached_file()) scratch.Keep();
    throw;
  }
}

// The page is locked from its opening to the end of its rewrite, so a second
// batch on it is refused before it does anything. The scratch copy goes when
// it goes out of scope, after the page is flushed, unless it was kept.
void RewritePage(const std::string& path, std::string_view find_text,
                 std::string_view new_notice, const BatchHooks& hooks) {
  PageOutcome outcome{.path = path};
  try {
    FileHandle page = OpenForRewrite(path);
    const std::unique_ptr<JournalEntry> entry =
        hooks.journal != nullptr ? hooks.journal->Begin(path, page) : nullptr;
    ScratchCopy scratch(path);
    CopyToScratch(page, scratch, find_text, new_notice, outcome, entry.get());
    try {
      CopyBack(scratch, page, find_text, new_notice, outcome, entry.get());
      page.Close();
      if (entry != nullptr) entry->Commit();
    } catch (...) {
      if (scratch.kept()) outcome.kept_scratch_copy = scratch.name();
      throw;
    }
  } catch (const EInOutError&) {
    if (hooks.page_failed) hooks.page_failed(outcome);
    throw;
  }
  if (hooks.page_rewritten) hooks.page_rewritten(outcome);
}

}  // namespace

void RunReplaceBatch(const FileList& file_list, std::string_view find_text,
                     std::string_view new_notice, const BatchHooks& hooks) {
  const std::size_t count = file_list.size();
  if (count == 0) {
    if (hooks.question_beep) hooks.question_beep();
    throw EAbort();
  }
  for (std::size_t i = 0; i < count; ++i) {
    const FileListEntry entry = file_list[i];
    if (entry.checked) RewritePage(entry.path, find_text, new_notice, hooks);
  }
}

}  // namespace quillane
