/*
 * Rethrows a stored exception to learn its type, then either drops it as a cancel or turns its
 * message into the text of a modal box.
 */
#include "ui/boxes/error_box.h"

#include <QApplication>
#include <QMessageBox>

#include "engine/sys/io_error.h"
#include "ui/session/application.h"
#include "ui/boxes/message_box.h"

namespace {

void ShowErrorBox(std::string_view message, const QString& more) {
  QMessageBox box(QMessageBox::Critical, kApplicationTitle, MessageForBox(message), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.setInformativeText(more);
  ShowBox(box);
}

}  // namespace

void ShowException(std::exception_ptr failure, const QString& more) {
  // `failure` must hold an exception. EAbort is caught ahead of the general handlers, so a cancel
  // ends here without a box.
  try {
    std::rethrow_exception(failure);
  } catch (const quillane::EAbort&) {
  } catch (const std::exception& error) {
    ShowErrorBox(error.what(), more);
  } catch (...) {
    ShowErrorBox("Unknown error", more);
  }
}

QString MessageForBox(std::string_view message) {
  QByteArray bytes(message.data(), static_cast<qsizetype>(message.size()));
  // A message ending in "d" gains a stop; one ending in "!", which sorts lower, does not.
  if (!bytes.isEmpty() && static_cast<unsigned char>(bytes.back()) > '.') bytes.append('.');
  return QString::fromLocal8Bit(bytes);
}
