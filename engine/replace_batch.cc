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
std::string CopyToScratch(const std::string& path, std::string_view find_text,
                          std::string_view new_notice) {
  LineReader reader = OpenForReading(path);
  ScratchCopy scratch = CreateScratchCopy(path);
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

// Pass two: the scratch copy back into P. On a failure the complete scratch
// copy stays on disk.
void CopyBack(const std::string& scratch_path, const std::string& path,
              std::string_view find_text, std::string_view new_notice) {
  LineReader reader = OpenForReading(scratch_path);
  LineWriter writer = CreateForWriting(path);
  CopyReplacingFirst(reader, writer, find_text, new_notice);
  reader.Close();
  writer.Close();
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
    if (!entry.checked) continue;
    const std::string scratch_path = CopyToScratch(entry.path, find_text, new_notice);
    CopyBack(scratch_path, entry.path, find_text, new_notice);
    RemoveQuietly(scratch_path);
  }
}

}  // namespace quillane
