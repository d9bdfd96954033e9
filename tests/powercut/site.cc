#include "tests/powercut/site.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>

#include "engine/sys/io_buffer.h"
#include "tests/engine/copy_loops.h"
#include "tests/support.h"

namespace quillane::powercut {
namespace {

using testing::ReadFile;

const std::vector<std::string> kFolders = {"site", "site/sub"};

// Whether `now` is what writing `after` over `before` in place leaves when
// it stops part way: the first k bytes of `after`, then what `before` holds
// after them (until the cut to its new size).
bool WrittenPartWay(const std::string& now, const std::string& before, const std::string& after) {
  const std::size_t same = static_cast<std::size_t>(
      std::mismatch(now.begin(), now.end(), after.begin(), after.end()).first - now.begin());
  if (same == 0) return false;
  // Only new bytes: written past the old end, or cut to the new one.
  if (same == now.size() && now.size() >= before.size()) return true;
  if (now.size() != before.size()) return false;
  // New bytes up to k, old ones from there: k lies past the last old byte
  // that differs.
  std::size_t old_from = now.size();
  while (old_from > 0 && now[old_from - 1] == before[old_from - 1]) --old_from;
  return std::max<std::size_t>(old_from, 1) <= std::min(same, before.size() - 1);
}

// The groups are the batch's: up to `group_size` pages that it changes, a
// page that is in the group already starting the next one.
Rewrites MakeBatchRewrites(std::size_t group_size) {
  testing::TempDir scratch;
  std::map<std::string, std::string> now;
  for (const SiteFile& file : SiteFiles()) now[file.path] = file.original;
  Rewrites rewrites;
  std::size_t group = 0;
  std::vector<std::string> in_group;
  for (const std::string& path : BatchList()) {
    testing::WriteFile(scratch / "in", now[path]);
    Rewrite rewrite{now[path], "", testing::CopyStreaming(scratch / "in", scratch / "one", kFind, kNotice), 0};
    rewrite.after = testing::CopyStreaming(scratch / "one", scratch / "two", kFind, kNotice);
    // A page the batch would not change is left alone.
    if (rewrite.after == rewrite.before) continue;
    if (std::find(in_group.begin(), in_group.end(), path) != in_group.end()) {
      ++group;
      in_group.clear();
    }
    rewrite.group = group;
    in_group.push_back(path);
    if (in_group.size() == group_size) {
      ++group;
      in_group.clear();
    }
    now[path] = rewrite.after;
    rewrites[path].push_back(rewrite);
  }
  return rewrites;
}

Rewrites MakeUndoRewrites() {
  Rewrites undo;
  for (const auto& [path, batch] : BatchRewrites(1))
    for (auto it = batch.rbegin(); it != batch.rend(); ++it) undo[path].push_back({it->after, it->before, it->after, 0});
  return undo;
}

// The names in the site's folders that are not the site's own files: the
// contents of scratch copies by the file they stand beside; strays said.
struct Beside {
  std::map<std::string, std::vector<std::string>> scratch_copies;
  std::vector<std::string> temporaries;
  std::ostringstream strays;
};

void Look(const std::string& root, Beside& beside) {
  for (const std::string& folder : kFolders) {
    if (!std::filesystem::is_directory(root + "/" + folder)) {
      beside.strays << folder << "/ is gone; ";
      continue;
    }
    for (const std::string& name : testing::Names(root + "/" + folder)) {
      const std::string path = folder + "/" + name;
      bool known = path == "site/sub";
      for (const SiteFile& file : SiteFiles()) {
        if (path == file.path) {
          known = true;
        } else if (path.starts_with(file.path + ".bak")) {
          known = true;
          beside.scratch_copies[file.path].push_back(ReadFile(root + "/" + path));
        } else if (path.starts_with(file.path + ".partial")) {
          known = true;
          beside.temporaries.push_back(path);
        }
        if (known) break;
      }
      if (!known) beside.strays << "stray " << path << "; ";
    }
  }
}

// How far the rewrites of a file got, as what it holds and the scratch
// copy beside it (if any) say; `said` is empty unless they fit none.
struct Progress {
  std::size_t done = 0;   // rewrites whose page is complete
  bool part_way = false;  // and the next one written part way
  std::string said;
};

Progress ProgressOf(const std::string& now, const std::optional<std::string>& beside,
                    const std::string& original, const std::vector<Rewrite>& rewrites) {
  std::vector<std::string> states = {rewrites.empty() ? original : rewrites[0].before};
  for (const Rewrite& rewrite : rewrites) states.push_back(rewrite.after);
  const auto scratch_of = [&](std::size_t k) { return k < rewrites.size() && beside == rewrites[k].scratch; };
  // Left by the rewrite before, or named for the one after.
  for (std::size_t j = 0; j < states.size(); ++j)
    if (now == states[j] && (!beside || (j > 0 && scratch_of(j - 1)) || scratch_of(j))) return {j, false, ""};
  for (std::size_t j = 0; j + 1 < states.size(); ++j)
    if (now != states[j + 1] && WrittenPartWay(now, states[j], states[j + 1]) && scratch_of(j)) return {j, true, ""};
  std::ostringstream said;
  said << now.size() << " bytes";
  for (std::size_t j = 0; j < states.size(); ++j)
    if (now == states[j]) said << " (as after " << j << " rewrites)";
  said << (beside ? ", with a scratch copy of " + std::to_string(beside->size()) + " bytes beside it"
                  : ", nothing beside it");
  for (std::size_t k = 0; k < rewrites.size(); ++k)
    if (beside == rewrites[k].scratch) said << " (of rewrite " << k + 1 << ")";
  return {0, false, said.str()};
}

// Larger than a block of the batch's reads and writes: written in several
// calls, so that a cut can come between them.
std::string BigPage() {
  std::string big;
  for (int i = 0; big.size() < kIoBufferSize + 40000; ++i)
    big += i % 7 == 0 ? "<li>(c) 2002 Acme</li>\r\n" : "<li>item</li>\r\n";
  return big;
}

}  // namespace

const std::vector<SiteFile>& SiteFiles() {
  static const std::vector<SiteFile> files = {
      {"site/index.html", "<p>(c) 2002 Acme</p>\r\n<p>plain</p>\r\n"},
      {"site/about.htm", "(c) 2002 (c) 2002\nLF line\n"},
      {"site/sub/style.css", "/* (c) 2002 */\rbody{}\r"},
      {"site/sub/big.html", BigPage()},
      {"site/sub/plain.html", "<p>nothing to change</p>\r\n"},
      {"site/sub/notes.txt", "the user's own notes\n"},
  };
  return files;
}

const std::vector<std::string>& BatchList() {
  static const std::vector<std::string> list = {"site/index.html", "site/about.htm", "site/sub/style.css",
                                                "site/sub/big.html", "site/sub/plain.html", "site/index.html"};
  return list;
}

void WriteSite(const std::string& root) {
  for (const std::string& folder : kFolders) std::filesystem::create_directories(root + "/" + folder);
  for (const SiteFile& file : SiteFiles()) testing::WriteFile(root + "/" + file.path, file.original);
}

const Rewrites& BatchRewrites(std::size_t group_size) {
  static std::map<std::size_t, Rewrites> rewrites;
  auto it = rewrites.find(group_size);
  if (it == rewrites.end()) it = rewrites.emplace(group_size, MakeBatchRewrites(group_size)).first;
  return it->second;
}

const Rewrites& UndoRewrites() {
  static const Rewrites rewrites = MakeUndoRewrites();
  return rewrites;
}

std::string CheckSite(const std::string& root, const Rewrites& rewrites, bool finished) {
  Beside beside;
  Look(root, beside);
  std::ostringstream broken;
  broken << beside.strays.str();
  // The latest group that has begun writing a page, the earliest not done.
  std::pair<std::size_t, std::string> begun = {0, ""}, undone = {std::string::npos, ""};
  for (const SiteFile& file : SiteFiles()) {
    const std::string path = root + "/" + file.path;
    if (!testing::Exists(path)) {
      broken << file.path << " is gone; ";
      continue;
    }
    const std::vector<std::string>& copies = beside.scratch_copies[file.path];
    if (copies.size() > 1) broken << file.path << ": " << copies.size() << " scratch copies beside it; ";
    const auto it = rewrites.find(file.path);
    const std::vector<Rewrite> none;
    const std::vector<Rewrite>& its = it == rewrites.end() ? none : it->second;
    const Progress progress = ProgressOf(ReadFile(path), copies.empty() ? std::nullopt : std::optional<std::string>(copies[0]),
                                         file.original, its);
    if (!progress.said.empty()) {
      broken << file.path << ": " << progress.said << "; ";
      continue;
    }
    const std::size_t last_begun = progress.done + (progress.part_way ? 1 : 0);
    if (last_begun > 0) begun = std::max(begun, {its[last_begun - 1].group, file.path});
    if (progress.done < its.size()) undone = std::min(undone, {its[progress.done].group, file.path});
    if (finished && progress.done < its.size()) broken << file.path << ": not rewritten after the run; ";
  }
  if (undone.first < begun.first)
    broken << begun.second << " is written in group " << begun.first << " while " << undone.second
           << " is not done in group " << undone.first << "; ";
  return broken.str();
}

std::string CheckOriginals(const std::string& root) {
  std::ostringstream broken;
  for (const SiteFile& file : SiteFiles()) {
    const std::string path = root + "/" + file.path;
    if (!testing::Exists(path))
      broken << file.path << " is gone; ";
    else if (ReadFile(path) != file.original)
      broken << file.path << " is not its original; ";
  }
  return broken.str();
}

std::string CheckNothingBeside(const std::string& root) {
  Beside beside;
  Look(root, beside);
  std::ostringstream broken;
  broken << beside.strays.str();
  for (const auto& [file, copies] : beside.scratch_copies)
    if (!copies.empty()) broken << copies.size() << " scratch copies beside " << file << "; ";
  for (const std::string& temporary : beside.temporaries) broken << temporary << " left; ";
  return broken.str();
}

}  // namespace quillane::powercut
