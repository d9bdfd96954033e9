#include "ui/forms/Unit4.h"

#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

#include "ui/boxes/wording.h"
#include "ui/session/application.h"
#include "ui/session/command.h"
#include "ui/widgets/clear_place.h"
#include "ui/widgets/controls.h"

TForm4::TForm4(QWidget* parent) : QDialog(parent) {
  setObjectName("Form4");
  setWindowTitle(kApplicationTitle);
  setFont(SansSerifFont(11));
  UseButtonFaceBackground(this);
  Label1 = Place(new QLabel(this), "Label1", {16, 12, 409, 16});
  Label2 = Place(new QLabel(this), "Label2", {16, 32, 409, 16});
  Label2->setTextFormat(Qt::PlainText);
  ProgressBar1 = Place(new QProgressBar(this), "ProgressBar1", {16, 56, 409, 20});
  SpeedButton1 = FlatButton(this, "SpeedButton1", "Cancel", {328, 88, 97, 22});
  ConnectCommand(SpeedButton1, &QToolButton::clicked, this, &TForm4::SpeedButton1Click);
  setFixedSize(441, 122);
}

void TForm4::ShowProgress(const QString& doing, std::size_t page, std::size_t pages,
                          const QString& path) {
  if (cancel_asked_) return;
  Label1->setText(QString("%1 page %2 of %3").arg(doing, Thousands(page), Thousands(pages)));
  Label2->setText(fontMetrics().elidedText(path, Qt::ElideMiddle, Label2->width()));
  ProgressBar1->setRange(0, static_cast<int>(pages));
  ProgressBar1->setValue(static_cast<int>(page));
}

// Placed before it is mapped: a window manager then shows it where it is
// put, with no first frame elsewhere.
void TForm4::Appear(QWidget* window) {
  setGeometry(QRect(ClearPlace(window, size(), SpeedButton1->geometry()), size()));
  setWindowModality(Qt::ApplicationModal);
  show();
}

void TForm4::SpeedButton1Click() {
  cancel_asked_ = true;
  SpeedButton1->setEnabled(false);
  Label1->setText("Cancelling: the page at hand is finished first");
}

// Closing the dialog is asking to cancel; it closes when the run has ended.
void TForm4::reject() { SpeedButton1Click(); }
