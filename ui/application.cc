#include "ui/application.h"

#include <QMessageBox>

#include "engine/io_error.h"
#include "version.h"
#include "ui/controls.h"

namespace {

void ShowErrorBox(std::string_view message) {
  QMessageBox box(QMessageBox::Critical, kApplicationTitle, MessageForBox(message), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(kApplicationTitle);
  setApplicationDisplayName(kApplicationTitle);
  setApplicationVersion(QUILLANE_VERSION);
  SubstituteSansSerifFont();
}

void RunCommand(const std::function<void()>& command) {
  try {
    command();
  } catch (...) {
    ShowException(std::current_exception());
  }
}

void ShowException(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const quillane::EAbort&) {
  } catch (const std::exception& error) {
    ShowErrorBox(error.what());
  } catch (...) {
    ShowErrorBox("Unknown error");
  }
}

QString MessageForBox(std::string_view message) {
  QByteArray bytes(message.data(), static_cast<qsizetype>(message.size()));
  if (!bytes.isEmpty() && static_cast<unsigned char>(bytes.back()) > '.') bytes.append('.');
  return QString::fromLocal8Bit(bytes);
}

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }
