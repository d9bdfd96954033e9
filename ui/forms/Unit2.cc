#include "ui/forms/Unit2.h"

#include <QCloseEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QShowEvent>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QStringList>
#include <QToolButton>
#include <QTreeView>

#include "ui/session/command.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/file_list.h"
#include "ui/session/scan_thread.h"
#include "ui/widgets/wait_cursor.h"
#include "ui/boxes/message_box.h"
#include "ui/boxes/wording.h"
#include "ui/session/application.h"
#include "engine/sys/scan_dir.h"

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
  for (int column = 1; column < directories_->columnCount(); ++column)
    DirectoryListBox1->hideColumn(column);
  DirectoryListBox1->header()->hide();
  ChooseDirectory(QDir::currentPath());

  Label1 = new QLabel("Mask:", this);
  Label1->setObjectName("Label1");
  Label1->move(48, 280);
  Label1->setFont(SansSerifFont(13));
  Label1->adjustSize();
  Edit1 = Place(new QLineEdit("*.html", this), "Edit1", {96, 278, 89, 21});

  Label2 = Place(new QLabel(this), "Label2", {200, 281, 257, 16});

  // Under the mask, in the room above the buttons.
  Label3 = new QLabel("Exclude:", this);
  Label3->setObjectName("Label3");
  Label3->setFont(SansSerifFont(13));
  Label3->adjustSize();
  Label3->move(92 - Label3->width(), 307);
  Edit2 = Place(new QLineEdit(quillane::kDefaultExcludes, this), "Edit2", {96, 305, 361, 21});

  SpeedButton1 = FlatButton(this, "SpeedButton1", "OK", {32, 336, 97, 22});
  SpeedButton2 = FlatButton(this, "SpeedButton2", "Cancel", {136, 336, 97, 22});
  // Beside OK, what OK will scan.
  Label4 = Place(new QLabel(this), "Label4", {240, 332, 217, 44});
  Label4->setWordWrap(true);
  Label4->setTextFormat(Qt::PlainText);
  connect(DirectoryListBox1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &TForm2::ShowChosenDirectory);
  // The tree grows while folders are read: the chosen one stays in view,
  // once the tree has laid out the folders that came.
  keep_in_view_.setSingleShot(true);
  keep_in_view_.setInterval(0);
  connect(&keep_in_view_, &QTimer::timeout, this, &TForm2::KeepChosenInView);
  connect(directories_, &QFileSystemModel::rowsInserted, &keep_in_view_, qOverload<>(&QTimer::start));
  ShowChosenDirectory();
  ConnectCommand(SpeedButton1, &QToolButton::clicked, this, &TForm2::SpeedButton1Click);
  ConnectCommand(SpeedButton2, &QToolButton::clicked, this, &TForm2::SpeedButton2Click);
  KeepOuterSizeCentred(this, {482, 410});
}

QString TForm2::ChosenDirectory() const {
  return directories_->filePath(DirectoryListBox1->currentIndex());
}

void TForm2::ChooseDirectory(const QString& path) {
  DirectoryListBox1->setCurrentIndex(directories_->index(path));
  KeepChosenInView();
}

void TForm2::KeepChosenInView() { DirectoryListBox1->scrollTo(DirectoryListBox1->currentIndex()); }

// The whole path, wrapped after any of its slashes.
void TForm2::ShowChosenDirectory() {
  const QString path = ChosenDirectory();
  Label4->setText(QString(path).replace('/', QStringLiteral("/\u200b")));
  Label4->setToolTip(path);
}

// Reopened, the dialog shows the folder it will scan.
void TForm2::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  KeepChosenInView();
}

// The scan reads the tree on a thread of its own; the dialog says how many
// files it found so far, and Cancel (or Escape) stops it, adding nothing.
void TForm2::SpeedButton1Click() {
  if (scanning_) return;
  SetScanning(true);
  struct EndScan {
    TForm2* form;
    ~EndScan() { form->SetScanning(false); }
  } end_scan{this};
  std::optional<ScanFound> found;
  {
    WaitCursor wait;
    quillane::ScanExcludes excludes;
    excludes.Add(Edit2->text().toLocal8Bit().toStdString());
    found = ScanOffTheWindowThread(
        FileSystemName(ChosenDirectory()).toStdString(), Edit1->text().toLocal8Bit().toStdString(),
        excludes, [this] { return cancel_asked_; },
        [this](std::size_t count) { Label2->setText(QString("Found %1").arg(FilesCount(count))); });
    if (!found) {
      Label2->setText("Cancelled: nothing added");
      return;
    }
    if (found->files.empty()) {
      Label2->setText("No file matches: nothing added");
      return;
    }
    AppendCheckedEntries(file_list_, found->files);
  }
  CheckAllEntries(file_list_);
  Label2->clear();
  if (!found->passed_over.empty()) ShowPassedOver(*found);
  accept();
}

// Nothing is passed over silently: the entries the scan could not look at
// are counted and listed.
void TForm2::ShowPassedOver(const ScanFound& found) {
  QStringList listed;
  for (const std::string& entry : found.passed_over) listed << QFile::decodeName(QByteArray::fromStdString(entry));
  QMessageBox box(QMessageBox::Warning, kApplicationTitle,
                  QString("Added %1; %2 passed over, as the scan could not read them.")
                      .arg(FilesCount(found.files.size()),
                           Counted("%Ln entry(ies)", static_cast<std::size_t>(listed.size()))),
                  QMessageBox::Ok, this);
  box.setDetailedText(listed.join('\n'));
  ShowBox(box);
}

void TForm2::SpeedButton2Click() { reject(); }

// Enter anywhere in the dialog, the folder tree and the mask included, acts
// as OK (neither of them takes Enter for itself).
void TForm2::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return QDialog::keyPressEvent(event);
  event->accept();
  RunCommand([this] { SpeedButton1Click(); });
}

// While a scan runs the dialog keeps servicing events; it must neither start
// a second scan nor close under the running one: Cancel stops the scan.
void TForm2::SetScanning(bool scanning) {
  scanning_ = scanning;
  cancel_asked_ = false;
  SpeedButton1->setEnabled(!scanning);
}

void TForm2::closeEvent(QCloseEvent* event) {
  if (!scanning_) return QDialog::closeEvent(event);
  cancel_asked_ = true;
  event->ignore();
}

void TForm2::reject() {
  if (!scanning_) return QDialog::reject();
  cancel_asked_ = true;
}
