// What the window tests share: reading a modal box while it is open, and
// checking a control's kind, parent, place and text by its name.
#pragma once

#include <QMessageBox>
#include <QRect>
#include <QString>
#include <functional>

class QListWidget;
class QWidget;

// What a modal message box showed.
struct BoxSeen {
  bool shown = false;
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
};

// Runs `action`; a modal box that it opens is read and closed with OK.
BoxSeen WatchForBox(const std::function<void()>& action);

// Empty when the control named `name` under `root` is of class `kind`, has
// the parent `parent`, the geometry `place` and the text `text` (for
// controls that have one); otherwise what differs.
QString CheckControl(QWidget* root, const QString& name, const char* kind, const QString& parent,
                     QRect place, const QString& text);

// The lines of a check-box list as "[x] text" or "[ ] text".
QStringList LinesOf(const QListWidget* list);
