// Preloaded into a program that runs on the power-cut file system, so that
// its syncfs calls count there: FUSE does not pass syncfs on to the file
// system's server, which takes the reading of kSyncFsAttribute instead.
// With that, the file system's syncfs reaches its disk, and fstatfs says
// so, giving it the type of a local disk file system.
#include <dlfcn.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/xattr.h>

#include <cerrno>

#include "tests/powercut/syncfs_attribute.h"

namespace {

template <typename Stat>
int StatReachingTheDisk(const char* name, int fd, Stat* buf) {
  static const auto real = reinterpret_cast<int (*)(int, Stat*)>(::dlsym(RTLD_NEXT, name));
  const int done = real(fd, buf);
  if (done == 0 && buf->f_type == FUSE_SUPER_MAGIC) buf->f_type = EXT4_SUPER_MAGIC;
  return done;
}

}  // namespace

extern "C" int syncfs(int fd) {
  if (::fgetxattr(fd, quillane::powercut::kSyncFsAttribute, nullptr, 0) < 0 && errno == EIO) return -1;
  static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "syncfs"));
  return real(fd);
}

extern "C" int fstatfs(int fd, struct statfs* buf) { return StatReachingTheDisk("fstatfs", fd, buf); }
extern "C" int fstatfs64(int fd, struct statfs64* buf) { return StatReachingTheDisk("fstatfs64", fd, buf); }
