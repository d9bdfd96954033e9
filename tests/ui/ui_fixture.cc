#include "tests/ui/ui_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

BoxSeen WatchForBox(const std::function<void()>& action) {
  BoxSeen seen;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    poll.stop();
    seen.shown = true;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    for (QAbstractButton* button : box->buttons()) seen.buttons << button->text().remove('&');
    box->button(QMessageBox::Ok)->click();
  });
  poll.start();
  action();
  // A box that would open late is still caught.
  for (int i = 0; i < 5 && !seen.shown; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
  return seen;
}

namespace {

QString TextOf(QWidget* widget) {
  if (auto* b = qobject_cast<QAbstractButton*>(widget)) return b->text();
  if (auto* g = qobject_cast<QGroupBox*>(widget)) return g->title();
  if (auto* l = qobject_cast<QLabel*>(widget)) return l->text();
  if (auto* e = qobject_cast<QLineEdit*>(widget)) return e->text();
  return QString();
}

}  // namespace

QString CheckControl(QWidget* root, const QString& name, const char* kind, const QString& parent,
                     QRect place, const QString& text) {
  auto* widget = root->findChild<QWidget*>(name);
  if (widget == nullptr) return name + ": missing";
  QStringList problems;
  if (!widget->inherits(kind)) problems << QString("is a %1").arg(widget->metaObject()->className());
  const QString parent_name = widget->parentWidget() ? widget->parentWidget()->objectName() : "";
  if (parent_name != parent) problems << "parent " + parent_name;
  if (place.isValid() && widget->geometry() != place)
    problems << QString("at %1,%2 %3x%4")
                    .arg(widget->x())
                    .arg(widget->y())
                    .arg(widget->width())
                    .arg(widget->height());
  else if (!place.isValid() && widget->pos() != place.topLeft())
    problems << QString("at %1,%2").arg(widget->x()).arg(widget->y());
  if (TextOf(widget) != text) problems << "text '" + TextOf(widget) + "'";
  return problems.isEmpty() ? QString() : name + ": " + problems.join(", ");
}

QStringList LinesOf(const QListWidget* list) {
  QStringList lines;
  for (int i = 0; i < list->count(); ++i) {
    const QListWidgetItem* item = list->item(i);
    lines << (item->checkState() == Qt::Checked ? "[x] " : "[ ] ") + item->text();
  }
  return lines;
}
