// The look the windows share: fonts, flat buttons, the button-face
// background, and controls placed at fixed positions.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

class QToolButton;
class QWidget;

// "MS Sans Serif" at the given pixel height.
QFont SansSerifFont(int pixel_size);
// Lets a close sans-serif stand in where the system lacks "MS Sans Serif".
void SubstituteSansSerifFont();

// Names a control and puts it at a fixed place in its parent.
template <typename Widget>
Widget* Place(Widget* widget, const char* name, QRect geometry) {
  widget->setObjectName(name);
  widget->setGeometry(geometry);
  return widget;
}

// A flat button, which never takes the keyboard focus.
QToolButton* FlatButton(QWidget* parent, const char* name, const QString& caption, QRect geometry);

void UseButtonFaceBackground(QWidget* window);

// Gives a window the outer size `outer`, frame included where a window
// manager draws one, centred on its screen when it first shows.
void KeepOuterSizeCentred(QWidget* window, QSize outer);
