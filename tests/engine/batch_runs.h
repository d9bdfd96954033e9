// Running the replace batch from a test over a list of entries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/run/replace_batch.h"

namespace quillane::testing {

void RunBatch(std::vector<FileListEntry> entries, std::string_view find, std::string_view notice);
// Runs a batch that must fail and returns the failure's message, or
// "no failure".
std::string RunFailing(std::vector<FileListEntry> entries, std::string_view find,
                       std::string_view notice);

}  // namespace quillane::testing
