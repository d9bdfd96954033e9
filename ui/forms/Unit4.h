// The progress dialog of a long run or undo: which page of how many it is
// at, and Cancel.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QToolButton;

class TForm4 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm4(QWidget* parent = nullptr);

  // "`doing` page N of M" ("Rewriting", "Restoring") and the page's path.
  void ShowProgress(const QString& doing, std::size_t page, std::size_t pages, const QString& path);
  bool CancelAsked() const { return cancel_asked_; }
  // Shows the dialog, modal, laid out and in its place from its first frame:
  // over `window`, but with its Cancel clear of every control of `window`,
  // so that a click meant for the window cannot cancel the work.
  void Appear(QWidget* window);

  void SpeedButton1Click();  // Cancel

  QLabel* Label1;  // "Rewriting page N of M", "Restoring page N of M"
  QLabel* Label2;  // the page
  QProgressBar* ProgressBar1;
  QToolButton* SpeedButton1;

 protected:
  void reject() override;

 private:
  bool cancel_asked_ = false;
};
