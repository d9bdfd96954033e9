/*
 * Keeps a tree of numbered nodes in memory and works out what a power cut would leave of it. Names
 * and file bytes change in the live copy first; the flushes copy them over the durable one. Take
 * then walks down from the root through whichever copy of the names the outcome asks for and
 * builds a new image. ReadFolder and WriteFolder carry images from and to a real folder. Nothing
 * here takes a lock, so threads that share a tree must do it themselves.
 */
#include "tests/powercut/durable_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/text/content_hash.h"

namespace quillane::powercut {
namespace {

constexpr std::size_t kNameMax = 255;

timespec Now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

void Touch(Node& node) { node.mtime = node.ctime = Now(); }

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// Live names counted again, and everything durable: as after a restart.
void Settle(Image& image) {
  // Zeroed in a pass of its own: a folder may lead to nodes with lower or higher numbers, and
  // zeroing while counting would wipe counts already made. Every name has to lead to a node of the
  // image, or at() throws.
  for (auto& [ino, node] : image.nodes) node.links = 0;
  for (auto& [ino, node] : image.nodes) {
    for (const auto& [name, target] : node.entries) ++image.nodes.at(target).links;
    node.durable_entries = node.entries;
    node.durable_data = node.data;
  }
}

Node NodeOf(const struct stat& st) {
  Node node;
  node.mode = st.st_mode;
  node.uid = st.st_uid;
  node.gid = st.st_gid;
  node.atime = st.st_atim;
  node.mtime = st.st_mtim;
  node.ctime = st.st_ctim;
  return node;
}

std::string ReadWhole(const std::string& path) {
  // O_NOFOLLOW makes the open fail if the path has become a symbolic link since its lstat, instead
  // of giving another file's bytes.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) Fail("cannot open", path);
  std::string bytes;
  char block[65536];
  ssize_t n;
  while ((n = ::read(fd, block, sizeof block)) > 0) bytes.append(block, static_cast<std::size_t>(n));
  ::close(fd);
  if (n < 0) Fail("cannot read", path);
  return bytes;
}

struct Closer {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

class FolderReader {
 public:
  FolderReader(Image& image, Ino first) : image_(image), next_(first) {}

  void Read(const std::string& path, Ino folder) {
    const std::unique_ptr<DIR, Closer> dir(::opendir(path.c_str()));
    if (dir == nullptr) Fail("cannot list", path);
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const std::string child = path + "/" + name;
      struct stat st;
      if (::lstat(child.c_str(), &st) != 0) Fail("cannot stat", child);
      if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
      // Hard links share one device and inode pair, so a second name finds the number given to the
      // first and only adds an entry. A pair not met before starts at 0, which stands for no node.
      Ino& ino = seen_[{st.st_dev, st.st_ino}];
      const bool known = ino != 0;
      if (!known) ino = next_++;
      image_.nodes.at(folder).entries[name] = ino;
      if (known) continue;
      Node node = NodeOf(st);
      if (S_ISREG(st.st_mode)) node.data = ReadWhole(child);
      if (S_ISLNK(st.st_mode)) node.data = std::filesystem::read_symlink(child).string();
      // The node has to be in the image before the recursion, which looks its folder up with at().
      image_.nodes[ino] = std::move(node);
      if (S_ISDIR(st.st_mode)) Read(child, ino);
    }
  }

 private:
  Image& image_;
  Ino next_;
  std::map<std::pair<dev_t, ino_t>, Ino> seen_;
};

class FolderWriter {
 public:
  explicit FolderWriter(const Image& image) : image_(image) {}

  void Write(const std::string& path, Ino folder) {
    for (const auto& [name, ino] : image_.nodes.at(folder).entries) {
      const std::string child = path + "/" + name;
      const Node& node = image_.nodes.at(ino);
      // The first path of a node is made for real and remembered; each later name becomes a hard
      // link to it. If a and b both lead to node 5, a is written as a file and b is linked to a.
      const auto [first, inserted] = written_.try_emplace(ino, child);
      if (!inserted) {
        if (::link(first->second.c_str(), child.c_str()) != 0) Fail("cannot link", child);
      } else if (node.IsFolder()) {
        // Made with 0700 and given its own mode and times only once it is filled: a read-only
        // folder would refuse its contents, and each name added would move the modification time.
        if (::mkdir(child.c_str(), 0700) != 0) Fail("cannot make", child);
        Write(child, ino);
        SetAttributes(child, node);
      } else if (S_ISLNK(node.mode)) {
        if (::symlink(node.data.c_str(), child.c_str()) != 0) Fail("cannot make", child);
      } else {
        WriteFile(child, node);
      }
    }
  }

  static void SetAttributes(const std::string& path, const Node& node) {
    // Ownership is kept where the writer may give it (as root).
    if (::geteuid() == 0 && ::chown(path.c_str(), node.uid, node.gid) != 0) Fail("cannot chown", path);
    // The mode follows the owner because chown can clear the set-user-ID and set-group-ID bits.
    if (::chmod(path.c_str(), node.mode & 07777) != 0) Fail("cannot chmod", path);
    const timespec times[2] = {node.atime, node.mtime};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) Fail("cannot set times of", path);
  }

 private:
  static void WriteFile(const std::string& path, const Node& node) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) Fail("cannot make", path);
    std::size_t done = 0;
    while (done < node.data.size()) {
      // write may take fewer bytes than it was given, so each round goes on from where the last
      // one stopped.
      const ssize_t n = ::write(fd, node.data.data() + done, node.data.size() - done);
      if (n <= 0) {
        ::close(fd);
        Fail("cannot write", path);
      }
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    SetAttributes(path, node);
  }

  const Image& image_;
  std::map<Ino, std::string> written_;  // the first path of each node
};

}  // namespace

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::kStrict: return "strict";
    case Outcome::kNamesKept: return "names kept";
    case Outcome::kDataKept: return "data kept";
    case Outcome::kBothKept: return "both kept";
  }
  return "";
}

std::map<std::string, std::string> FilesOf(const Image& image) {
  std::map<std::string, std::string> files;
  // The root gets no path of its own. A folder sub with a file a gives "sub/" with an empty value
  // and "sub/a" with the file's bytes, so that empty folders show up too.
  std::vector<std::pair<Ino, std::string>> folders = {{kRoot, ""}};
  while (!folders.empty()) {
    const auto [folder, prefix] = folders.back();
    folders.pop_back();
    for (const auto& [name, ino] : image.nodes.at(folder).entries) {
      const Node& node = image.nodes.at(ino);
      if (!node.IsFolder()) {
        files[prefix + name] = node.data;
        continue;
      }
      files[prefix + name + "/"] = "";
      folders.emplace_back(ino, prefix + name + "/");
    }
  }
  return files;
}

std::string Fingerprint(const Image& image) {
  ContentHash hash;
  const auto number = [&](std::uint64_t n) { hash.Update({reinterpret_cast<const char*>(&n), sizeof n}); };
  const auto bytes = [&](const std::string& s) {
    // The length goes in first so that neighbouring strings cannot run together: "ab" then "c"
    // would otherwise feed the same bytes as "a" then "bc".
    number(s.size());
    hash.Update(s);
  };
  // The maps are sorted, so equal images feed the hash the same bytes in the same order. Durable
  // copies and link counts are left out because in a settled image they follow from what is
  // hashed.
  for (const auto& [ino, node] : image.nodes) {
    for (const std::uint64_t n : {ino, std::uint64_t{node.mode}, std::uint64_t{node.uid}, std::uint64_t{node.gid}})
      number(n);
    bytes(node.data);
    number(node.entries.size());
    for (const auto& [name, target] : node.entries) {
      bytes(name);
      number(target);
    }
  }
  return hash.Hex();
}

Image ReadFolder(const std::string& folder, Ino first) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) Fail("not a folder:", folder);
  Image image;
  image.nodes[kRoot] = NodeOf(st);
  FolderReader(image, first).Read(folder, kRoot);
  Settle(image);
  return image;
}

void WriteFolder(const Image& image, const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Folders the image made read-only are opened up to be emptied.
    if (entry.is_directory() && !entry.is_symlink())
      for (const auto& inner : std::filesystem::recursive_directory_iterator(entry.path()))
        if (inner.is_directory() && !inner.is_symlink())
          std::filesystem::permissions(inner.path(), std::filesystem::perms::owner_all,
                                       std::filesystem::perm_options::add);
    std::filesystem::remove_all(entry.path());
  }
  FolderWriter(image).Write(folder, kRoot);
}

DurableTree::DurableTree(Image image) : nodes_(std::move(image.nodes)) {
  Image settled{nodes_};
  Settle(settled);
  nodes_ = std::move(settled.nodes);
  // New nodes are numbered above the highest one present, without filling gaps: nodes 1, 2 and 9
  // make the next one 10.
  if (!nodes_.empty()) next_ = nodes_.rbegin()->first + 1;
}

// Take a new file with bytes written. If only its folder was flushed, kStrict and kNamesKept leave
// it empty, while the other two outcomes keep the bytes. If only the file was flushed, kStrict and
// kDataKept leave it out, as its name never became durable. Modes, owners and times come from the
// live node in every outcome.
Image DurableTree::Take(Outcome outcome) const {
  const bool durable_names = outcome == Outcome::kStrict || outcome == Outcome::kDataKept;
  const bool durable_data = outcome == Outcome::kStrict || outcome == Outcome::kNamesKept;
  const auto copy = [&](const Node& node) {
    Node kept = node;
    kept.entries.clear();
    if (durable_data && !node.IsFolder()) kept.data = node.durable_data;
    return kept;
  };
  Image image;
  image.nodes[kRoot] = copy(nodes_.at(kRoot));
  std::vector<Ino> folders = {kRoot};
  while (!folders.empty()) {
    const Ino folder = folders.back();
    folders.pop_back();
    const Node& node = nodes_.at(folder);
    for (const auto& [name, ino] : durable_names ? node.durable_entries : node.entries) {
      const Node& target = nodes_.at(ino);
      // A file reached a second time is a hard link: it gets the further name but is not copied
      // again. Nodes that no chosen name reaches stay out of the image.
      const bool placed = image.nodes.count(ino) > 0;
      // A folder that a cut leaves in two places (moved, and only one of
      // its two folders flushed) keeps the first.
      if (placed && target.IsFolder()) continue;
      image.nodes.at(folder).entries[name] = ino;
      if (placed) continue;
      image.nodes[ino] = copy(target);
      if (target.IsFolder()) folders.push_back(ino);
    }
  }
  Settle(image);
  return image;
}

Node* DurableTree::Find(Ino ino) {
  const auto it = nodes_.find(ino);
  return it == nodes_.end() ? nullptr : &it->second;
}

Ino DurableTree::Lookup(Ino parent, const std::string& name) const {
  const auto folder = nodes_.find(parent);
  if (folder == nodes_.end()) return 0;
  const auto it = folder->second.entries.find(name);
  return it == folder->second.entries.end() ? 0 : it->second;
}

struct stat DurableTree::Attributes(Ino ino) const {
  // at() throws for a number the tree does not have, so a caller with a number from outside asks
  // Find first.
  const Node& node = nodes_.at(ino);
  struct stat st{};
  st.st_ino = ino;
  st.st_mode = node.mode;
  st.st_nlink = node.links;
  if (node.IsFolder()) {
    // A folder counts its own name, its "." and the ".." of each subfolder: two subfolders and
    // three files give 4. The links field holds only the names that lead to it.
    st.st_nlink = 2;
    for (const auto& [name, child] : node.entries) st.st_nlink += nodes_.at(child).IsFolder() ? 1 : 0;
  }
  st.st_uid = node.uid;
  st.st_gid = node.gid;
  st.st_size = static_cast<off_t>(node.data.size());
  st.st_blksize = 4096;
  // Rounded up to blocks of 512 bytes: 0 bytes take 0 blocks, 1 byte takes 1, and 513 bytes take
  // (513 + 511) / 512 = 2.
  st.st_blocks = static_cast<blkcnt_t>((node.data.size() + 511) / 512);
  st.st_atim = node.atime;
  st.st_mtim = node.mtime;
  st.st_ctim = node.ctime;
  return st;
}

std::string DurableTree::PathOf(Ino ino) const {
  if (ino == kRoot) return ".";
  std::vector<std::pair<Ino, std::string>> folders = {{kRoot, ""}};
  while (!folders.empty()) {
    const auto [folder, prefix] = folders.back();
    folders.pop_back();
    // The search starts from the root each time, so its cost grows with the tree. A file with
    // several hard links gets whichever name is met first.
    for (const auto& [name, child] : nodes_.at(folder).entries) {
      std::string path = prefix;
      path.append(name);
      if (child == ino) return path;
      if (nodes_.at(child).IsFolder()) folders.emplace_back(child, path.append("/"));
    }
  }
  std::string unnamed = "#";
  return unnamed.append(std::to_string(ino));
}

// All checks come before the first change, so a refused call leaves the tree and the numbering as
// they were. The name enters only the live entries of the parent: until FlushNames on that parent,
// an outcome with durable names leaves the new node out.
int DurableTree::Make(Ino parent, const std::string& name, mode_t mode, uid_t uid, gid_t gid,
                      const std::string& link_target, Ino* made) {
  Node* folder = Find(parent);
  if (folder == nullptr) return ENOENT;
  if (!folder->IsFolder()) return ENOTDIR;
  if (name.size() > kNameMax) return ENAMETOOLONG;
  if (folder->entries.count(name) > 0) return EEXIST;
  Node node;
  node.mode = mode;
  node.uid = uid;
  node.gid = gid;
  node.atime = node.mtime = node.ctime = Now();
  // A symbolic link's target is written with it.
  node.data = node.durable_data = link_target;
  node.links = 1;
  *made = next_++;
  // Inserting into a std::map does not move its other elements, so the folder pointer is still
  // good for the lines below.
  nodes_[*made] = std::move(node);
  folder->entries[name] = *made;
  Touch(*folder);
  return 0;
}

void DurableTree::Drop(Ino ino) {
  Node& node = nodes_.at(ino);
  // A node without links stays in nodes_, because a durable name may still lead to it and a
  // program may still have it open.
  if (node.links > 0) --node.links;
  node.ctime = Now();
}

int DurableTree::Unlink(Ino parent, const std::string& name, bool folder) {
  Node* in = Find(parent);
  if (in == nullptr) return ENOENT;
  const auto it = in->entries.find(name);
  if (it == in->entries.end()) return ENOENT;
  const Node& node = nodes_.at(it->second);
  if (folder && !node.IsFolder()) return ENOTDIR;
  if (folder && !node.entries.empty()) return ENOTEMPTY;
  if (!folder && node.IsFolder()) return EISDIR;
  // Drop needs the number that the iterator holds, so it has to run before erase makes the
  // iterator invalid.
  Drop(it->second);
  in->entries.erase(it);
  Touch(*in);
  return 0;
}

// Goes down through the live names and ends only because the tree has no loops, which Rename sees
// to by asking here before it moves a folder.
bool DurableTree::Within(Ino ino, Ino folder) const {
  if (ino == folder) return true;
  for (const auto& [name, child] : nodes_.at(folder).entries)
    if (nodes_.at(child).IsFolder() && Within(ino, child)) return true;
  return false;
}

int DurableTree::Rename(Ino parent, const std::string& name, Ino new_parent,
                        const std::string& new_name, unsigned flags) {
  Node* from = Find(parent);
  Node* to = Find(new_parent);
  if (from == nullptr || to == nullptr) return ENOENT;
  if (!to->IsFolder()) return ENOTDIR;
  if ((flags & ~(RENAME_NOREPLACE | RENAME_EXCHANGE)) != 0) return EINVAL;
  if (new_name.size() > kNameMax) return ENAMETOOLONG;
  const auto it = from->entries.find(name);
  if (it == from->entries.end()) return ENOENT;
  const Ino moving = it->second;
  const auto target = to->entries.find(new_name);
  // A folder moved below itself would hang in a loop that the root no longer reaches. Moving sub
  // into sub/x is refused, and so is moving it into sub itself, since Within counts a folder as
  // within itself.
  if (nodes_.at(moving).IsFolder() && Within(new_parent, moving)) return EINVAL;
  if ((flags & RENAME_EXCHANGE) != 0) {
    if (target == to->entries.end()) return ENOENT;
    // An exchange moves both nodes, so the other one needs the same check against the folder it
    // would land in.
    if (nodes_.at(target->second).IsFolder() && Within(parent, target->second)) return EINVAL;
    // Only the numbers change places: both names stay, and each node keeps as many names as
    // before, so no link count changes.
    std::swap(it->second, target->second);
    Touch(*from);
    Touch(*to);
    return 0;
  }
  if (target != to->entries.end()) {
    if ((flags & RENAME_NOREPLACE) != 0) return EEXIST;
    const Ino replaced = target->second;
    // Both names are hard links to the same file. POSIX has rename succeed here and leave both
    // names in place.
    if (replaced == moving) return 0;
    const Node& old = nodes_.at(replaced);
    if (nodes_.at(moving).IsFolder()) {
      if (!old.IsFolder()) return ENOTDIR;
      if (!old.entries.empty()) return ENOTEMPTY;
    } else if (old.IsFolder()) {
      return EISDIR;
    }
    Drop(replaced);
  }
  from->entries.erase(it);
  // This also overwrites the entry of a replaced node. Until the target folder is flushed, its
  // durable entries still lead from this name to the old node, so a cut can bring the old file
  // back.
  to->entries[new_name] = moving;
  Touch(*from);
  Touch(*to);
  return 0;
}

int DurableTree::Link(Ino ino, Ino new_parent, const std::string& new_name) {
  Node* node = Find(ino);
  Node* to = Find(new_parent);
  if (node == nullptr || to == nullptr) return ENOENT;
  if (node->IsFolder()) return EPERM;
  if (!to->IsFolder()) return ENOTDIR;
  if (new_name.size() > kNameMax) return ENAMETOOLONG;
  if (to->entries.count(new_name) > 0) return EEXIST;
  to->entries[new_name] = ino;
  ++node->links;
  node->ctime = Now();
  Touch(*to);
  return 0;
}

int DurableTree::Write(Ino ino, std::uint64_t offset, const char* bytes, std::size_t size) {
  Node* node = Find(ino);
  if (node == nullptr) return ENOENT;
  if (node->IsFolder()) return EISDIR;
  // resize fills a gap with zero bytes: with 3 bytes of data, a write of 2 bytes at offset 5 gives
  // 7 bytes, of which numbers 3 and 4 are zero.
  if (offset + size > node->data.size()) node->data.resize(offset + size);
  std::memcpy(node->data.data() + offset, bytes, size);
  Touch(*node);
  return 0;
}

int DurableTree::Truncate(Ino ino, std::uint64_t size) {
  Node* node = Find(ino);
  if (node == nullptr) return ENOENT;
  if (node->IsFolder()) return EISDIR;
  node->data.resize(size);
  Touch(*node);
  return 0;
}

void DurableTree::FlushData(Ino ino) {
  // Makes the bytes durable but not the name: a new file whose folder was not flushed is still
  // missing from the outcomes with durable names.
  if (Node* node = Find(ino)) node->durable_data = node->data;
}

void DurableTree::FlushNames(Ino ino) {
  // A move between two folders needs both flushed. With only the old folder flushed, the durable
  // names no longer reach the node at all; with only the new one flushed, they reach it from both.
  if (Node* node = Find(ino)) node->durable_entries = node->entries;
}

void DurableTree::FlushAll() {
  for (auto& [ino, node] : nodes_) {
    node.durable_data = node.data;
    node.durable_entries = node.entries;
  }
}

}  // namespace quillane::powercut
