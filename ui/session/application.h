// The application object and its title, which is the caption of every box
// the program shows.
//
// Nothing persists between runs: Qt's own settings (the file dialog keeps
// its history there) go to a private folder of the running program, which
// is removed when the program ends, also when it is ended by SIGTERM,
// SIGHUP or SIGINT.
#pragma once

#include <QApplication>
#include <QString>
#include <QTranslator>

#include "ui/session/session_folder.h"

inline const QString kApplicationTitle = QStringLiteral("Quillane");

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);

  // The running program's private folder (mode 0700).
  QString SessionFolder() const { return session_.path(); }

 private:
  PrivateFolder session_;
  QTranslator plural_forms_;
};
