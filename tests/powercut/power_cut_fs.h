// A file system in user space (FUSE) for tests that cut the power: it
// serves a durable tree (durable_tree.h), loaded from a backing folder, on
// a new temporary folder, from a thread of the test. At the cut, the N-th
// counted call (a flush, a name change or a change of data) and every call
// after it fail with EIO, as if the machine had stopped there; the tree as
// the cut left it can then be taken in each outcome and loaded again, on the
// same mount (same device, same inode numbers, as a journal expects), as
// after a restart.
//
// syncfs does not reach a FUSE file system's server: a program whose
// syncfs counts runs with the syncfs shim preloaded (syncfs_shim.cc), which
// reads kSyncFsAttribute of the descriptor first.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/powercut/durable_tree.h"
#include "tests/powercut/syncfs_attribute.h"
#include "tests/support.h"

struct fuse_session;

namespace quillane::powercut {

class PowerCutFs {
 public:
  // Mounts the tree of `backing`. When this machine cannot mount one (no
  // /dev/fuse, no permission), unavailable() says why.
  explicit PowerCutFs(const std::string& backing);
  // Unmounts (lazily) and writes the tree as it stands to the backing folder.
  ~PowerCutFs();
  PowerCutFs(const PowerCutFs&) = delete;
  PowerCutFs& operator=(const PowerCutFs&) = delete;

  const std::string& unavailable() const { return unavailable_; }
  const std::string& mount_point() const { return mount_point_.path(); }
  std::string operator/(const std::string& name) const { return mount_point_ / name; }

  // What a cut now (or the cut that came) leaves.
  Image Take(Outcome outcome) const;
  // The file system holds `image`, all of it on the disk, answers again,
  // and the backing folder is rewritten to hold it; no cut is set.
  void Load(const Image& image);
  // The `n`-th counted call from now on (1 = the next) is the cut; 0: none.
  void CutAt(std::size_t n);
  // Whether the cut came.
  bool cut() const;
  // The counted calls since the last Load or CutAt ("fsync site/a.html").
  std::vector<std::string> calls() const;

 private:
  friend struct Handlers;
  // Counts a call; false when it comes at or after the cut (it must then
  // fail with EIO and change nothing).
  bool Count(const std::string& call);

  // What each opendir saw, for the readdir calls that follow it.
  using Listing = std::vector<std::pair<std::string, struct stat>>;

  mutable std::mutex mutex_;
  std::string backing_;
  testing::TempDir mount_point_;
  std::string unavailable_;
  std::unique_ptr<DurableTree> tree_;
  std::size_t cut_at_ = 0;
  bool cut_ = false;
  std::vector<std::string> calls_;
  std::map<std::uint64_t, Listing> listings_;
  std::uint64_t next_listing_ = 1;
  fuse_session* session_ = nullptr;
  std::thread server_;
  std::promise<void> stopped_;
};

}  // namespace quillane::powercut
