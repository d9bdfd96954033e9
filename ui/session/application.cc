#include "ui/session/application.h"

#include <QDir>
#include <QLocale>
#include <QSettings>

#include "ui/widgets/controls.h"
#include "ui/widgets/program_icon.h"
#include "ui/session/termination.h"
#include "version.h"

namespace {

// Folders left by killed programs go before this one makes its own.
QString TemporaryFolderTidied() {
  RemoveAbandonedSessionFolders(QDir::tempPath());
  return QDir::tempPath();
}

}  // namespace

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv), session_(TemporaryFolderTidied()) {
  // The application name only: a display name would be appended to every
  // window's caption.
  setApplicationName(kApplicationTitle);
  setApplicationVersion(QUILLANE_VERSION);
  SubstituteSansSerifFont();
  setWindowIcon(ProgramIcon());
  EndOnTerminationSignals(this);
  // Counts take their plural forms from the program's English table, and
  // their thousands separators from English, whatever the system's language.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  if (plural_forms_.load(QStringLiteral(":/i18n/quillane_en.qm"))) installTranslator(&plural_forms_);
  for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, session_.path());
}
