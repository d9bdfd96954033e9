// Running the windows' command handlers: a failure that escapes one is shown
// (ShowException) and never unwinds into Qt's event dispatch.
#pragma once

#include <QObject>
#include <functional>

void RunCommand(const std::function<void()>& command);

// Connects a signal to a form's command handler through RunCommand.
template <typename Sender, typename Signal, typename Form>
void ConnectCommand(Sender* sender, Signal signal, Form* form, void (Form::*handler)()) {
  QObject::connect(sender, signal, form, [form, handler] { RunCommand([&] { (form->*handler)(); }); });
}
