// The file layer: every system call the engine makes on a file goes through
// here. A FileHandle owns one descriptor and closes it when it goes away, so
// no failure can leave a file open. Failures raise EInOutError.
//
// Sharing: a file opened for reading holds a shared advisory lock, one opened
// for writing an exclusive one; neither waits, and a conflict is error 32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillane {

// Readers and writers move data in blocks of this size.
inline constexpr std::size_t kIoBufferSize = 256 * 1024;

class FileHandle {
 public:
  FileHandle() = default;
  FileHandle(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // Reads up to `size` bytes; 0 means the end of the file.
  std::size_t ReadSome(char* data, std::size_t size);
  // Writes all `size` bytes, however many calls it takes.
  void WriteAll(const char* data, std::size_t size);
  void Truncate(std::uint64_t length);
  // Pushes the file's data to the disk.
  void Sync();
  // Closes the descriptor, reporting a failing close.
  void Close();
  // Closes without reporting anything; for clean-up after a failure.
  void CloseQuietly() noexcept;
  // Cuts the file to `length` without reporting anything; for clean-up.
  void TruncateQuietly(std::uint64_t length) noexcept;

  // A second descriptor for the same open file, sharing its lock.
  FileHandle Duplicate() const;
  // Turns the shared lock into an exclusive one, without waiting; error 32
  // when another program holds the file. A failed attempt loses the lock.
  void LockExclusive();
  // Whether both handles are open on the same file.
  bool SameFileAs(const FileHandle& other) const;

 private:
  int fd_ = -1;
  std::string path_;
};

// An existing regular file, for reading, under a shared lock.
FileHandle OpenRegularForReading(const std::string& path);
// A regular file for writing under an exclusive lock, created when missing
// (mode 0666 less the umask). Its contents are left in place.
FileHandle OpenRegularForWriting(const std::string& path);
// The existing regular file `path` for writing, when it is still the file
// `locked` is open on; `locked` holds the lock. Error 32 when another file
// has taken its place, error 2 when it is gone.
FileHandle ReopenForWriting(const std::string& path, const FileHandle& locked);
// A new file that did not exist before, never through a symbolic link, with
// mode 0600, under an exclusive lock. Returns an empty handle when something
// already stands at `path`.
FileHandle CreateNewPrivate(const std::string& path);
// Removes a file; a failure is not reported.
void RemoveQuietly(const std::string& path) noexcept;

}  // namespace quillane
