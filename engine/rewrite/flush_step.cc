#include "engine/rewrite/flush_step.h"

#include <map>
#include <set>

namespace quillane {

std::vector<std::exception_ptr> FlushAll(WorkerPool& pool, const std::vector<FileHandle*>& files,
                                         FlushMethod method) {
  std::vector<std::exception_ptr> failures(files.size());
  if (method == FlushMethod::kFileSystem) {
    std::map<std::uint64_t, std::size_t> first_on_device;
    std::vector<std::uint64_t> devices(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      try {
        devices[i] = files[i]->Identity().device;
        first_on_device.try_emplace(devices[i], i);
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
    std::set<std::uint64_t> failed_devices;
    for (const auto& [device, i] : first_on_device) {
      try {
        files[i]->SyncFileSystem();
        files[i]->Sync();
      } catch (...) {
        failures[i] = std::current_exception();
        failed_devices.insert(device);
      }
    }
    // A failed syncfs tells nothing of the other files on its file system:
    // each of them is flushed on its own, and answers for itself.
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (failures[i] != nullptr || failed_devices.count(devices[i]) == 0 || first_on_device[devices[i]] == i)
        continue;
      try {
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
