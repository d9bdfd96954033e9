#include "engine/replace_batch.h"

#include <cerrno>

#include "engine/io_error.h"
#include "engine/line_pass.h"

namespace quillane {
namespace {

constexpr int kMaxScratchNames = 1000;

std::function<void()>& QuestionBeep() {
  static std::function<void()> beep;
  return beep;
}

struct ScratchCopy {
  std::string path;
  LineWriter writer;
};

// Never writes over, through or away a file that already stands at a name.
ScratchCopy CreateScratchCopy(const std::string& path) {
  std::string name = path + std::string(kScratchSuffix);
  for (int n = 1; n <= kMaxScratchNames; ++n) {
    FileHandle file = CreateNewPrivate(name);
    if (file.is_open()) return {name, LineWriter(std::move(file), false)};
    name = path + std::string(kScratchSuffix) + "." + std::to_string(n);
  }
  throw EInOutError::FromErrno(EEXIST, path + std::string(kScratchSuffix));
}

// Pass one: P into a new scratch copy. A scratch copy that could not be
// completed is removed again; P is untouched either way.
std::string CopyToScratch(const FileHandle& page, std::string_view find_text,
                          std::string_view new_notice) {
  LineReader reader(page.Duplicate());
  ScratchCopy scratch = CreateScratchCopy(page.path());
  try {
    CopyReplacingFirst(reader, scratch.writer, find_text, new_notice);
    reader.Close();
    scratch.writer.Close();
  } catch (...) {
    RemoveQuietly(scratch.path);
    throw;
  }
  return scratch.path;
}

// Pass two: the scratch copy back into P, which must still be the file that
// pass one read. On a failure the complete scratch copy stays on disk.
void CopyBack(const std::string& scratch_path, const FileHandle& page,
              std::string_view find_text, std::string_view new_notice) {
  LineReader reader = OpenForReading(scratch_path);
  LineWriter writer(ReopenForWriting(page.path(), page), true);
  CopyReplacingFirst(reader, writer, find_text, new_notice);
  reader.Close();
  writer.Close();
}

// `page` holds P's lock from the first read to the end of the rewrite:
// shared while P is copied out, exclusive while it is written back, so that
// two batches on one page never interleave: the second one is refused.
void RewritePage(const std::string& path, std::string_view find_text,
                 std::string_view new_notice) {
  FileHandle page = OpenRegularForReading(path);
  const std::string scratch_path = CopyToScratch(page, find_text, new_notice);
  try {
    page.LockExclusive();
  } catch (const EInOutError&) {
    // Most likely another batch is reading P. P is untouched, so the scratch
    // copy holds nothing that is not still in P.
    RemoveQuietly(scratch_path);
    throw;
  }
  CopyBack(scratch_path, page, find_text, new_notice);
  RemoveQuietly(scratch_path);
  page.Close();
}

}  // namespace

void SetQuestionBeep(std::function<void()> beep) { QuestionBeep() = std::move(beep); }

void RunReplaceBatch(const FileList& file_list, std::string_view find_text,
                     std::string_view new_notice) {
  const std::size_t count = file_list.size();
  if (count == 0) {
    if (QuestionBeep()) QuestionBeep()();
    throw EAbort();
  }
  for (std::size_t i = 0; i < count; ++i) {
    const FileListEntry entry = file_list[i];
    if (entry.checked) RewritePage(entry.path, find_text, new_notice);
  }
}

}  // namespace quillane
