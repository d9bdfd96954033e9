// The small site the power-cut sweeps run over: pages in two folders (one
// of them listed twice, one larger than a block, one that the batch leaves
// alone) and the user's own notes beside them; what each rewrite of the
// batch, or of its undo, makes of each file; and the checks of what a cut
// leaves.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace quillane::powercut {

inline constexpr char kFind[] = "(c) 2002";
// Holds the find text, so that pass two changes what pass one wrote.
inline constexpr char kNotice[] = "(c) 2003 (c) 2002";

struct SiteFile {
  std::string path;  // below the site's root
  std::string original;
};
const std::vector<SiteFile>& SiteFiles();
// The batch's pages, in list order.
const std::vector<std::string>& BatchList();
void WriteSite(const std::string& root);

// One rewrite of a file through its scratch copy.
struct Rewrite {
  std::string before, after, scratch;
  std::size_t group;  // rewrites of a later group begin once this one's are done
};
// The rewrites of each file, in order, by path.
using Rewrites = std::map<std::string, std::vector<Rewrite>>;
// Of the batch over BatchList() in groups of `group_size`: the scratch
// copy holds what pass one wrote.
const Rewrites& BatchRewrites(std::size_t group_size);
// Of the undo of that batch, latest first, in no particular order across
// pages: its scratch copy holds what the page held.
const Rewrites& UndoRewrites();

// What broke ("" when nothing did): every file of the site under `root`
// holds what one of its rewrites left, with at most one complete scratch
// copy of the rewrite before or after that beside it, or is written part
// way with the complete scratch copy of that rewrite beside it; no page of
// a group is written before every page of the groups before it is
// complete; nothing is gone, and the site's folders hold nothing else but
// temporaries (".partial", which say they are incomplete). `finished`: the
// run ended, and every rewrite is complete.
std::string CheckSite(const std::string& root, const Rewrites& rewrites, bool finished);
// What broke: every file holds its original bytes.
std::string CheckOriginals(const std::string& root);
// What broke: no scratch copy or temporary stands in the site's folders.
std::string CheckNothingBeside(const std::string& root);

}  // namespace quillane::powercut
