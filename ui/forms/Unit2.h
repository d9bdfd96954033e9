// The directory-scan dialog: adds the files of a directory tree whose names
// match a mask to the main window's file list, leaving out the files and
// folders that the exclude patterns name.
#pragma once

#include <QDialog>
#include <QTimer>

class QFileSystemModel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;
class QTreeView;
struct ScanFound;

class TForm2 : public QDialog {
  Q_OBJECT

 public:
  // `file_list`: the main window's list, which the scan appends to.
  TForm2(QListWidget* file_list, QWidget* parent = nullptr);

  void SpeedButton1Click();  // OK
  void SpeedButton2Click();  // Cancel
  // The directory chosen in the tree.
  QString ChosenDirectory() const;
  void ChooseDirectory(const QString& path);
  bool Scanning() const { return scanning_; }

  QGroupBox* GroupBox1;
  QTreeView* DirectoryListBox1;
  QLabel* Label1;
  QLineEdit* Edit1;
  QLabel* Label2;  // how many files the scan found so far
  QLabel* Label3;
  QLineEdit* Edit2;  // the exclude patterns
  QToolButton* SpeedButton1;
  QToolButton* SpeedButton2;
  QLabel* Label4;  // the chosen directory's full path

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

 private:
  void SetScanning(bool scanning);
  void KeepChosenInView();
  void ShowChosenDirectory();
  void ShowPassedOver(const ScanFound& found);

  QListWidget* file_list_;
  QFileSystemModel* directories_;
  bool scanning_ = false;
  bool cancel_asked_ = false;
  QTimer keep_in_view_;
};
