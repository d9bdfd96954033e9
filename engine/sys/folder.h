// A folder that files are made, named, removed and flushed in, held by its
// descriptor.
//
// Every call goes through that descriptor with the file's name inside the
// folder (linkat, renameat2, unlinkat), never through a path, so a folder
// that is moved away or replaced by another during a run (as an atomic
// deploy of a site does) never gets a file named or removed in the other
// one. The pages of a folder share one Folder.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "engine/sys/posix_file.h"

namespace quillane {

class Folder {
 public:
  // Opens the folder `path`.
  explicit Folder(std::string path);
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // The folder that holds the file `path` (the part before its last slash),
  // and the file's name inside it.
  static std::string Of(const std::string& path);
  static std::string NameIn(const std::string& path);

  const std::string& path() const { return path_; }
  // The descriptor, for the flush steps; its flush is fsync.
  FileHandle& handle() { return handle_; }
  // The folder as an absolute path with its symbolic links resolved, as it
  // was found when it was opened.
  std::string Absolute() const;

  // Raises what making a file in it would fail with, for a folder the user
  // may not write (reported under `report_as`); makes nothing. A folder
  // found writable is not asked again.
  void CheckWritable(const std::string& report_as) const;
  // A new private file (mode 0600) without a name, to be named by LinkNew.
  // An empty handle where the file system cannot make one. `report_as` is
  // what failures are reported under.
  FileHandle CreateUnnamed(const std::string& report_as) const;
  // A new private file at `name`, which did not exist, never through a
  // symbolic link. An empty handle when something stands at `name` already.
  FileHandle CreateNew(const std::string& name) const;
  // Gives the unnamed `file` the name `name`; false when the name is taken.
  bool LinkNew(const FileHandle& file, const std::string& name) const;
  // Moves `from` to `to`; false when `to` is taken, which is never replaced.
  bool RenameNew(const std::string& from, const std::string& to) const;
  // Removes `name`; false when that failed (the file then stays).
  bool Remove(const std::string& name) const noexcept;
  // Opens the regular file `name` inside it, never through a symbolic
  // link: for reading, or for reading and writing under an exclusive lock.
  FileHandle Open(const std::string& name, bool writable) const;
  // Raises error 32 when the folder's path names another folder now, or
  // `name` in it another file than `file` (each was replaced), and "file not
  // found" when `name` is gone.
  void CheckStillHolds(const FileHandle& file, const std::string& name) const;
 private:
  std::string path_;
  FileHandle handle_;
  mutable std::atomic<bool> writable_{false};
};

}  // namespace quillane
