// Keeping the user's hands off the program while it works: every mouse,
// key, wheel and shortcut event is dropped (not kept for later), but for
// those of one window that stays usable, such as a progress dialog's.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class InputBlocker : public QObject {
 public:
  // Drops input from now on, for as long as it lives.
  InputBlocker();
  ~InputBlocker() override;
  InputBlocker(const InputBlocker&) = delete;
  InputBlocker& operator=(const InputBlocker&) = delete;

  // The window, and what it holds, that still takes input (one at a time).
  void Allow(QWidget* window) { allowed_ = window; }

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override;

 private:
  bool IsAllowed(QObject* receiver) const;

  QPointer<QWidget> allowed_;
};
