// The preview dialog: what "Quillane!" would do to each checked page of the
// main window's list, before a byte is written. It writes nothing; its two
// buttons only uncheck lines of the list.
#pragma once

#include <QDialog>
#include <QHash>
#include <QString>
#include <atomic>
#include <string>
#include <vector>

#include "engine/run/preview.h"
#include "ui/widgets/preview_text.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QTableWidget;
class QToolButton;

class TForm3 : public QDialog {
  Q_OBJECT

 public:
  // `file_list`: the main window's list, which it reads and may uncheck.
  explicit TForm3(QListWidget* file_list, QWidget* parent = nullptr);

  // Previews the checked pages with these texts, then waits for the user.
  void Run(const std::string& find_text, const std::string& new_notice,
           const quillane::RewriteMode& mode = {});
  // The previewing alone, on a thread of its own: the table fills as the
  // pages arrive, and the Cancel button stops it.
  void Compute(const std::string& find_text, const std::string& new_notice,
               const quillane::RewriteMode& mode = {});

  void SpeedButton1Click();  // Uncheck Pages Without Changes
  void SpeedButton2Click();  // Uncheck Pages Without a Match
  void SpeedButton3Click();  // Close
  void SpeedButton4Click();  // Cancel
  void StringGrid1SelectionChanged();

  QLabel* Label1;  // the run's warnings
  QLabel* Label2;  // the totals, or how far a cancelled preview came
  QLabel* Label3;  // what the last uncheck button did
  QTableWidget* StringGrid1;
  QPlainTextEdit* Memo1;  // the selected page's changed lines
  QProgressBar* ProgressBar1;
  QToolButton* SpeedButton1;
  QToolButton* SpeedButton2;
  QToolButton* SpeedButton3;
  QToolButton* SpeedButton4;

 protected:
  void reject() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Row {
    std::size_t index;  // in the file list
    quillane::PagePreview page;
  };
  void AddRows(std::vector<Row> rows);
  void AddRow(int at, Row row);
  void UncheckWhere(bool (*keep)(const quillane::PagePreview&), const QString& which);
  void SetComputing(bool computing);
  void FitRow(int row);
  int RowHeightFor(const QString& warning);

  QListWidget* file_list_;
  std::vector<Row> rows_;
  // The height of each warning's row, for the Warning column's width.
  int fitted_width_ = -1;
  QHash<QString, int> fitted_heights_;
  bool computing_ = false;
  std::atomic<bool> cancelled_{false};  // read by the preview's thread
  PreviewTotals totals_;
  std::size_t checked_ = 0;
  bool partial_ = false;  // cancelled before every checked page was seen
};
