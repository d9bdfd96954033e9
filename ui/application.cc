#include "ui/application.h"

#include <QSettings>

#include "ui/controls.h"
#include "version.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // The application name only: a display name would be appended to every
  // window's caption.
  setApplicationName(kApplicationTitle);
  setApplicationVersion(QUILLANE_VERSION);
  SubstituteSansSerifFont();
  for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, session_.path());
}
