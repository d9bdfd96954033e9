// Where a small window may stand over a larger one without one of its
// buttons covering a control of the larger one: the progress dialog's
// Cancel must not be where a click meant for "Clear File List" or a field
// would land.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// The top left (of its client area, in screen coordinates) for a window of
// `size` whose `button` (in its own coordinates) must stand over none of
// `window`'s controls (buttons, fields, lists, the menu bar, with a margin
// around each): the place nearest to centred over `window` that is on the
// screen. Centred when there is none.
QPoint ClearPlace(const QWidget* window, QSize size, QRect button);
