// Preloaded into a program that runs on the power-cut file system, so that
// its syncfs calls count there: FUSE does not pass syncfs on to the file
// system's server, which takes the reading of kSyncFsAttribute instead.
#include <dlfcn.h>
#include <sys/xattr.h>

#include <cerrno>

#include "tests/powercut/syncfs_attribute.h"

extern "C" int syncfs(int fd) {
  if (::fgetxattr(fd, quillane::powercut::kSyncFsAttribute, nullptr, 0) < 0 && errno == EIO) return -1;
  static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "syncfs"));
  return real(fd);
}
