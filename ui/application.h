// The application object: its title, and the one place where a failure that
// escapes a command is shown.
#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>
#include <string_view>

inline const QString kApplicationTitle = QStringLiteral("Quillane");

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
};

// Runs a command handler. A failure that escapes it goes to ShowException
// and never unwinds into Qt's event dispatch.
void RunCommand(const std::function<void()>& command);

// Shows a failure: EAbort silently, anything else in a modal error box.
void ShowException(std::exception_ptr failure);

// The text of the error box: the message, with a full stop appended when
// its last byte sorts after ".".
QString MessageForBox(std::string_view message);

// Connects a signal to a form's command handler through RunCommand.
template <typename Sender, typename Signal, typename Form>
void ConnectCommand(Sender* sender, Signal signal, Form* form, void (Form::*handler)()) {
  QObject::connect(sender, signal, form, [form, handler] { RunCommand([&] { (form->*handler)(); }); });
}

// Shows the wait cursor for as long as it lives.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};
