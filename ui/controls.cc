/*
 * Gives the program's windows a common look and position: font, flat buttons, background colour
 * and centring on the screen.
 */
#include "ui/controls.h"

#include <QScreen>
#include <QToolButton>
#include <QWidget>

namespace {
constexpr char kFontFamily[] = "MS Sans Serif";
}  // namespace

QFont SansSerifFont(int pixel_size) {
  QFont font(kFontFamily);
  font.setPixelSize(pixel_size);
  return font;
}

// Keyed to the same family name that SansSerifFont asks for, so a system without it tries these in
// order.
void SubstituteSansSerifFont() {
  QFont::insertSubstitutions(kFontFamily,
                             {"Microsoft Sans Serif", "Liberation Sans", "DejaVu Sans", "Sans Serif"});
}

QToolButton* FlatButton(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
  auto* button = Place(new QToolButton(parent), name, geometry);
  button->setText(caption);
  button->setAutoRaise(true);
  // A click leaves the keyboard focus in the field being edited.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

void UseButtonFaceBackground(QWidget* window) {
  QPalette face = window->palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  window->setPalette(face);
}

void PlaceCentred(QWidget* window, QSize outer) {
  // With a frame of 8 by 28, an outer size of 562 by 468 leaves 554 by 440 inside. Until the
  // window has a frame, the difference is zero.
  const QSize frame = window->frameGeometry().size() - window->geometry().size();
  window->resize(outer - frame);
  if (const QScreen* screen = window->screen()) {
    QRect placed(QPoint(), outer);
    placed.moveCenter(screen->availableGeometry().center());
    window->move(placed.topLeft());
  }
}
