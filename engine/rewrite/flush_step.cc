#include "engine/rewrite/flush_step.h"

#include <map>
#include <set>

namespace quillane {
namespace {

// Flushes by syncfs what it can, once for each file system whose syncfs
// reaches the disk (answering for the first file there); gives the files
// left to flush each on its own: those on any other file system, and,
// after a failing syncfs, which tells nothing of them, the other files on
// its file system.
std::vector<std::size_t> FlushByFileSystem(const std::vector<FileHandle*>& files,
                                           std::vector<std::exception_ptr>& failures) {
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
  std::set<std::uint64_t> synced;
  for (const auto& [device, i] : first_on_device) {
    if (!files[i]->SyncFileSystemReachesTheDisk()) continue;
    try {
      files[i]->SyncFileSystem();
      files[i]->Sync();
      synced.insert(device);
    } catch (...) {
      failures[i] = std::current_exception();
    }
  }
  std::vector<std::size_t> left;
  for (std::size_t i = 0; i < files.size(); ++i)
    if (failures[i] == nullptr && synced.count(devices[i]) == 0) left.push_back(i);
  return left;
}

}  // namespace

std::vector<std::exception_ptr> FlushAll(WorkerPool& pool, const std::vector<FileHandle*>& files,
                                         FlushMethod method) {
  std::vector<std::exception_ptr> failures(files.size());
  std::vector<std::size_t> each;
  if (method == FlushMethod::kFileSystem) {
    each = FlushByFileSystem(files, failures);
  } else {
    for (std::size_t i = 0; i < files.size(); ++i) each.push_back(i);
  }
  pool.Run(each.size(), [&](std::size_t k) {
    try {
      files[each[k]]->Sync();
    } catch (...) {
      failures[each[k]] = std::current_exception();
    }
  });
  return failures;
}

}  // namespace quillane
