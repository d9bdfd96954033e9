// The extended attribute whose reading, on the power-cut file system, is a
// syncfs: FUSE does not pass syncfs on to the file system's server.
#pragma once

namespace quillane::powercut {

inline constexpr char kSyncFsAttribute[] = "user.quillane-powercut.syncfs";

}  // namespace quillane::powercut
