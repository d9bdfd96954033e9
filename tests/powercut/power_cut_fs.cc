// Serves a DurableTree as a mounted FUSE file system that starts to fail at a chosen call.
// Requests from the kernel arrive at Handlers on the server thread, where Serve takes the lock and
// turns them down after the cut, and Count records the calls that matter before they touch the
// tree. The test's own thread goes through Load, CutAt, Take and calls under the same mutex, so
// the tree, the cut and the record stay in step. Load has to come before CutAt because it clears
// the cut. The destructor stops the server before it writes the tree back to the backing folder.
#define FUSE_USE_VERSION 312
#include "tests/powercut/power_cut_fs.h"

#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>

namespace quillane::powercut {
namespace {

// Goes into the mount options both as the subtype and as the start of the source, and
// UnmountLeftovers looks for both. Process 4242 mounts with type "fuse.quillane-powercut" and
// source "quillane-powercut-4242".
constexpr char kName[] = "quillane-powercut";

// Every call goes to the server: the kernel keeps no names, attributes or
// data of its own that a rebuilt tree would have to undo.
constexpr double kNoCache = 0.0;

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "." ? name : folder + "/" + name;
}

void Unmount(const std::string& mount_point) {
  // Both ways are lazy: the mount point is detached at once, even while a program still holds
  // files open on it. Without root, the unmount has to go through the fusermount3 helper.
  if (::geteuid() == 0) {
    ::umount2(mount_point.c_str(), MNT_DETACH);
    return;
  }
  const std::string command = "fusermount3 -uz '" + mount_point + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cannot unmount %s\n", mount_point.c_str());
}

// Mounts of this file system whose test process is gone (a test that
// crashed) are taken away, so that nothing waits on them.
void UnmountLeftovers() {
  std::ifstream mounts("/proc/self/mountinfo");
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string field, mount_point, type, source;
    // The mount point is the fifth field of a mountinfo line. After it come the mount options and
    // a varying number of optional fields, closed by a lone "-", and only then the type and the
    // source.
    for (int i = 0; i < 5; ++i) fields >> (i == 4 ? mount_point : field);
    while (fields >> field && field != "-") {
    }
    fields >> type >> source;
    const std::string owner = std::string(kName) + "-";
    if (type != std::string("fuse.") + kName || !source.starts_with(owner)) continue;
    const pid_t pid = std::atoi(source.c_str() + owner.size());
    // Signal 0 is not delivered; it only asks whether the process exists. Just ESRCH counts as
    // gone, since EPERM means a live process of another user. The pid has to be positive because
    // kill takes 0 and negative numbers as process groups.
    if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) Unmount(mount_point);
  }
}

std::string WhyNoFuse() {
  if (::access("/dev/fuse", F_OK) != 0) return "this machine has no /dev/fuse";
  // Opened as well as looked for, because the device can exist and still refuse this user.
  const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd < 0) return std::string("cannot open /dev/fuse: ") + std::strerror(errno);
  ::close(fd);
  return {};
}

}  // namespace

// The server's answers. Each holds the file system's lock; after the cut,
// every one fails with EIO.
struct Handlers {
  static PowerCutFs& Fs(fuse_req_t req) { return *static_cast<PowerCutFs*>(fuse_req_userdata(req)); }

  static void ReplyEntry(fuse_req_t req, const DurableTree& tree, Ino ino) {
    fuse_entry_param entry{};
    entry.ino = ino;
    // The generation tells apart nodes that reuse a number. Numbers are not reused on one mount,
    // so a constant will do.
    entry.generation = 1;
    entry.attr = tree.Attributes(ino);
    entry.attr_timeout = kNoCache;
    entry.entry_timeout = kNoCache;
    fuse_reply_entry(req, &entry);
  }

  // Runs `answer` on the tree under the lock, unless the cut came.
  template <typename Answer>
  static void Serve(fuse_req_t req, Answer answer) {
    // The lock is held until the answer returns, so a reply may point straight into the tree, as
    // Read does with a node's bytes. An answer has to reply exactly once on each of its paths, and
    // must not lock the mutex again, as std::mutex is not recursive.
    PowerCutFs& fs = Fs(req);
    const std::lock_guard<std::mutex> lock(fs.mutex_);
    if (fs.cut_) {
      fuse_reply_err(req, EIO);
      return;
    }
    answer(fs, *fs.tree_);
  }

  // A call that changes the tree: counted, and the cut when its turn came.
  template <typename Change>
  static void Counted(fuse_req_t req, const std::string& call, Change change) {
    Serve(req, [&](PowerCutFs& fs, DurableTree& tree) {
      // Counted before the change, so the call that the cut falls on changes nothing. Calls that
      // the tree then refuses have been counted as well.
      if (!fs.Count(call)) return (void)fuse_reply_err(req, EIO);
      change(tree);
    });
  }

  static void Init(void*, fuse_conn_info* conn) {
    // With write-back caching the kernel could hold back and merge writes, and the calls would no
    // longer follow the program's own. The readdirplus forms would expect attributes along with
    // each listing, which ReadFolder does not give.
    conn->want &= ~(FUSE_CAP_WRITEBACK_CACHE | FUSE_CAP_READDIRPLUS | FUSE_CAP_READDIRPLUS_AUTO);
  }

  static void Lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
    Serve(req, [&](PowerCutFs&, DurableTree& tree) {
      const Ino ino = tree.Lookup(parent, name);
      if (ino == 0) return (void)fuse_reply_err(req, ENOENT);
      ReplyEntry(req, tree, ino);
    });
  }

  // Nothing is freed, as a cut may bring back a name for the node. The kernel expects no answer to
  // this request, hence fuse_reply_none.
  static void Forget(fuse_req_t req, fuse_ino_t, uint64_t) { fuse_reply_none(req); }

  static void GetAttr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
    Serve(req, [&](PowerCutFs&, DurableTree& tree) {
      if (tree.Find(ino) == nullptr) return (void)fuse_reply_err(req, ENOENT);
      const struct stat st = tree.Attributes(ino);
      fuse_reply_attr(req, &st, kNoCache);
    });
  }

  static void SetAttr(fuse_req_t req, fuse_ino_t ino, struct stat* attr, int to_set, fuse_file_info*) {
    Serve(req, [&](PowerCutFs& fs, DurableTree& tree) {
      Node* node = tree.Find(ino);
      if (node == nullptr) return (void)fuse_reply_err(req, ENOENT);
      // A new size is the only change here that is counted and can be cut. It goes first, so that
      // a cut or an error leaves mode, owner and times untouched.
      if ((to_set & FUSE_SET_ATTR_SIZE) != 0) {
        if (!fs.Count("truncate " + tree.PathOf(ino))) return (void)fuse_reply_err(req, EIO);
        if (const int error = tree.Truncate(ino, static_cast<std::uint64_t>(attr->st_size)))
          return (void)fuse_reply_err(req, error);
      }
      // Modes, owners and times are kept as they are set: not part of
      // what a cut decides (see README.md).
      if ((to_set & FUSE_SET_ATTR_MODE) != 0) node->mode = (node->mode & S_IFMT) | (attr->st_mode & 07777);
      if ((to_set & FUSE_SET_ATTR_UID) != 0) node->uid = attr->st_uid;
      if ((to_set & FUSE_SET_ATTR_GID) != 0) node->gid = attr->st_gid;
      timespec now{};
      ::clock_gettime(CLOCK_REALTIME, &now);
      if ((to_set & FUSE_SET_ATTR_ATIME) != 0) node->atime = attr->st_atim;
      if ((to_set & FUSE_SET_ATTR_MTIME) != 0) node->mtime = attr->st_mtim;
      // These come after the given times so that the current time wins when both flags are set.
      if ((to_set & FUSE_SET_ATTR_ATIME_NOW) != 0) node->atime = now;
      if ((to_set & FUSE_SET_ATTR_MTIME_NOW) != 0) node->mtime = now;
      node->ctime = now;
      const struct stat st = tree.Attributes(ino);
      fuse_reply_attr(req, &st, kNoCache);
    });
  }

  static void ReadLink(fuse_req_t req, fuse_ino_t ino) {
    Serve(req, [&](PowerCutFs&, DurableTree& tree) {
      const Node* node = tree.Find(ino);
      if (node == nullptr || !S_ISLNK(node->mode)) return (void)fuse_reply_err(req, EINVAL);
      fuse_reply_readlink(req, node->data.c_str());
    });
  }

  // Makes a node and answers with its entry, or with the file opened.
  static void Make(fuse_req_t req, const char* call, fuse_ino_t parent, const char* name, mode_t mode,
                   const std::string& target, fuse_file_info* opened) {
    const fuse_ctx* caller = fuse_req_ctx(req);
    PowerCutFs& fs = Fs(req);
    std::string path;
    {
      // The path is looked up under a lock of its own, released at the end of this block. Counted
      // locks the same mutex below, and holding it until then would lock it twice from one thread.
      const std::lock_guard<std::mutex> lock(fs.mutex_);
      path = fs.tree_->PathOf(parent);
    }
    Counted(req, std::string(call) + " " + Join(path, name), [&](DurableTree& tree) {
      Ino made = 0;
      if (const int error = tree.Make(parent, name, mode, caller->uid, caller->gid, target, &made))
        return (void)fuse_reply_err(req, error);
      if (opened == nullptr) return ReplyEntry(req, tree, made);
      fuse_entry_param entry{};
      entry.ino = made;
      entry.generation = 1;
      entry.attr = tree.Attributes(made);
      opened->direct_io = 1;
      // The open flags are all that an open file has to remember: Write looks for O_APPEND in
      // them.
      opened->fh = static_cast<std::uint64_t>(opened->flags);
      fuse_reply_create(req, &entry, opened);
    });
  }

  static void MakeFolder(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode) {
    // The type bits are added here because the tree tells a folder, a link and a file apart by the
    // mode alone.
    Make(req, "mkdir", parent, name, S_IFDIR | (mode & 07777), {}, nullptr);
  }
  static void SymLink(fuse_req_t req, const char* target, fuse_ino_t parent, const char* name) {
    Make(req, "symlink", parent, name, S_IFLNK | 0777, target, nullptr);
  }
  static void Create(fuse_req_t req, fuse_ino_t parent, const char* name, mode_t mode, fuse_file_info* fi) {
    Make(req, "create", parent, name, S_IFREG | (mode & 07777), {}, fi);
  }

  // The path of `name` in `parent` as it stands, for the record of calls.
  static std::string PathIn(fuse_req_t req, fuse_ino_t parent, const char* name) {
    PowerCutFs& fs = Fs(req);
    const std::lock_guard<std::mutex> lock(fs.mutex_);
    return Join(fs.tree_->PathOf(parent), name);
  }

  static void Remove(fuse_req_t req, fuse_ino_t parent, const char* name, bool folder) {
    // PathIn locks and unlocks while the arguments are worked out, before Counted takes the lock.
    // The result of the tree's Unlink goes straight into the reply, where 0 means success.
    Counted(req, std::string(folder ? "rmdir " : "unlink ") + PathIn(req, parent, name), [&](DurableTree& tree) {
      fuse_reply_err(req, tree.Unlink(parent, name, folder));
    });
  }
  static void Unlink(fuse_req_t req, fuse_ino_t parent, const char* name) { Remove(req, parent, name, false); }
  static void RemoveFolder(fuse_req_t req, fuse_ino_t parent, const char* name) { Remove(req, parent, name, true); }

  static void Rename(fuse_req_t req, fuse_ino_t parent, const char* name, fuse_ino_t new_parent,
                     const char* new_name, unsigned flags) {
    const std::string call = "rename " + PathIn(req, parent, name) + " " + PathIn(req, new_parent, new_name);
    Counted(req, call, [&](DurableTree& tree) {
      fuse_reply_err(req, tree.Rename(parent, name, new_parent, new_name, flags));
    });
  }

  static void Link(fuse_req_t req, fuse_ino_t ino, fuse_ino_t new_parent, const char* new_name) {
    Counted(req, "link " + PathIn(req, new_parent, new_name), [&](DurableTree& tree) {
      if (const int error = tree.Link(ino, new_parent, new_name)) return (void)fuse_reply_err(req, error);
      ReplyEntry(req, tree, ino);
    });
  }

  // Files are read and written straight through to the server (direct_io):
  // no page cache stands between a program and the tree.
  static void Open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    Serve(req, [&](PowerCutFs& fs, DurableTree& tree) {
      const Node* node = tree.Find(ino);
      if (node == nullptr) return (void)fuse_reply_err(req, ENOENT);
      if (node->IsFolder()) return (void)fuse_reply_err(req, EISDIR);
      // Truncating on open is counted as a call of its own, while a plain open changes nothing and
      // is not counted. Permissions are not looked at here, because the default_permissions mount
      // option leaves them to the kernel.
      if ((fi->flags & O_TRUNC) != 0) {
        if (!fs.Count("truncate " + tree.PathOf(ino))) return (void)fuse_reply_err(req, EIO);
        tree.Truncate(ino, 0);
      }
      fi->direct_io = 1;
      fi->fh = static_cast<std::uint64_t>(fi->flags);
      fuse_reply_open(req, fi);
    });
  }

  static void Read(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset, fuse_file_info*) {
    Serve(req, [&](PowerCutFs&, DurableTree& tree) {
      const Node* node = tree.Find(ino);
      if (node == nullptr) return (void)fuse_reply_err(req, ENOENT);
      const auto at = static_cast<std::size_t>(offset);
      // An empty reply means end of file. Short reads come from the min below: with 10 bytes of
      // data, a read of 4 at offset 8 gives 2.
      if (at >= node->data.size()) return (void)fuse_reply_buf(req, nullptr, 0);
      fuse_reply_buf(req, node->data.data() + at, std::min(size, node->data.size() - at));
    });
  }

  static void Write(fuse_req_t req, fuse_ino_t ino, const char* bytes, size_t size, off_t offset,
                    fuse_file_info* fi) {
    Serve(req, [&](PowerCutFs& fs, DurableTree& tree) {
      if (!fs.Count("write " + tree.PathOf(ino))) return (void)fuse_reply_err(req, EIO);
      const Node* node = tree.Find(ino);
      if (node == nullptr) return (void)fuse_reply_err(req, ENOENT);
      // For a file opened to append, the offset sent along is ignored and the live size taken
      // instead, under the same lock as the write, so the bytes land at the end as the tree knows
      // it.
      const std::uint64_t at = (fi->fh & O_APPEND) != 0 ? node->data.size() : static_cast<std::uint64_t>(offset);
      if (const int error = tree.Write(ino, at, bytes, size)) return (void)fuse_reply_err(req, error);
      fuse_reply_write(req, size);
    });
  }

  static void Flush(fuse_req_t req, fuse_ino_t, fuse_file_info*) {
    // Sent when a program closes a file, which says nothing about the disk: no data becomes
    // durable and no call is counted. Going through Serve still makes a close after the cut fail
    // with EIO.
    Serve(req, [&](PowerCutFs&, DurableTree&) { fuse_reply_err(req, 0); });
  }
  static void Release(fuse_req_t req, fuse_ino_t, fuse_file_info*) { fuse_reply_err(req, 0); }

  static void Sync(fuse_req_t req, fuse_ino_t ino, int datasync, fuse_file_info*, bool folder) {
    Serve(req, [&](PowerCutFs& fs, DurableTree& tree) {
      // Counted before the flush, so a cut at an fsync leaves the durable copy as it was. The
      // datasync flag changes only the recorded name; both kinds flush the same things.
      if (!fs.Count((datasync != 0 ? "fdatasync " : "fsync ") + tree.PathOf(ino)))
        return (void)fuse_reply_err(req, EIO);
      if (folder)
        tree.FlushNames(ino);
      else
        tree.FlushData(ino);
      fuse_reply_err(req, 0);
    });
  }
  static void SyncFile(fuse_req_t req, fuse_ino_t ino, int datasync, fuse_file_info* fi) {
    Sync(req, ino, datasync, fi, false);
  }
  static void SyncFolder(fuse_req_t req, fuse_ino_t ino, int datasync, fuse_file_info* fi) {
    Sync(req, ino, datasync, fi, true);
  }

  static void OpenFolder(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi) {
    Serve(req, [&](PowerCutFs& fs, DurableTree& tree) {
      const Node* node = tree.Find(ino);
      if (node == nullptr) return (void)fuse_reply_err(req, ENOENT);
      if (!node->IsFolder()) return (void)fuse_reply_err(req, ENOTDIR);
      // The listing is a snapshot taken at open and kept under a number of its own. Offsets in
      // ReadFolder are places in it, so names made or removed during the reading do not shift
      // them.
      fi->fh = fs.next_listing_++;
      PowerCutFs::Listing& listing = fs.listings_[fi->fh];
      listing.emplace_back(".", tree.Attributes(ino));
      listing.emplace_back("..", tree.Attributes(ino));
      for (const auto& [name, child] : node->entries) listing.emplace_back(name, tree.Attributes(child));
      fuse_reply_open(req, fi);
    });
  }

  static void ReadFolder(fuse_req_t req, fuse_ino_t, size_t size, off_t offset, fuse_file_info* fi) {
    Serve(req, [&](PowerCutFs& fs, DurableTree&) {
      const PowerCutFs::Listing& listing = fs.listings_[fi->fh];
      std::vector<char> buffer(size);
      std::size_t used = 0;
      for (auto i = static_cast<std::size_t>(offset); i < listing.size(); ++i) {
        // Each entry carries the place of the one after it: if the entries at 0, 1 and 2 fit, the
        // last says 3 and the next request starts there. fuse_add_direntry returns the size it
        // needs even when the entry does not fit, and then writes nothing, so the test below ends
        // the batch.
        const std::size_t n = fuse_add_direntry(req, buffer.data() + used, size - used, listing[i].first.c_str(),
                                                &listing[i].second, static_cast<off_t>(i + 1));
        if (n > size - used) break;
        used += n;
      }
      fuse_reply_buf(req, buffer.data(), used);
    });
  }

  static void ReleaseFolder(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
    PowerCutFs& fs = Fs(req);
    {
      // Locks by itself instead of going through Serve, because a listing has to be dropped after
      // the cut too.
      const std::lock_guard<std::mutex> lock(fs.mutex_);
      fs.listings_.erase(fi->fh);
    }
    fuse_reply_err(req, 0);
  }

  static void StatFs(fuse_req_t req, fuse_ino_t) {
    Serve(req, [&](PowerCutFs&, DurableTree&) {
      // Fixed figures that do not follow the tree: 2^20 blocks of 4096 bytes make 4 GiB, all
      // reported as free. The longest name matches the limit that DurableTree enforces.
      struct statvfs st{};
      st.f_bsize = st.f_frsize = 4096;
      st.f_blocks = st.f_bfree = st.f_bavail = 1 << 20;
      st.f_files = st.f_ffree = st.f_favail = 1 << 20;
      st.f_namemax = 255;
      fuse_reply_statfs(req, &st);
    });
  }

  // No attributes are kept; reading kSyncFsAttribute is the syncfs.
  static void GetXattr(fuse_req_t req, fuse_ino_t, const char* name, size_t) {
    // ENODATA is also the answer after a successful flush, so a caller can tell a cut by EIO.
    // ENOSYS would not do: the kernel takes it as "not supported" and stops sending these
    // requests.
    if (std::strcmp(name, kSyncFsAttribute) != 0)
      return Serve(req, [&](PowerCutFs&, DurableTree&) { fuse_reply_err(req, ENODATA); });
    Counted(req, "syncfs", [&](DurableTree& tree) {
      tree.FlushAll();
      fuse_reply_err(req, ENODATA);
    });
  }
  static void ListXattr(fuse_req_t req, fuse_ino_t, size_t size) {
    Serve(req, [&](PowerCutFs&, DurableTree&) {
      // Size 0 asks how much room the list needs, which is none; any other size gets the empty
      // list itself.
      if (size == 0) return (void)fuse_reply_xattr(req, 0);
      fuse_reply_buf(req, nullptr, 0);
    });
  }
  static void SetXattr(fuse_req_t req, fuse_ino_t, const char*, const char*, size_t, int) {
    fuse_reply_err(req, EOPNOTSUPP);
  }
  static void RemoveXattr(fuse_req_t req, fuse_ino_t, const char*) { fuse_reply_err(req, ENODATA); }

  static fuse_lowlevel_ops Table() {
    // An operation that is not set here never reaches the tree. One added later that changes names
    // or data has to go through Counted or Count, or the cut cannot fall on it.
    fuse_lowlevel_ops ops{};
    ops.init = Init;
    ops.lookup = Lookup;
    ops.forget = Forget;
    ops.getattr = GetAttr;
    ops.setattr = SetAttr;
    ops.readlink = ReadLink;
    ops.mkdir = MakeFolder;
    ops.unlink = Unlink;
    ops.rmdir = RemoveFolder;
    ops.symlink = SymLink;
    ops.rename = Rename;
    ops.link = Link;
    ops.open = Open;
    ops.read = Read;
    ops.write = Write;
    ops.flush = Flush;
    ops.release = Release;
    ops.fsync = SyncFile;
    ops.opendir = OpenFolder;
    ops.readdir = ReadFolder;
    ops.releasedir = ReleaseFolder;
    ops.fsyncdir = SyncFolder;
    ops.statfs = StatFs;
    ops.setxattr = SetXattr;
    ops.getxattr = GetXattr;
    ops.listxattr = ListXattr;
    ops.removexattr = RemoveXattr;
    ops.create = Create;
    return ops;
  }
};

PowerCutFs::PowerCutFs(const std::string& backing)
    : backing_(backing), tree_(std::make_unique<DurableTree>(ReadFolder(backing, kRoot + 1))) {
  UnmountLeftovers();
  // A machine without FUSE does not make the constructor throw: the reason is kept in unavailable_
  // and no server is started.
  unavailable_ = WhyNoFuse();
  if (!unavailable_.empty()) return;
  // Named after this process, so that a later test can tell a mount left
  // by a crash.
  const std::string options = std::string("fsname=") + kName + "-" + std::to_string(::getpid()) +
                              ",subtype=" + kName + ",default_permissions";
  std::vector<std::string> words = {kName, "-o", options};
  std::vector<char*> argv;
  // argv points into the strings of words, so words has to be complete before this loop and must
  // live until the arguments have been used.
  for (std::string& word : words) argv.push_back(word.data());
  fuse_args args = FUSE_ARGS_INIT(static_cast<int>(argv.size()), argv.data());
  static const fuse_lowlevel_ops ops = Handlers::Table();
  session_ = fuse_session_new(&args, &ops, sizeof ops, this);
  fuse_opt_free_args(&args);
  if (session_ == nullptr) {
    unavailable_ = "cannot start a FUSE session";
    return;
  }
  if (fuse_session_mount(session_, mount_point_.path().c_str()) != 0) {
    fuse_session_destroy(session_);
    // Set back to null so that the destructor returns early and does not wait for a thread that
    // was never started.
    session_ = nullptr;
    unavailable_ = "cannot mount a FUSE file system here (no permission?)";
    return;
  }
  server_ = std::thread([this] {
    // This loop answers requests one after another on a single thread, which gives the record of
    // calls one clear order. The promise is there because std::thread has no join with a time
    // limit, and the destructor needs one.
    fuse_session_loop(session_);
    stopped_.set_value();
  });
}

PowerCutFs::~PowerCutFs() {
  if (session_ == nullptr) return;
  // The lazy unmount ends the mount's connection, and with it the server's
  // loop, once no program holds the mount. A server that does not stop
  // would hang the suite: the test process ends instead, which ends the
  // connection too.
  Unmount(mount_point_.path());
  if (stopped_.get_future().wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    std::fprintf(stderr, "the power-cut file system at %s does not stop\n", mount_point_.path().c_str());
    std::abort();
  }
  // After the join no handler can run any more, so the tree is read below without the lock, and
  // the session can be taken down.
  server_.join();
  fuse_session_unmount(session_);
  fuse_session_destroy(session_);
  // An exception that left a destructor would end the process, so a failed write to the backing
  // folder is only reported.
  try {
    WriteFolder(tree_->Take(Outcome::kBothKept), backing_);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
  }
}

Image PowerCutFs::Take(Outcome outcome) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return tree_->Take(outcome);
}

void PowerCutFs::Load(const Image& image) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Numbers are never given twice on one mount: the kernel may still know
  // a node that the image leaves out.
  const Ino next = tree_->next_ino();
  tree_ = std::make_unique<DurableTree>(image);
  // If the old tree would number its next node 40 and the image ends at node 12, the new tree
  // alone would go on with 13; the larger number, 40, is kept.
  tree_->set_next_ino(std::max(next, tree_->next_ino()));
  cut_at_ = 0;
  cut_ = false;
  calls_.clear();
  WriteFolder(image, backing_);
}

// Calls are numbered from 1, and 0 means no cut. The record starts afresh here, so n counts from
// this moment and not from the Load before it.
void PowerCutFs::CutAt(std::size_t n) {
  const std::lock_guard<std::mutex> lock(mutex_);
  cut_at_ = n;
  cut_ = false;
  calls_.clear();
}

bool PowerCutFs::cut() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return cut_;
}

std::vector<std::string> PowerCutFs::calls() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

// The caller holds the lock. With a cut at 3, the first two calls return true; the third is
// recorded, sets cut_ and returns false. Serve turns later requests away before they get here, so
// the last entry of the record is the call that was cut.
bool PowerCutFs::Count(const std::string& call) {
  calls_.push_back(call);
  if (cut_at_ != 0 && calls_.size() >= cut_at_) cut_ = true;
  return !cut_;
}

}  // namespace quillane::powercut
