#include "engine/journal.h"

#include <xxhash.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <sstream>

#include "engine/folder.h"
#include "engine/io_buffer.h"
#include "engine/io_error.h"

namespace quillane {
namespace {

constexpr char kManifest[] = "journal";
constexpr char kHeader[] = "quillane-journal 1";
constexpr char kUndone[] = "undone";

// XXH3-128 over bytes that come in pieces.
class Hash {
 public:
  Hash() : state_(XXH3_createState()) {
    if (state_ == nullptr) throw std::bad_alloc();
    XXH3_128bits_reset(state_);
  }
  ~Hash() { XXH3_freeState(state_); }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;

  void Update(std::string_view bytes) { XXH3_128bits_update(state_, bytes.data(), bytes.size()); }

  std::string Hex() const {
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state_));
    std::string hex;
    for (const unsigned char byte : canonical.digest) hex += HexByte(byte);
    return hex;
  }

  static std::string HexByte(unsigned char byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    return {kDigits[byte >> 4], kDigits[byte & 15]};
  }

 private:
  XXH3_state_t* state_;
};

std::string ToHex(std::string_view bytes) {
  std::string hex;
  for (const char c : bytes) hex += Hash::HexByte(static_cast<unsigned char>(c));
  return hex;
}

std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return bytes;
}

std::string CopyName(const std::string& folder, std::size_t number) {
  return folder + "/" + std::to_string(number) + ".page";
}

EInOutError JournalError(const std::string& what, const std::string& path) {
  return EInOutError(0, 0, what, path);
}

class Entry final : public JournalEntry {
 public:
  Entry(const Folder& folder, std::size_t number, std::string path, FileIdentity identity,
        std::function<void(const std::string&)> append)
      : number_(number),
        path_(std::move(path)),
        identity_(identity),
        append_(std::move(append)),
        copy_(folder.CreateNew(std::to_string(number) + ".page")) {
    if (!copy_.is_open()) throw EInOutError::FromErrno(EEXIST, CopyName(folder.path(), number));
    original_.copy = &copy_;
  }

  ByteTap& Original() override { return original_; }
  void OriginalDone() override { copy_.Close(); }
  ByteTap& Result() override { return result_; }

  void Commit() override {
    std::ostringstream line;
    line << "page " << number_ << ' ' << identity_.device << ' ' << identity_.inode << ' '
         << original_.size << ' ' << original_.hash.Hex() << ' ' << result_.size << ' '
         << result_.hash.Hex() << ' ' << ToHex(path_) << '\n';
    append_(line.str());
  }

 private:
  // A large copy's writing out to the disk is started as it goes, as the
  // line writer does for a page, so that the run's last flush has little left.
  struct Side : ByteTap {
    static constexpr std::uint64_t kWritebackStep = 16 << 20;
    Hash hash;
    std::uint64_t size = 0;
    std::uint64_t written_back = 0;
    FileHandle* copy = nullptr;  // where the bytes go too
    void Tap(std::string_view bytes) override {
      hash.Update(bytes);
      size += bytes.size();
      if (copy == nullptr) return;
      copy->WriteAll(bytes.data(), bytes.size());
      if (size - written_back >= kWritebackStep) {
        copy->StartWriteback(written_back, size - written_back);
        written_back = size;
      }
    }
  };

  std::size_t number_;
  std::string path_;
  FileIdentity identity_;
  std::function<void(const std::string&)> append_;
  FileHandle copy_;
  Side original_;
  Side result_;
};

// One "page" line of a manifest.
struct Recorded {
  std::size_t number = 0;
  FileIdentity identity;
  std::uint64_t size_before = 0, size_after = 0;
  std::string hash_before, hash_after, path;
};

std::vector<Recorded> ReadManifest(const std::string& manifest) {
  FileHandle file = OpenRegularForReading(manifest);
  std::string text;
  IoBuffer block;
  for (std::size_t n; (n = file.ReadSome(block.data(), kIoBufferSize)) > 0;) text.append(block.data(), n);
  file.Close();
  std::istringstream lines(text);
  std::string line;
  if (!std::getline(lines, line) || line != kHeader)
    throw JournalError("Not a journal of Quillane", manifest);
  std::vector<Recorded> pages;
  while (std::getline(lines, line)) {
    if (line == kUndone) throw JournalError("The run was undone already", manifest);
    std::istringstream fields(line);
    std::string word, path_hex;
    Recorded r;
    if (!(fields >> word >> r.number >> r.identity.device >> r.identity.inode >> r.size_before >>
          r.hash_before >> r.size_after >> r.hash_after >> path_hex) ||
        word != "page")
      throw JournalError("A damaged journal", manifest);
    r.path = FromHex(path_hex);
    pages.push_back(std::move(r));
  }
  return pages;
}

// The hash and size of what `file` holds from where it stands.
std::pair<std::string, std::uint64_t> HashOf(FileHandle& file) {
  Hash hash;
  IoBuffer block;
  std::uint64_t size = 0;
  for (std::size_t n; (n = file.ReadSome(block.data(), kIoBufferSize)) > 0; size += n)
    hash.Update({block.data(), n});
  return {hash.Hex(), size};
}

UndoneOrNot Restore(const Recorded& r, const std::string& folder) {
  UndoneOrNot result;
  result.path = r.path;
  const std::string copy_name = CopyName(folder, r.number);
  bool writing = false;
  try {
    FileHandle page = OpenForRewrite(r.path);
    if (page.Identity() != r.identity) {
      result.why = "replaced by another file since the run";
      return result;
    }
    if (HashOf(page) != std::make_pair(r.hash_after, r.size_after)) {
      result.why = "changed since the run";
      return result;
    }
    FileHandle copy = OpenRegularForReading(copy_name);
    if (HashOf(copy) != std::make_pair(r.hash_before, r.size_before)) {
      result.why = "its copy in the journal is damaged";
      return result;
    }
    copy.Rewind();
    page.Rewind();
    writing = true;
    IoBuffer block;
    for (std::size_t n; (n = copy.ReadSome(block.data(), kIoBufferSize)) > 0;)
      page.WriteAll(block.data(), n);
    page.Truncate(r.size_before);
    page.Sync();
    page.Close();
    result.restored = true;
  } catch (const EInOutError& error) {
    if (!writing && error.number() == kFileNotFound)
      result.why = "missing";
    else if (writing)
      result.why = std::string(error.what()) + " while restoring it; its original is " + copy_name;
    else
      result.why = error.what();
  }
  return result;
}

// The folder for a new journal. A missing one is made, private (0700); an
// existing one is never changed, and must be empty, the user's, and closed
// to others' writing, so that what undo reads back is what this run wrote.
std::unique_ptr<Folder> OpenNewJournalFolder(const std::string& path) {
  const bool made = ::mkdir(path.c_str(), 0700) == 0;
  if (!made && errno != EEXIST) throw EInOutError::FromErrno(errno, path);
  auto folder = std::make_unique<Folder>(path);
  if (made) {
    // The umask may have taken bits away that the owner needs.
    if (::fchmod(folder->handle().fd(), 0700) != 0) throw EInOutError::FromErrno(errno, path);
    return folder;
  }
  const FileOwnership ownership = OwnershipOf(folder->handle());
  if (ownership.owner != ::geteuid()) throw JournalError("Belongs to another user", path);
  if ((ownership.mode & 022) != 0) throw JournalError("Others may write in it", path);
  std::error_code error;
  if (std::filesystem::exists(path + "/" + kManifest, error))
    throw EInOutError(EEXIST, EEXIST, "Holds the journal of another run already", path);
  if (!std::filesystem::is_empty(path, error) || error) throw JournalError("Is not empty", path);
  return folder;
}

}  // namespace

Journal::Journal(std::string folder)
    : folder_(std::move(folder)), files_(OpenNewJournalFolder(folder_)) {
  manifest_ = files_->CreateNew(kManifest);
  if (!manifest_.is_open())
    throw EInOutError(EEXIST, EEXIST, "Holds the journal of another run already", folder_);
  Append(std::string(kHeader) + "\n");
}

Journal::~Journal() = default;

std::unique_ptr<JournalEntry> Journal::Begin(const std::string& path, const FileHandle& page) {
  return std::make_unique<Entry>(*files_, ++entries_begun_, path, page.Identity(),
                                 [this](const std::string& line) {
                                   Append(line);
                                   ++pages_;
                                 });
}

void Journal::Append(const std::string& line) { manifest_.WriteAll(line.data(), line.size()); }

void Journal::Close(bool flush) {
  if (flush) manifest_.SyncFileSystem();
  manifest_.Close();
}

std::vector<UndoneOrNot> UndoRun(const std::string& folder) {
  const std::string manifest = folder + "/" + kManifest;
  const std::vector<Recorded> pages = ReadManifest(manifest);
  std::vector<UndoneOrNot> results;
  for (auto it = pages.rbegin(); it != pages.rend(); ++it) results.push_back(Restore(*it, folder));
  FileHandle file = OpenRegularForWriting(manifest);
  file.SeekToEnd();
  const std::string line = std::string(kUndone) + "\n";
  file.WriteAll(line.data(), line.size());
  file.Sync();
  file.Close();
  return results;
}

}  // namespace quillane
