// The main window: the file list, the find text, the three parts of the new
// notice, the buttons and the menu.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/forms/rewrite_mode.h"
#include "ui/session/undoable_run.h"

class QAction;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QToolButton;
class TForm2;
class TForm3;

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);

  // Shows the open dialog (OpenDialog1, made afresh for each use) and gives
  // the chosen files, or nothing when the user cancels. Replaceable so that
  // tests need no modal dialog.
  using OpenDialogRunner = std::function<std::optional<QStringList>(QFileDialog&)>;
  void SetOpenDialogRunner(OpenDialogRunner runner) { run_open_dialog_ = std::move(runner); }
  void SetScanDialog(TForm2* form2) { form2_ = form2; }
  void SetPreviewDialog(TForm3* form3) { form3_ = form3; }
  // The sound of a batch over an empty list; the system's beep by default.
  void SetQuestionBeep(std::function<void()> beep) { question_beep_ = std::move(beep); }

  void SpeedButton1Click();  // Add files
  void SpeedButton3Click();  // Clear File List
  void SpeedButton5Click();  // Quillane!
  void SpeedButton2Click();  // Close
  void RunQuillane1Click();
  void Exit1Click();
  void Addfiles1Click();
  void ClearFileList1Click();
  void ScanDirectory1Click();
  void PreviewChanges1Click();
  void About1Click();
  void UndoLastRun1Click();
  void UpdatetheYearsto1Click(bool checked);

  QGroupBox* GroupBox1;
  QListWidget* CheckListBox1;
  QToolButton* SpeedButton1;
  QToolButton* SpeedButton3;
  QGroupBox* GroupBox2;
  QLabel* Label1;
  QLineEdit* Edit2;
  QLabel* Label2;
  QLineEdit* Edit1;
  QLineEdit* Edit3;
  QLineEdit* Edit4;
  QToolButton* SpeedButton5;
  QToolButton* SpeedButton2;
  QMenuBar* MainMenu1;
  QMenu* File1;
  QAction* RunQuillane1;  // the same as SpeedButton5
  QAction* Exit1;
  QMenu* EditMenu1;  // "&Edit"; Edit1 is an entry field
  QAction* UndoLastRun1;
  QMenu* FileList1;
  QAction* Addfiles1;
  QAction* ClearFileList1;
  QAction* ScanDirectory1;
  QAction* PreviewChanges1;
  QMenu* Options1;  // checkable items, unchecked at each start
  QAction* MatchEveryFormoftheText1;
  QAction* KeepEachLinesEnd1;
  // Checked: the notices' years come up to the year in Edit3, which is then
  // editable; "Replace with:" reads "Years up to:" and Edit1 and Edit4 are
  // disabled. Unchecked: "2003", read-only, as the window always had it.
  QAction* UpdatetheYearsto1;
  // Checked: a page that fails is left as the rewrite leaves it and the
  // run goes on; one box at the end lists the pages that failed.
  QAction* KeepGoingafteraPageFails1;
  QMenu* Help1;
  QAction* About1;

 protected:
  // While a run goes on (on its own thread), the window does not close;
  // with pages of a run not restored, it asks first.
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  void ShowEntry(std::optional<std::size_t> index);
  void ShowPagesGonePast(const QStringList& pages, std::size_t checked);
  void UpdateListCaption();
  void CreateMenu();
  void WireCommands();
  // The texts of the fields as the batch takes them: the find text, and the
  // notice composed of its three parts, as the system's 8-bit bytes (as
  // UTF-8 when every form of the text is matched, which takes characters).
  std::string FindText() const;
  std::string NewNotice() const;
  std::string FieldBytes(const QString& text) const;
  // The run's mode, as the Options menu has it (with the year of Edit3).
  quillane::RewriteMode Mode() const;
  // False, after the question beep, when the year mode is on and Edit3
  // holds no year a notice may have.
  bool YearReady() const;

  // The folder for the next run's journal, in the running program's
  // private folder; the journals of the runs that can be undone, last last.
  QString NextJournalFolder();
  void KeepForUndo(const QString& folder, std::size_t pages);

  OpenDialogRunner run_open_dialog_;
  std::vector<UndoableRun> runs_;
  bool running_ = false;
  std::function<void()> question_beep_;
  TForm2* form2_ = nullptr;
  TForm3* form3_ = nullptr;
  QTimer list_caption_;
};
