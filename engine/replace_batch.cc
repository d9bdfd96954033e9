#include "engine/replace_batch.h"

#include "engine/io_error.h"
#include "engine/line_pass.h"
#include "engine/scratch_copy.h"

namespace quillane {
namespace {

// Pass one: the page into its scratch copy, which is flushed and only then
// named, so that no file bears a scratch copy's name unless it is complete.
void CopyToScratch(const FileHandle& page, ScratchCopy& scratch, std::string_view find_text,
                   std::string_view new_notice) {
  LineReader reader(page.Duplicate());
  LineWriter writer(scratch.file().Duplicate(), false);
  CopyReplacingFirst(reader, writer, find_text, new_notice);
  reader.Close();
  writer.Close();
  scratch.Publish();
}

// Pass two: the scratch copy, read through the descriptor that wrote it,
// back over the page. Once a byte has reached the page, the scratch copy
// holds the only complete text and stays on a failure; before that, the
// page is as it was and the scratch copy goes. A page deleted or replaced by
// another file since it was opened is left alone.
void CopyBack(ScratchCopy& scratch, FileHandle& page, std::string_view find_text,
              std::string_view new_notice) {
  CheckStillAt(page, page.path());
  scratch.file().Rewind();
  page.Rewind();
  LineReader reader(scratch.ReleaseFile());
  LineWriter writer(page.Duplicate(), true);
  try {
    CopyReplacingFirst(reader, writer, find_text, new_notice);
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
                 std::string_view new_notice) {
  FileHandle page = OpenForRewrite(path);
  ScratchCopy scratch(path);
  CopyToScratch(page, scratch, find_text, new_notice);
  CopyBack(scratch, page, find_text, new_notice);
  page.Close();
}

}  // namespace

void RunReplaceBatch(const FileList& file_list, std::string_view find_text,
                     std::string_view new_notice, const std::function<void()>& question_beep) {
  const std::size_t count = file_list.size();
  if (count == 0) {
    if (question_beep) question_beep();
    throw EAbort();
  }
  for (std::size_t i = 0; i < count; ++i) {
    const FileListEntry entry = file_list[i];
    if (entry.checked) RewritePage(entry.path, find_text, new_notice);
  }
}

}  // namespace quillane
