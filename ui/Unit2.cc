/*
 * A dialog that scans a chosen directory for files matching a mask and adds each path found to the
 * caller's list. The scan runs on the window's own thread and pumps events as it goes, so the
 * handlers can be entered again while it works; scanning_ is what makes them refuse. The dialog is
 * accepted only after a scan that ended without an exception.
 */
#include "ui/Unit2.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <QTreeView>

#include "engine/scan_dir.h"
#include "ui/command.h"
#include "ui/controls.h"
#include "ui/event_pump.h"
#include "ui/file_list.h"
#include "ui/wait_cursor.h"

// The dialog keeps only a pointer to the list, which must stay alive while a scan can run.
TForm2::TForm2(QListWidget* file_list, QWidget* parent) : QDialog(parent), file_list_(file_list) {
  setObjectName("Form2");
  setWindowTitle("Scan Directory(s)");
  setFont(SansSerifFont(11));
  UseButtonFaceBackground(this);

  GroupBox1 = Place(new QGroupBox("Choose a directory", this), "GroupBox1", {16, 8, 441, 257});
  GroupBox1->setFont(SansSerifFont(13));

  directories_ = new QFileSystemModel(this);
  directories_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
  directories_->setRootPath(QDir::rootPath());
  DirectoryListBox1 = Place(new QTreeView(GroupBox1), "DirectoryListBox1", {16, 24, 409, 217});
  DirectoryListBox1->setModel(directories_);
  // Column 0 holds the names; the model's other columns are hidden to leave a plain tree.
  for (int column = 1; column < directories_->columnCount(); ++column)
    DirectoryListBox1->hideColumn(column);
  DirectoryListBox1->header()->hide();
  // Comes after setModel, since an index can be made current only in a view that shows its model.
  ChooseDirectory(QDir::currentPath());

  Label1 = new QLabel("Mask:", this);
  Label1->setObjectName("Label1");
  Label1->move(48, 280);
  Label1->setFont(SansSerifFont(13));
  Label1->adjustSize();
  Edit1 = Place(new QLineEdit("*.html", this), "Edit1", {96, 278, 89, 21});

  SpeedButton1 = FlatButton(this, "SpeedButton1", "OK", {32, 336, 97, 22});
  SpeedButton2 = FlatButton(this, "SpeedButton2", "Cancel", {136, 336, 97, 22});
  ConnectCommand(SpeedButton1, &QToolButton::clicked, this, &TForm2::SpeedButton1Click);
  ConnectCommand(SpeedButton2, &QToolButton::clicked, this, &TForm2::SpeedButton2Click);
  // OK is the dialog's default: Enter in the mask acts as it.
  ConnectCommand(Edit1, &QLineEdit::returnPressed, this, &TForm2::SpeedButton1Click);
  KeepOuterSizeCentred(this, {482, 410});
}

QString TForm2::ChosenDirectory() const {
  return directories_->filePath(DirectoryListBox1->currentIndex());
}

void TForm2::ChooseDirectory(const QString& path) {
  const QModelIndex index = directories_->index(path);
  DirectoryListBox1->setCurrentIndex(index);
  DirectoryListBox1->scrollTo(index);
}

void TForm2::SpeedButton1Click() {
  // Disabling OK is not enough: the mask stays enabled during a scan, and Enter in it arrives here
  // too.
  if (scanning_) return;
  SetScanning(true);
  // A destructor resets the state, so the buttons come back even when ScanDir throws.
  struct EndScan {
    TForm2* form;
    ~EndScan() { form->SetScanning(false); }
  } end_scan{this};
  WaitCursor wait;
  EventPump pump;
  // The first callback receives a path found, the second lets the window handle events between
  // steps of the scan.
  quillane::ScanDir(
      FileSystemName(ChosenDirectory()).toStdString(), Edit1->text().toLocal8Bit().toStdString(),
      [this](const std::string& path) { AppendCheckedEntry(file_list_, QByteArray::fromStdString(path)); },
      [&pump] { pump(); });
  CheckAllEntries(file_list_);
  // scanning_ is still true here, because end_scan is destroyed only when the function returns.
  accept();
}

void TForm2::SpeedButton2Click() { reject(); }

// While a scan runs the window keeps servicing events; it must neither start
// a second scan nor close under the running one.
void TForm2::SetScanning(bool scanning) {
  scanning_ = scanning;
  SpeedButton1->setEnabled(!scanning);
  SpeedButton2->setEnabled(!scanning);
}

void TForm2::closeEvent(QCloseEvent* event) {
  if (scanning_) return event->ignore();
  QDialog::closeEvent(event);
}

// Escape reaches a QDialog through reject() and not closeEvent, so both need the check. The Cancel
// handler comes through here as well.
void TForm2::reject() {
  if (!scanning_) QDialog::reject();
}
