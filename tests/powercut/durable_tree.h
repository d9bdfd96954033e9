// A file system's tree in memory, twice over: as the programs see it now
// (live) and as the disk would hold it after a power cut (durable). Each
// file's durable data is its data as of its last flush; each folder's
// durable names are its names (and the nodes they lead to) as of its last
// flush. Nodes are never freed while the tree lives, so a file whose last
// name went still has its data for a cut that brings the name back.
// See README.md for the model and its limits.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>

namespace quillane::powercut {

using Ino = std::uint64_t;
inline constexpr Ino kRoot = 1;

struct Node {
  mode_t mode = 0;  // type and permission bits
  uid_t uid = 0;
  gid_t gid = 0;
  timespec atime{}, mtime{}, ctime{};
  std::string data;  // a file's bytes, a symbolic link's target
  std::string durable_data;
  std::map<std::string, Ino> entries;  // a folder's names
  std::map<std::string, Ino> durable_entries;
  nlink_t links = 0;  // live names that lead to it
  bool IsFolder() const { return S_ISDIR(mode); }
};

// What a power cut keeps: names as of each folder's last flush or every
// name change made; data as of each file's last flush or as written.
enum class Outcome { kStrict, kNamesKept, kDataKept, kBothKept };
inline constexpr Outcome kOutcomes[] = {Outcome::kStrict, Outcome::kNamesKept, Outcome::kDataKept,
                                        Outcome::kBothKept};
const char* OutcomeName(Outcome outcome);

// A tree as the disk holds it after a restart: every node's one state
// (durable and live the same), numbered as the programs saw it.
struct Image {
  std::map<Ino, Node> nodes;
};

// The image's paths ("sub/a.html"; a folder's ends in "/") and what each
// file and symbolic link holds.
std::map<std::string, std::string> FilesOf(const Image& image);

// A hash of all a check of the image can see: its nodes' numbers, kinds,
// modes, owners, data and names (not their times).
std::string Fingerprint(const Image& image);

// Reads the tree below `folder`; its nodes are numbered from `first` on
// (the root is kRoot). Files of other kinds than folders, regular files and
// symbolic links are left out.
Image ReadFolder(const std::string& folder, Ino first);
// Makes `folder` hold exactly `image` (hard links as hard links).
void WriteFolder(const Image& image, const std::string& folder);

class DurableTree {
 public:
  // The tree of `image`, all of it durable.
  explicit DurableTree(Image image);

  // What a power cut now would leave.
  Image Take(Outcome outcome) const;

  Node* Find(Ino ino);
  // The node `name` in folder `parent` leads to; 0 when none.
  Ino Lookup(Ino parent, const std::string& name) const;
  struct stat Attributes(Ino ino) const;
  // A path for messages: "sub/a.html", or "#7" for a node without a name.
  std::string PathOf(Ino ino) const;

  // The calls that change the tree: each gives 0 or an errno.
  int Make(Ino parent, const std::string& name, mode_t mode, uid_t uid, gid_t gid,
           const std::string& link_target, Ino* made);
  int Unlink(Ino parent, const std::string& name, bool folder);
  int Rename(Ino parent, const std::string& name, Ino new_parent, const std::string& new_name,
             unsigned flags);
  int Link(Ino ino, Ino new_parent, const std::string& new_name);
  int Write(Ino ino, std::uint64_t offset, const char* bytes, std::size_t size);
  int Truncate(Ino ino, std::uint64_t size);

  // The flushes: a file's data, a folder's names, everything.
  void FlushData(Ino ino);
  void FlushNames(Ino ino);
  void FlushAll();

  Ino next_ino() const { return next_; }
  void set_next_ino(Ino next) { next_ = next; }

 private:
  // Whether `ino` is `folder` or lies below it.
  bool Within(Ino ino, Ino folder) const;
  void Drop(Ino ino);  // one live name less

  std::map<Ino, Node> nodes_;
  Ino next_ = kRoot + 1;
};

}  // namespace quillane::powercut
