// The directory scan off the user-interface thread: the window keeps
// answering (its Cancel above all) while a large tree is read.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillane {
class ScanExcludes;
}  // namespace quillane

// What a scan found, and what it left out or could not look at.
struct ScanFound {
  std::vector<std::string> files;
  std::size_t excluded = 0;
  std::vector<std::string> passed_over;  // each "PATH: why", the path as bytes
};

// Scans `directory` with `mask` and `excludes` (see engine/sys/scan_dir.h)
// on a thread of its own (see work_thread.h), calling `found_so_far` with
// the number of files found a few dozen times a second.
// Gives what it found, or nothing when `cancelled` turned true (or the
// program is asked to end); raises the scan's failure here.
std::optional<ScanFound> ScanOffTheWindowThread(const std::string& directory, const std::string& mask,
                                                const quillane::ScanExcludes& excludes,
                                                const std::function<bool()>& cancelled,
                                                const std::function<void(std::size_t found)>& found_so_far);
