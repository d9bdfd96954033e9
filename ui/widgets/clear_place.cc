/*
 * Tries screen positions on a grid and keeps the one nearest to centred at which the button meets
 * no control. The controls' rectangles are mapped to global coordinates and the button is shifted
 * to each position, so that both can be compared directly.
 */
#include "ui/widgets/clear_place.h"

#include <QAbstractButton>
#include <QMenuBar>
#include <QScreen>
#include <QWidget>
#include <vector>

namespace {

// Room kept around each control, and above the window for its title bar.
constexpr int kMargin = 6;
constexpr int kTitleBarRoom = 32;
constexpr int kStep = 4;

bool IsControl(const QWidget* widget) {
  // The casts catch buttons and menu bars that take clicks but no focus, such as those FlatButton
  // makes.
  return widget->isVisible() && (widget->focusPolicy() != Qt::NoFocus ||
                                 qobject_cast<const QAbstractButton*>(widget) != nullptr ||
                                 qobject_cast<const QMenuBar*>(widget) != nullptr);
}

std::vector<QRect> ControlsOf(const QWidget* window) {
  std::vector<QRect> controls;
  for (const QWidget* widget : window->findChildren<QWidget*>())
    if (IsControl(widget))
      controls.push_back(QRect(widget->mapToGlobal(QPoint()), widget->size())
                             .adjusted(-kMargin, -kMargin, kMargin, kMargin));
  return controls;
}

bool Covers(const std::vector<QRect>& controls, const QRect& button) {
  for (const QRect& control : controls)
    if (control.intersects(button)) return true;
  return false;
}

}  // namespace

QPoint ClearPlace(const QWidget* window, QSize size, QRect button) {
  QRect centred(QPoint(), size);
  centred.moveCenter(window->frameGeometry().center());
  const QScreen* screen = window->screen();
  if (screen == nullptr) return centred.topLeft();
  const QRect room = screen->availableGeometry().adjusted(0, kTitleBarRoom, 0, 0);
  const std::vector<QRect> controls = ControlsOf(window);
  QPoint best = centred.topLeft();
  // Negative until a clear place is found; if none is, `best` is still the centred place.
  int best_distance = -1;
  for (int y = room.top(); y + size.height() <= room.bottom(); y += kStep) {
    for (int x = room.left(); x + size.width() <= room.right(); x += kStep) {
      const QPoint at(x, y);
      const int distance = (at - centred.topLeft()).manhattanLength();
      // The cheap test comes first, so controls are checked only for nearer places. On a tie the
      // earlier place stays, the higher one, then the one further left.
      if (best_distance >= 0 && distance >= best_distance) continue;
      if (Covers(controls, button.translated(at))) continue;
      best = at;
      best_distance = distance;
    }
  }
  return best;
}
