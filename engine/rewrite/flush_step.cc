#include "engine/rewrite/flush_step.h"

#include <map>

namespace quillane {

std::vector<std::exception_ptr> FlushAll(WorkerPool& pool, const std::vector<FileHandle*>& files,
                                         FlushMethod method) {
  std::vector<std::exception_ptr> failures(files.size());
  if (method == FlushMethod::kFileSystem) {
    std::map<std::uint64_t, std::size_t> first_on_device;
    for (std::size_t i = 0; i < files.size(); ++i) {
      try {
        first_on_device.try_emplace(files[i]->Identity().device, i);
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
    for (const auto& [device, i] : first_on_device) {
      try {
        files[i]->SyncFileSystem();
        files[i]->Sync();
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
    return failures;
  }
  pool.Run(files.size(), [&](std::size_t i) {
    try {
      files[i]->Sync();
    } catch (...) {
      failures[i] = std::current_exception();
    }
  });
  return failures;
}

}  // namespace quillane
