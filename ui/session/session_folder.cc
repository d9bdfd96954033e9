#include "ui/session/session_folder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kPrefix[] = "quillane-";
constexpr char kLockName[] = "lock";

// The file `name` of `folder`, locked; -1 when it is missing, or held by a
// running program.
int Locked(const QByteArray& folder, const char* name, int open_flags) {
  const QByteArray path = folder + '/' + name;
  const int fd = ::open(path.constData(), open_flags | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The lock file gets its name only once it is locked, so that another
// program never finds it unlocked while this one starts.
int MakeLock(const QByteArray& folder) {
  const int fd = Locked(folder, "lock.new", O_RDWR | O_CREAT | O_EXCL);
  if (fd < 0) return -1;
  if (::rename((folder + "/lock.new").constData(), (folder + '/' + kLockName).constData()) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool OwnedFolder(const QByteArray& path) {
  struct stat st;
  return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace

PrivateFolder::PrivateFolder(const QString& parent) {
  QByteArray folder = QFile::encodeName(parent) + '/' + kPrefix + "XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) return;
  lock_ = MakeLock(folder);
  if (lock_ < 0) {
    QDir(QFile::decodeName(folder)).removeRecursively();
    return;
  }
  path_ = QFile::decodeName(folder);
}

PrivateFolder::~PrivateFolder() {
  if (path_.isEmpty()) return;
  QDir(path_).removeRecursively();
  ::close(lock_);
}

void RemoveAbandonedSessionFolders(const QString& parent) {
  static const QRegularExpression name(QString("^%1[A-Za-z0-9]{6}$").arg(kPrefix));
  const QStringList entries = QDir(parent).entryList({QString(kPrefix) + "*"},
                                                     QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QString& entry : entries) {
    if (!name.match(entry).hasMatch()) continue;
    const QByteArray folder = QFile::encodeName(parent + '/' + entry);
    if (!OwnedFolder(folder)) continue;
    const int lock = Locked(folder, kLockName, O_RDONLY);
    if (lock < 0) continue;
    // Held while the folder goes: no program can take it up meanwhile.
    QDir(QFile::decodeName(folder)).removeRecursively();
    ::close(lock);
  }
}

QString KeptBeyondTheProgram(const QString& folder) {
  QByteArray kept = QFile::encodeName(QDir::tempPath()) + "/quillane-journal-XXXXXX";
  if (::mkdtemp(kept.data()) == nullptr) return folder;
  // A folder may take the name of an empty one.
  if (::rename(QFile::encodeName(folder).constData(), kept.constData()) != 0) {
    ::rmdir(kept.constData());
    return folder;
  }
  return QFile::decodeName(kept);
}
