/*
 * Sits as an event filter on the application object and swallows user input unless its receiver
 * belongs to the allowed window. Other events, such as paints and timers, pass, so windows still
 * repaint.
 */
#include "ui/session/input_blocker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

namespace {

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

}  // namespace

InputBlocker::InputBlocker() { QCoreApplication::instance()->installEventFilter(this); }

InputBlocker::~InputBlocker() { QCoreApplication::instance()->removeEventFilter(this); }

bool InputBlocker::eventFilter(QObject* receiver, QEvent* event) {
  return IsUserInput(event->type()) && !IsAllowed(receiver);
}

// Events reach a window's QWindow first, then its widgets.
bool InputBlocker::IsAllowed(QObject* receiver) const {
  // The QPointer turns null when the allowed window is destroyed, and input is then dropped
  // everywhere again.
  if (allowed_ == nullptr) return false;
  if (auto* widget = qobject_cast<QWidget*>(receiver)) return widget->window() == allowed_;
  if (auto* window = qobject_cast<QWindow*>(receiver)) return window == allowed_->windowHandle();
  // A receiver that is neither widget nor window, such as a QShortcut, gets no input even inside
  // the allowed window.
  return false;
}
