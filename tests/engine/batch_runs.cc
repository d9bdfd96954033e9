/*
 * Runs the replace batch over entries held in memory and can turn an EInOutError into its message
 * for a test to compare; other exceptions pass through.
 */
#include "tests/engine/batch_runs.h"

#include "engine/sys/io_error.h"

namespace quillane::testing {

void RunBatch(std::vector<FileListEntry> entries, std::string_view find, std::string_view notice) {
  RunReplaceBatch(VectorFileList(std::move(entries)), find, notice);
}

std::string RunFailing(std::vector<FileListEntry> entries, std::string_view find,
                       std::string_view notice) {
  try {
    RunBatch(std::move(entries), find, notice);
  } catch (const EInOutError& e) {
    return e.what();
  }
  return "no failure";
}

}  // namespace quillane::testing
