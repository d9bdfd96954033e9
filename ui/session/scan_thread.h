// The directory scan off the user-interface thread: the window keeps
// answering (its Cancel above all) while a large tree is read.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Scans `directory` with `mask` (see engine/sys/scan_dir.h) on a thread of its
// own; meanwhile services this thread's events, calling `found_so_far`
// with the number of files found a few dozen times a second. Gives the
// files found, or nothing when `cancelled` turned true (or the program is
// asked to end); raises the scan's failure here.
std::optional<std::vector<std::string>> ScanOffTheWindowThread(
    const std::string& directory, const std::string& mask, const std::function<bool()>& cancelled,
    const std::function<void(std::size_t found)>& found_so_far);
