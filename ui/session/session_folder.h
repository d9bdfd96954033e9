// The running program's private folder (mode 0700) in the temporary folder,
// "quillane-XXXXXX": Qt's settings and the runs' journals go there. It is
// removed when the program ends; one left by a program that was killed is
// removed by the next program that starts.
//
// The live program holds an exclusive lock (flock) on the folder's "lock"
// file for as long as it runs, so a folder whose lock nobody holds was left
// by a program that is gone.
#pragma once

#include <QString>

class PrivateFolder {
 public:
  // Makes the folder in `parent` and locks it; path() is empty when it
  // could not be made.
  explicit PrivateFolder(const QString& parent);
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const QString& path() const { return path_; }

 private:
  QString path_;
  int lock_ = -1;
};

// Removes the folders in `parent` that programs of this user left when they
// were killed: "quillane-XXXXXX" folders owned by this user, holding a lock
// file that no running program holds.
void RemoveAbandonedSessionFolders(const QString& parent);

// Moves the folder `folder` out of the private folder, to a folder of its
// own in the temporary folder ("quillane-journal-XXXXXX", mode 0700) that
// outlives the program; gives where it is now (where it was, when it could
// not be moved).
QString KeptBeyondTheProgram(const QString& folder);
