// How a group's files are flushed to the disk; the front ends choose it.
#pragma once

namespace quillane {

// By fdatasync of each file from a few dozen threads at once, or by one
// syncfs of each file system they are on (then one fdatasync, which always
// asks the disk to flush its cache; a failing syncfs is put down to the
// first file on that file system, and each other file there is then flushed
// on its own). A file system whose syncfs may not reach the disk (FUSE,
// network file systems) has each of its files flushed on its own all the
// same.
enum class FlushMethod { kEachFile, kFileSystem };

}  // namespace quillane
