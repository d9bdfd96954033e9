#include "ui/forms/Unit1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTime>
#include <QTimer>
#include <QToolButton>

#include "engine/forms/notice_years.h"
#include "engine/journal/journal.h"
#include "engine/journal/undo.h"
#include "engine/run/replace_batch.h"
#include "engine/sys/error_words.h"
#include "engine/sys/io_error.h"
#include "ui/forms/Unit2.h"
#include "ui/forms/Unit3.h"
#include "ui/session/application.h"
#include "ui/session/progress_work.h"
#include "ui/session/command.h"
#include "ui/widgets/controls.h"
#include "ui/widgets/file_list.h"
#include "ui/boxes/message_box.h"
#include "ui/widgets/open_dialog.h"
#include "ui/boxes/error_box.h"
#include "ui/boxes/undo_box.h"
#include "ui/widgets/wait_cursor.h"
#include "ui/boxes/wording.h"
#include "version.h"

namespace {

constexpr int kListLineHeight = 16;

const QStringList kWebFileFilters = {"HTML files (*.html)", "(*.htm)", "(*.asp)", "(*.css)",
                                     "(*.jsp)"};

// Lines of the list's height, as wide as the list: a long path is cut in
// the middle, so that the file name stays in view.
class FixedLineHeight : public QStyledItemDelegate {
 public:
  explicit FixedLineHeight(QListWidget* list) : QStyledItemDelegate(list), list_(list) {}
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    return {list_->viewport()->width(), kListLineHeight};
  }

 private:
  QListWidget* list_;
};

QAction* MenuItem(QMenu* menu, const char* name, const QString& caption,
                  const QKeySequence& shortcut = {}) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(name);
  action->setShortcut(shortcut);
  return action;
}

std::optional<QStringList> ExecOpenDialog(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.selectedFiles();
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent), run_open_dialog_(ExecOpenDialog), question_beep_(QApplication::beep) {
  setObjectName("Form1");
  setWindowTitle(kApplicationTitle);
  setFont(SansSerifFont(11));
  UseButtonFaceBackground(this);
  CreateControls();
  CreateMenu();
  WireCommands();
  KeepOuterSizeCentred(this, {562, 468});
}

void TForm1::CreateControls() {
  auto* client = new QWidget(this);
  client->setObjectName("ClientArea");
  setCentralWidget(client);

  GroupBox1 = Place(new QGroupBox(" File List ", client), "GroupBox1", {8, 8, 537, 249});
  GroupBox1->setFont(SansSerifFont(13));
  CheckListBox1 = Place(new QListWidget(GroupBox1), "CheckListBox1", {16, 24, 505, 177});
  CheckListBox1->setItemDelegate(new FixedLineHeight(CheckListBox1));
  CheckListBox1->setUniformItemSizes(true);
  CheckListBox1->setTextElideMode(Qt::ElideMiddle);
  CheckListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // So that the lines' width stays the same when the list grows long.
  CheckListBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Counted once the list's changes of the moment are over, not at each.
  list_caption_.setSingleShot(true);
  list_caption_.setInterval(0);
  connect(&list_caption_, &QTimer::timeout, this, &TForm1::UpdateListCaption);
  QAbstractItemModel* lines = CheckListBox1->model();
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(lines, signal, &list_caption_, qOverload<>(&QTimer::start));
  connect(lines, &QAbstractItemModel::dataChanged, &list_caption_, qOverload<>(&QTimer::start));
  connect(lines, &QAbstractItemModel::modelReset, &list_caption_, qOverload<>(&QTimer::start));
  SpeedButton1 = FlatButton(GroupBox1, "SpeedButton1", "Add files", {264, 216, 129, 22});
  SpeedButton3 = FlatButton(GroupBox1, "SpeedButton3", "Clear File List", {400, 216, 121, 22});

  GroupBox2 = Place(new QGroupBox(" New Copyright ", client), "GroupBox2", {8, 264, 537, 105});
  GroupBox2->setFont(SansSerifFont(13));
  Label1 = Place(new QLabel("What to Find:", GroupBox2), "Label1", {16, 30, 77, 16});
  Edit2 = Place(new QLineEdit(GroupBox2), "Edit2", {112, 25, 409, 24});
  Label2 = Place(new QLabel("Replace with:", GroupBox2), "Label2", {16, 69, 80, 16});
  Edit1 = Place(new QLineEdit(GroupBox2), "Edit1", {112, 65, 113, 24});
  Edit3 = Place(new QLineEdit("2003", GroupBox2), "Edit3", {232, 64, 49, 24});
  Edit3->setReadOnly(true);
  Edit4 = Place(new QLineEdit(GroupBox2), "Edit4", {288, 64, 233, 24});

  SpeedButton5 = FlatButton(client, "SpeedButton5", "Quillane!", {248, 384, 169, 22});
  SpeedButton5->setFont(SansSerifFont(13));
  SpeedButton2 = FlatButton(client, "SpeedButton2", "Close", {424, 384, 105, 22});

  setTabOrder(CheckListBox1, Edit2);
  setTabOrder(Edit2, Edit1);
  setTabOrder(Edit1, Edit3);
  setTabOrder(Edit3, Edit4);

}

void TForm1::CreateMenu() {
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");
  setMenuBar(MainMenu1);
  File1 = MainMenu1->addMenu("&File");
  File1->setObjectName("File1");
  RunQuillane1 = MenuItem(File1, "RunQuillane1", "&Run Quillane!", Qt::CTRL | Qt::Key_R);
  Exit1 = MenuItem(File1, "Exit1", "&Exit", Qt::CTRL | Qt::Key_Q);
  EditMenu1 = MainMenu1->addMenu("&Edit");
  EditMenu1->setObjectName("EditMenu1");
  // Not Ctrl+Z, nor Ctrl+Shift+Z: the fields take those for their own undo
  // and redo, and a key meant for a field must never undo a run.
  UndoLastRun1 = MenuItem(EditMenu1, "UndoLastRun1", "&Undo Last Run...", Qt::CTRL | Qt::ALT | Qt::Key_Z);
  UndoLastRun1->setEnabled(false);
  FileList1 = MainMenu1->addMenu("&File List");
  FileList1->setObjectName("FileList1");
  Addfiles1 = MenuItem(FileList1, "Addfiles1", "&Add files", Qt::CTRL | Qt::Key_O);
  ClearFileList1 = MenuItem(FileList1, "ClearFileList1", "&Clear File List");
  ScanDirectory1 = MenuItem(FileList1, "ScanDirectory1", "&Scan Directory...");
  PreviewChanges1 = MenuItem(FileList1, "PreviewChanges1", "&Preview Changes...");
  Options1 = MainMenu1->addMenu("&Options");
  Options1->setObjectName("Options1");
  MatchEveryFormoftheText1 = MenuItem(Options1, "MatchEveryFormoftheText1", "Match Every &Form of the Text");
  KeepEachLinesEnd1 = MenuItem(Options1, "KeepEachLinesEnd1", "Keep Each Line's &End");
  UpdatetheYearsto1 = MenuItem(Options1, "UpdatetheYearsto1", "Update the &Years to...");
  KeepGoingafteraPageFails1 = MenuItem(Options1, "KeepGoingafteraPageFails1", "&Keep Going after a Page Fails");
  for (QAction* item : {MatchEveryFormoftheText1, KeepEachLinesEnd1, UpdatetheYearsto1, KeepGoingafteraPageFails1})
    item->setCheckable(true);
  Help1 = MainMenu1->addMenu("&Help");
  Help1->setObjectName("Help1");
  About1 = MenuItem(Help1, "About1", "&About..");
  // A menu's popup is a window of its own and does not take the font of the
  // window it belongs to.
  for (QMenu* menu : {File1, EditMenu1, FileList1, Options1, Help1}) menu->setFont(font());
}

void TForm1::WireCommands() {
  ConnectCommand(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
  ConnectCommand(SpeedButton3, &QToolButton::clicked, this, &TForm1::SpeedButton3Click);
  ConnectCommand(SpeedButton5, &QToolButton::clicked, this, &TForm1::SpeedButton5Click);
  ConnectCommand(SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
  ConnectCommand(RunQuillane1, &QAction::triggered, this, &TForm1::RunQuillane1Click);
  ConnectCommand(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
  ConnectCommand(Addfiles1, &QAction::triggered, this, &TForm1::Addfiles1Click);
  ConnectCommand(ClearFileList1, &QAction::triggered, this, &TForm1::ClearFileList1Click);
  ConnectCommand(ScanDirectory1, &QAction::triggered, this, &TForm1::ScanDirectory1Click);
  ConnectCommand(PreviewChanges1, &QAction::triggered, this, &TForm1::PreviewChanges1Click);
  ConnectCommand(About1, &QAction::triggered, this, &TForm1::About1Click);
  ConnectCommand(UndoLastRun1, &QAction::triggered, this, &TForm1::UndoLastRun1Click);
  connect(UpdatetheYearsto1, &QAction::toggled, this, &TForm1::UpdatetheYearsto1Click);
  // Enter in a text field shows what the texts would do; it never runs.
  for (QLineEdit* field : {Edit2, Edit1, Edit3, Edit4})
    ConnectCommand(field, &QLineEdit::returnPressed, this, &TForm1::PreviewChanges1Click);
}

void TForm1::UpdatetheYearsto1Click(bool checked) {
  Label2->setText(checked ? "Years up to:" : "Replace with:");
  Edit3->setText(checked ? QString::number(quillane::ThisYear()) : "2003");
  Edit3->setReadOnly(!checked);
  Edit1->setEnabled(!checked);
  Edit4->setEnabled(!checked);
}

// A dialog kept from one use to the next would carry over its history and
// could leave its file name completer's popup open after Enter.
void TForm1::SpeedButton1Click() {
  QFileDialog OpenDialog1(this);
  OpenDialog1.setObjectName("OpenDialog1");
  OpenDialog1.setOptions({});
  OpenDialog1.setOption(QFileDialog::DontUseNativeDialog);
  OpenDialog1.setFileMode(QFileDialog::ExistingFiles);
  OpenDialog1.setNameFilters(kWebFileFilters);
  OpenDialog1.selectNameFilter(kWebFileFilters.front());
  MendOpenDialog(OpenDialog1);
  const std::optional<QStringList> chosen = run_open_dialog_(OpenDialog1);
  if (!chosen) return;
  for (const QString& path : *chosen) AppendCheckedEntry(CheckListBox1, FileSystemName(path));
}

void TForm1::SpeedButton3Click() { CheckListBox1->clear(); }

std::string TForm1::FindText() const { return FieldBytes(Edit2->text()); }

std::string TForm1::NewNotice() const {
  return FieldBytes(Edit1->text() + Edit3->text() + Edit4->text());
}

std::string TForm1::FieldBytes(const QString& text) const {
  return (Mode().every_form ? text.toUtf8() : text.toLocal8Bit()).toStdString();
}

quillane::RewriteMode TForm1::Mode() const {
  return {.every_form = MatchEveryFormoftheText1->isChecked(),
          .keep_line_ends = KeepEachLinesEnd1->isChecked(),
          .years = UpdatetheYearsto1->isChecked() ? Edit3->text().toInt() : 0};
}

bool TForm1::YearReady() const {
  if (!UpdatetheYearsto1->isChecked()) return true;
  const QString year = Edit3->text();
  if (year.size() == 4 && quillane::IsNoticeYear(year.toInt())) return true;
  if (question_beep_) question_beep_();
  return false;
}

namespace {

// "PATH: MESSAGE; the page is as it was" (or where its complete text is).
QString FailedPageText(const quillane::PageOutcome& page) {
  const QString state = page.kept_scratch_copy.empty()
                            ? "the page is as it was"
                            : "its complete text is in " +
                                  QFile::decodeName(QByteArray::fromStdString(page.kept_scratch_copy));
  return QFile::decodeName(QByteArray::fromStdString(page.path)) + ": " +
         QString::fromStdString(quillane::Describe(*page.failure)) + "; " + state;
}

}  // namespace

// The batch runs on a thread of its own, over the list as it stands now.
// Every run keeps its journal, so that it can be undone, also when it
// failed part way or was cancelled; a run that rewrote nothing leaves
// nothing to undo.
void TForm1::SpeedButton5Click() {
  if (!YearReady()) return;
  const std::string find_text = FindText(), new_notice = NewNotice();
  WaitCursor wait;
  const quillane::VectorFileList pages = EntriesOf(CheckListBox1);
  // An empty list is for the question beep, which sounds on this thread.
  if (pages.size() == 0)
    return quillane::RunReplaceBatch(pages, find_text, new_notice, {.question_beep = question_beep_});
  const std::size_t checked = CheckedIn(pages);
  const QString folder = NextJournalFolder();
  std::size_t rewritten = 0, left_alone = 0;
  std::string failed_path;
  QStringList gone_past;  // the pages that failed, going on past them
  bool cancelled = false;
  quillane::Journal journal(QFile::encodeName(folder).toStdString());
  // What the run raises is raised again once its journal is on the list.
  std::exception_ptr failure;
  running_ = true;
  try {
    cancelled = RunOffTheWindowThread(this, "Rewriting", [&](const WorkProgress& progress) {
      std::size_t started = 0;
      quillane::BatchHooks hooks;
      hooks.journal = &journal;
      hooks.cancelled = progress.cancelled;
      hooks.page_started = [&](const quillane::PageOutcome& page) { progress.at(++started, checked, page.path); };
      hooks.page_rewritten = [&](const quillane::PageOutcome&) { ++rewritten; };
      hooks.page_unchanged = [&](const quillane::PageOutcome&) { ++left_alone; };
      hooks.mode = Mode();
      hooks.keep_going = KeepGoingafteraPageFails1->isChecked();
      hooks.page_failed = [&](const quillane::PageOutcome& page) {
        if (page.failure)
          gone_past << FailedPageText(page);
        else
          failed_path = page.path;
      };
      quillane::RunReplaceBatch(pages, find_text, new_notice, hooks);
    });
  } catch (...) {
    failure = std::current_exception();
  }
  running_ = false;
  KeepForUndo(folder, journal.pages());
  if (!gone_past.isEmpty()) ShowPagesGonePast(gone_past, checked);
  if (failure) {
    ShowEntry(FailingEntry(pages, rewritten + left_alone + gone_past.size(), failed_path));
    std::rethrow_exception(failure);
  }
  if (!cancelled) return;
  QMessageBox box(QMessageBox::Information, kApplicationTitle, CancelledRunText(rewritten, checked),
                  QMessageBox::Ok, this);
  ShowBox(box);
}

// The pages a run went on past, counted and listed.
void TForm1::ShowPagesGonePast(const QStringList& pages, std::size_t checked) {
  QMessageBox box(QMessageBox::Warning, kApplicationTitle,
                  QString("%1 of %2 failed; the run went on with the others.")
                      .arg(Thousands(static_cast<std::size_t>(pages.size())), Counted("%Ln page(s)", checked)),
                  QMessageBox::Ok, this);
  box.setDetailedText(pages.join('\n'));
  ShowBox(box);
}

// The line of the list at `index` selected and in view, before the box
// about it shows.
void TForm1::ShowEntry(std::optional<std::size_t> index) {
  if (!index || *index >= static_cast<std::size_t>(CheckListBox1->count())) return;
  QListWidgetItem* item = CheckListBox1->item(static_cast<int>(*index));
  CheckListBox1->setCurrentItem(item);
  CheckListBox1->scrollToItem(item, QAbstractItemView::PositionAtCenter);
}

void TForm1::UpdateListCaption() {
  GroupBox1->setTitle(FileListCaption(static_cast<std::size_t>(CheckListBox1->count()),
                                      CheckedEntries(CheckListBox1), RepeatedEntries(CheckListBox1)));
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (running_ || !AskToQuit(this, runs_)) return event->ignore();
  QMainWindow::closeEvent(event);
}

QString TForm1::NextJournalFolder() {
  auto* application = dynamic_cast<TApplication*>(QCoreApplication::instance());
  const QString root = application != nullptr ? application->SessionFolder() : QDir::tempPath();
  // Counted for the whole program: every window's runs share its folder.
  static int journals_made = 0;
  return root + "/run-" + QString::number(++journals_made);
}

void TForm1::KeepForUndo(const QString& folder, std::size_t pages) {
  if (pages > 0)
    runs_.push_back({.folder = folder, .pages = pages, .ended = QTime::currentTime()});
  else
    QDir(folder).removeRecursively();
  UndoLastRun1->setEnabled(!runs_.empty());
}

// Undo runs like a run, on a thread of its own, once the user said yes. A
// run leaves the list only when every page of it was restored; until then
// it stays the last run (a second undo goes on with it) and its journal,
// which holds the originals of the pages not restored, is kept beyond the
// program's end, also when the undo failed part way.
void TForm1::UndoLastRun1Click() {
  if (runs_.empty() || !AskToUndo(this, runs_.back())) return;
  UndoableRun& run = runs_.back();
  const QString folder = run.folder;
  quillane::UndoResult result;
  std::exception_ptr failure;
  {
    WaitCursor wait;
    running_ = true;
    try {
      RunOffTheWindowThread(this, "Restoring", [&](const WorkProgress& progress) {
        quillane::UndoHooks hooks;
        hooks.cancelled = progress.cancelled;
        hooks.page_started = [&](std::size_t index, std::size_t count, const std::string& path) {
          progress.at(index + 1, count, path);
        };
        result = quillane::UndoRun(QFile::encodeName(folder).toStdString(), hooks);
        // Thousands of copies take seconds to remove: not on the window's thread.
        if (result.complete()) QDir(folder).removeRecursively();
      });
    } catch (...) {
      failure = std::current_exception();
    }
    running_ = false;
  }
  if (!failure && result.complete()) {
    runs_.pop_back();
    UndoLastRun1->setEnabled(!runs_.empty());
    return ShowUndoResult(this, result, folder);
  }
  if (!run.kept) {
    run.folder = KeptBeyondTheProgram(folder);
    run.kept = run.folder != folder;
  }
  run.not_restored = failure ? 0 : result.left;
  if (failure) return ShowException(failure, OriginalsKeptText(run.folder, 0));
  ShowUndoResult(this, result, run.folder);
}

void TForm1::RunQuillane1Click() { SpeedButton5Click(); }
void TForm1::SpeedButton2Click() { close(); }
void TForm1::Exit1Click() { close(); }
void TForm1::Addfiles1Click() { SpeedButton1Click(); }
void TForm1::ClearFileList1Click() { SpeedButton3Click(); }

void TForm1::ScanDirectory1Click() {
  if (form2_ != nullptr) form2_->exec();
}

void TForm1::PreviewChanges1Click() {
  if (form3_ != nullptr && YearReady()) form3_->Run(FindText(), NewNotice(), Mode());
}

void TForm1::About1Click() {
  QMessageBox about(QMessageBox::NoIcon, kApplicationTitle,
                    "Quillane\n"
                    "Replaces an outdated notice in web pages, in place.\n"
                    "Version " QUILLANE_VERSION,
                    QMessageBox::Ok, this);
  ShowBox(about);
}
