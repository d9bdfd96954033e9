// Collecting the files of a directory tree whose names match a mask.
//
// A mask is one or more patterns separated by ";" ("*.html;*.htm"), where "*"
// stands for any run of bytes and "?" for one byte, compared regardless of
// ASCII case; an empty mask matches every name. Every subdirectory is
// entered, but symbolic links are never followed, so a link loop cannot trap
// the scan. Only regular files are collected, as directory + "/" + name,
// names within a directory in case-insensitive order.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillane {

class EInOutError;

bool MaskMatches(std::string_view mask, std::string_view name);

// The names in `directory` as bytes, without "." and "..", in
// case-insensitive order. Raises EInOutError when it cannot be read.
std::vector<std::string> ListNames(const std::string& directory);

// Calls `found` for each matching file, and `before_each_entry` before each
// directory entry is looked at (the window uses it to stay responsive).
// Raises EInOutError when `directory` cannot be read; an entry that cannot
// be looked at (its path too long, say) and a subdirectory that cannot be
// read are passed over, each told to `passed_over` with its failure.
void ScanDir(const std::string& directory, std::string_view mask,
             const std::function<void(const std::string& path)>& found,
             const std::function<void()>& before_each_entry = {},
             const std::function<void(const EInOutError& why)>& passed_over = {});

}  // namespace quillane
