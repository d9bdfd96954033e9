// The file layer: every system call the engine makes on a file goes through
// here. A FileHandle owns one descriptor and closes it when it goes away, so
// no failure can leave a file open. Failures raise EInOutError.
//
// Sharing: a file opened for reading holds a shared advisory lock, one opened
// for writing an exclusive one; neither waits, and a conflict is error 32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct stat;

namespace quillane {

// Which file a handle is open on, whatever name it was opened by.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOfStat(const struct stat& st);

class FileHandle {
 public:
  FileHandle() = default;
  FileHandle(int fd, std::string path, bool folder = false)
      : fd_(fd), path_(std::move(path)), folder_(folder) {}
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The name the file is reported under.
  const std::string& path() const { return path_; }
  void set_path(std::string path) { path_ = std::move(path); }

  // Reads up to `size` bytes; 0 means the end of the file.
  std::size_t ReadSome(char* data, std::size_t size);
  // Reads up to `size` bytes from `offset` on, leaving the position alone.
  std::size_t ReadAt(char* data, std::size_t size, std::uint64_t offset) const;
  // Writes at least one of the `size` bytes and says how many.
  std::size_t WriteSome(const char* data, std::size_t size);
  // The same at `offset`, leaving the position alone.
  std::size_t WriteSomeAt(const char* data, std::size_t size, std::uint64_t offset);
  // Writes all `size` bytes, however many calls it takes.
  void WriteAll(const char* data, std::size_t size);
  // The same at `offset`, leaving the position alone.
  void WriteAllAt(const char* data, std::size_t size, std::uint64_t offset);
  void Truncate(std::uint64_t length);
  // Moves the read and write position back to the start, or to the end.
  void Rewind();
  // Gives the position reached: the file's size.
  std::uint64_t SeekToEnd();
  void SeekTo(std::uint64_t offset);
  // Pushes the file's data to the disk (fdatasync); for a folder, its
  // entries (fsync, which is what a folder's flush is documented as).
  void Sync();
  // Starts writing the given range out to the disk, without waiting for
  // it, so that a later Sync has less left to do.
  void StartWriteback(std::uint64_t offset, std::uint64_t length);
  // Pushes everything written to the file system that holds the file.
  void SyncFileSystem();
  // Whether SyncFileSystem puts this file's data on the disk: only on the
  // local disk file systems known to write all they hold on syncfs (ext2,
  // ext3 and ext4, XFS, Btrfs, F2FS). FUSE, for one, passes syncfs on to
  // none of its servers, and succeeds. False when the system cannot say.
  bool SyncFileSystemReachesTheDisk() const;
  // Which file this is: asked of the system once, as it cannot change.
  FileIdentity Identity() const;
  std::uint64_t Size() const;
  // The size the file had when it was opened, or has as written since, for
  // a reader to end on without a last read that finds nothing; kNoSize when
  // not known. Only ever a hint: the file may have changed meanwhile.
  static constexpr std::uint64_t kNoSize = static_cast<std::uint64_t>(-1);
  std::uint64_t size_hint() const { return size_hint_; }
  void set_size_hint(std::uint64_t size) { size_hint_ = size; }
  // Whether a read that asked `asked` bytes and got `got`, up to `end`,
  // ended the file: a short read that reaches its size hint.
  bool EndedBy(std::size_t got, std::size_t asked, std::uint64_t end) const {
    return got < asked && size_hint_ != kNoSize && end >= size_hint_;
  }
  // Closes the descriptor, reporting a failing close.
  void Close();
  // Closes without reporting anything; for clean-up after a failure.
  void CloseQuietly() noexcept;
  // Cuts the file to `length` without reporting anything; for clean-up.
  void TruncateQuietly(std::uint64_t length) noexcept;

  // The same descriptor lent out, for a reader or a writer to work through
  // (a second descriptor would cost two calls more a pass): closing the
  // loan gives it back and leaves the file open. It must not outlive this
  // handle.
  FileHandle Borrow() const;

  // What a stat taken at the opening told.
  void Opened(FileIdentity identity, std::uint64_t size);

 private:
  int fd_ = -1;
  std::string path_;
  bool folder_ = false;
  bool lent_ = false;  // the descriptor is another handle's
  mutable bool identity_known_ = false;
  mutable FileIdentity identity_;
  std::uint64_t size_hint_ = kNoSize;
};

// An existing regular file, for reading, under a shared lock.
FileHandle OpenRegularForReading(const std::string& path);
// A regular file for writing under an exclusive lock, created when missing
// (mode 0666 less the umask). Its contents are left in place.
FileHandle OpenRegularForWriting(const std::string& path);
// An existing regular file for reading and writing, never created, under an
// exclusive lock taken at once (unless `lock` is false: then by
// LockExclusively). A file the user may not write is refused here, before
// anything else is done to it.
FileHandle OpenForRewrite(const std::string& path, bool lock = true);
// An existing regular file for reading under a shared lock, refused as
// OpenForRewrite refuses it: for looking at a page as its rewrite would,
// without opening it for writing.
FileHandle OpenToPreview(const std::string& path);
// A new file in memory, without a name, for reading and writing; `report_as`
// is what failures are reported under.
FileHandle CreateInMemory(const std::string& report_as);
// The file that `path` names now, following symbolic links.
FileIdentity IdentityOf(const std::string& path);
// The folder `path`, to make files in and to flush its entries.
FileHandle OpenFolder(const std::string& path);
// The owner and permission bits of an open file.
struct FileOwnership {
  unsigned owner = 0;
  unsigned mode = 0;  // permission bits, e.g. 0700
};
FileOwnership OwnershipOf(const FileHandle& file);
// Raises EInOutError for what is kept private (a journal) but is not: a
// file or folder that another user owns ("Belongs to another user"), or that
// others may write ("Others may write in it"), as OpenSSH refuses a private
// key that others can read.
void RefuseUnlessPrivate(const FileHandle& file);
// Takes an exclusive lock at once; error 32 when another holds one.
void LockExclusively(const FileHandle& file);
// Hands what `file` holds from where it stands to `take`, a block at a
// time, up to its end or `limit` bytes; gives how many bytes it handed.
inline constexpr std::uint64_t kToTheEnd = static_cast<std::uint64_t>(-1);
std::uint64_t EachBlock(FileHandle& file, std::uint64_t limit,
                        const std::function<void(std::string_view)>& take);
// Everything `file` holds from where it stands to its end.
std::string ReadToEnd(FileHandle& file);

}  // namespace quillane
