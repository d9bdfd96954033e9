#include "ui/boxes/message_box.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace {

// Room for the caption and a window manager's buttons beside it.
constexpr int kTitleBarRoom = 160;
constexpr int kMinimumWidth = 240;

BoxRunner& Runner() {
  static BoxRunner runner;
  return runner;
}

// A QMessageBox sizes itself to its text; a row across its whole grid
// keeps it from becoming narrower than this.
void KeepWideEnoughForCaption(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  const int width = std::max(kMinimumWidth,
                             box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleBarRoom);
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

int ShowBox(QMessageBox& box) {
  KeepWideEnoughForCaption(box);
  if (Runner()) return Runner()(box);
  return box.exec();
}

void SetBoxRunner(BoxRunner runner) { Runner() = std::move(runner); }
