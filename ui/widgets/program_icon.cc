#include "ui/widgets/program_icon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// Drawn from the drawing built into the program at the sizes title bars and
// task lists ask for, so that no image plugin is needed.
QIcon ProgramIcon() {
  // The drawing is in the ui library, which is linked statically.
  Q_INIT_RESOURCE(quillane);
  QSvgRenderer drawing(QStringLiteral(":/quillane.svg"));
  QIcon icon;
  if (!drawing.isValid()) return icon;
  for (const int size : {16, 22, 24, 32, 48, 64, 128}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    drawing.render(&painter);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}
