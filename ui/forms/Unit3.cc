#include "ui/forms/Unit3.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QResizeEvent>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "ui/session/command.h"
#include "ui/widgets/controls.h"
#include "ui/session/work_thread.h"
#include "ui/widgets/file_list.h"
#include "ui/widgets/preview_text.h"
#include "ui/widgets/wait_cursor.h"
#include "ui/boxes/wording.h"

namespace {

constexpr std::size_t kPagesAhead = 4096;
constexpr int kWarningColumn = 3;
// The room a cell takes around its text.
constexpr int kCellMargins = 8;

// The Warning column's cells wrap their text, so that it shows whole in
// the dialog's width; their rows grow to hold it.
class WrappedCell : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->features |= QStyleOptionViewItem::WrapText;
    option->textElideMode = Qt::ElideNone;
  }
};

QString Text(std::string_view bytes) {
  return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString WarningOf(const quillane::PagePreview& page) {
  QStringList notes;
  if (page.met_before > 0) notes << "listed before: as the earlier visit leaves it";
  if (!page.error.empty()) return (notes << Text(page.error)).join("; ");
  const bool years = page.outcome.years != 0;
  if (page.outcome.pass_one + page.outcome.pass_two == 0) notes << (years ? "no notice" : "no match");
  if (page.outcome.other_form) notes << "the find text is there in another form (encoding or entity)";
  if (page.outcome.lf_only) notes << "LF only: read as one line";
  if (!page.outcome.changes) notes << "unchanged";
  if (!page.outcome.encoding.empty()) notes << Text(quillane::FormsSaid(page.outcome));
  if (years) notes << Text(quillane::NoticesSaid(page.outcome.notices));
  return notes.join("; ");
}

// In the year mode, the page's first few notices as they are and as they
// will be, before its changed lines.
QString PageText(const quillane::PagePreview& page) {
  QStringList text;
  for (const quillane::NoticeSeen& notice : page.outcome.notices_seen)
    text << Text(quillane::NoticeSaid(notice));
  if (!text.empty()) text << "";
  return text.join('\n') + ChangedLinesText(page.samples);
}

QString WarningsOf(const quillane::RunWarnings& w) {
  QStringList lines;
  if (w.empty_find) lines << "The find text is empty: only line ends change.";
  if (w.empty_notice) lines << "The new notice is empty: occurrences are deleted.";
  if (w.notice_holds_find) lines << "The new notice contains the find text: it is inserted twice.";
  return lines.join('\n');
}

bool HasChanges(const quillane::PagePreview& page) { return page.error.empty() && page.outcome.changes; }
bool HasMatch(const quillane::PagePreview& page) {
  return page.error.empty() && page.outcome.pass_one + page.outcome.pass_two > 0;
}

}  // namespace

TForm3::TForm3(QListWidget* file_list, QWidget* parent) : QDialog(parent), file_list_(file_list) {
  setObjectName("Form3");
  setWindowTitle("Preview Changes");
  setFont(SansSerifFont(11));
  UseButtonFaceBackground(this);

  Label1 = Place(new QLabel(this), "Label1", {16, 8, 689, 32});
  Label1->setWordWrap(true);
  StringGrid1 = Place(new QTableWidget(0, 4, this), "StringGrid1", {16, 44, 689, 233});
  // One line a row, text cut in the middle (its whole in the tooltip).
  StringGrid1->setWordWrap(false);
  StringGrid1->setTextElideMode(Qt::ElideMiddle);
  StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  StringGrid1->verticalHeader()->setDefaultSectionSize(StringGrid1->fontMetrics().height() + 4);
  StringGrid1->setHorizontalHeaderLabels({"Page", "Replacements", "Line ends changed", "Warning"});
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid1->verticalHeader()->hide();
  StringGrid1->horizontalHeader()->setStretchLastSection(true);
  StringGrid1->setColumnWidth(0, 290);
  StringGrid1->setColumnWidth(1, 95);
  StringGrid1->setColumnWidth(2, 115);
  StringGrid1->setItemDelegateForColumn(kWarningColumn, new WrappedCell(StringGrid1));
  Memo1 = Place(new QPlainTextEdit(this), "Memo1", {16, 285, 689, 145});
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setFont(QFont("Monospace", 9));
  ProgressBar1 = Place(new QProgressBar(this), "ProgressBar1", {16, 440, 200, 22});
  SpeedButton4 = FlatButton(this, "SpeedButton4", "Cancel", {224, 440, 81, 22});
  SpeedButton1 = FlatButton(this, "SpeedButton1", "Uncheck Pages Without Changes", {312, 440, 185, 22});
  SpeedButton2 = FlatButton(this, "SpeedButton2", "Uncheck Pages Without a Match", {504, 440, 185, 22});
  SpeedButton3 = FlatButton(this, "SpeedButton3", "Close", {624, 470, 81, 22});
  Label2 = Place(new QLabel(this), "Label2", {16, 470, 600, 16});
  Label3 = Place(new QLabel(this), "Label3", {16, 490, 600, 16});
  ConnectCommand(SpeedButton1, &QToolButton::clicked, this, &TForm3::SpeedButton1Click);
  ConnectCommand(SpeedButton2, &QToolButton::clicked, this, &TForm3::SpeedButton2Click);
  ConnectCommand(SpeedButton3, &QToolButton::clicked, this, &TForm3::SpeedButton3Click);
  ConnectCommand(SpeedButton4, &QToolButton::clicked, this, &TForm3::SpeedButton4Click);
  ConnectCommand(StringGrid1, &QTableWidget::itemSelectionChanged, this,
                 &TForm3::StringGrid1SelectionChanged);
  KeepOuterSizeCentred(this, {721, 550});
}

// The table takes what the dialog gains; the rest keeps its size, below it
// or at the right.
void TForm3::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int w = width(), h = height(), row = h - 94;
  Label1->setGeometry(16, 8, w - 32, 32);
  StringGrid1->setGeometry(16, 44, w - 32, std::max(60, h - 299));
  Memo1->setGeometry(16, h - 247, w - 32, 145);
  ProgressBar1->move(16, row);
  SpeedButton4->move(224, row);
  SpeedButton1->move(312, row);
  SpeedButton2->move(504, row);
  Label2->setGeometry(16, h - 64, w - 137, 16);
  Label3->setGeometry(16, h - 44, w - 137, 16);
  SpeedButton3->move(w - 97, h - 64);
  for (int row = 0; row < StringGrid1->rowCount(); ++row) FitRow(row);
}

// One line a row, but for a warning that takes more in its column's width.
void TForm3::FitRow(int row) {
  const QTableWidgetItem* warning = StringGrid1->item(row, kWarningColumn);
  if (warning == nullptr) return;
  const int height = RowHeightFor(warning->text());
  if (StringGrid1->rowHeight(row) != height) StringGrid1->setRowHeight(row, height);
}

// Most pages share a few warnings: each is laid out once for the Warning
// column's width.
int TForm3::RowHeightFor(const QString& warning) {
  const int width = StringGrid1->columnWidth(kWarningColumn) - kCellMargins;
  if (width != fitted_width_) {
    fitted_width_ = width;
    fitted_heights_.clear();
  }
  const auto fitted = fitted_heights_.constFind(warning);
  if (fitted != fitted_heights_.cend()) return *fitted;
  const QRect room(0, 0, std::max(1, width), 1 << 20);
  const int height = StringGrid1->fontMetrics().boundingRect(room, Qt::TextWordWrap, warning).height();
  return *fitted_heights_.insert(warning, std::max(StringGrid1->verticalHeader()->defaultSectionSize(), height + 4));
}

void TForm3::Run(const std::string& find_text, const std::string& new_notice,
                 const quillane::RewriteMode& mode) {
  QTimer::singleShot(0, this, [=, this] { Compute(find_text, new_notice, mode); });
  exec();
}

void TForm3::Compute(const std::string& find_text, const std::string& new_notice,
                     const quillane::RewriteMode& mode) {
  rows_.clear();
  StringGrid1->setRowCount(0);
  Memo1->clear();
  Label1->setText(WarningsOf(quillane::WarningsFor(find_text, new_notice, mode)));
  Label3->clear();
  totals_ = {};
  checked_ = CheckedEntries(file_list_);
  // A bar whose range is empty would show as busy for ever.
  ProgressBar1->setRange(0, std::max(1, static_cast<int>(checked_)));
  ProgressBar1->setValue(0);
  SetComputing(true);
  struct EndComputing {
    TForm3* form;
    ~EndComputing() { form->SetComputing(false); }
  } end{this};
  WaitCursor wait;
  // Read here: the list is the window's, and the pages go to another thread.
  const quillane::VectorFileList pages = EntriesOf(file_list_);
  // The pages previewed, on their way to the table: the preview runs at
  // most kPagesAhead pages ahead of what the table shows, and Cancel stops
  // it at the page it is at.
  std::mutex mutex;
  std::condition_variable taken;
  std::vector<Row> arrived;
  const auto take_arrived = [&] {
    std::vector<Row> rows;
    {
      const std::lock_guard lock(mutex);
      rows.swap(arrived);
    }
    taken.notify_one();
    AddRows(std::move(rows));
    ProgressBar1->setValue(static_cast<int>(rows_.size()));
  };
  WorkThread preview;
  preview.Run(
      [&](const WorkThread::StopAsked& stop_asked) {
        const auto stopping = [&] { return cancelled_ || stop_asked(); };
        quillane::PreviewBatch(pages, find_text, new_notice,
                               [&](std::size_t index, quillane::PagePreview page) {
                                 std::unique_lock lock(mutex);
                                 while (arrived.size() >= kPagesAhead && !stopping())
                                   taken.wait_for(lock, std::chrono::milliseconds(20));
                                 arrived.push_back({index, std::move(page)});
                                 return !stopping();
                               },
                               5, false, mode);
      },
      take_arrived);
  take_arrived();
  partial_ = rows_.size() < checked_;
  Label2->setText(TotalsText(totals_, checked_, partial_));
  if (!rows_.empty()) StringGrid1->selectRow(0);
}

// The table grows once for all the rows that came since the last look.
// A new row has the default height: only a warning that takes more asks
// for another.
void TForm3::AddRows(std::vector<Row> rows) {
  int at = StringGrid1->rowCount();
  StringGrid1->setRowCount(at + static_cast<int>(rows.size()));
  for (Row& row : rows) {
    totals_.Add(row.page);
    AddRow(at++, std::move(row));
  }
}

void TForm3::AddRow(int at, Row row) {
  const quillane::PagePreview& page = row.page;
  const bool readable = page.error.empty();
  const auto cell = [&](int column, const QString& text) {
    auto* item = new QTableWidgetItem(text);
    if (column == 0 || column == 3) item->setToolTip(text);
    StringGrid1->setItem(at, column, item);
  };
  cell(0, QFile::decodeName(QByteArray::fromStdString(page.outcome.path)));
  cell(1, readable ? QString::number(page.outcome.pass_one + page.outcome.pass_two) : "");
  cell(2, readable ? QString::number(page.outcome.line_ends_changed) : "");
  const QString warning = WarningOf(page);
  cell(kWarningColumn, warning);
  const int height = RowHeightFor(warning);
  if (height != StringGrid1->verticalHeader()->defaultSectionSize()) StringGrid1->setRowHeight(at, height);
  rows_.push_back(std::move(row));
}

void TForm3::StringGrid1SelectionChanged() {
  const int at = StringGrid1->currentRow();
  Memo1->clear();
  if (at < 0 || at >= static_cast<int>(rows_.size())) return;
  Memo1->setPlainText(PageText(rows_[static_cast<std::size_t>(at)].page));
}

// After a cancel only the pages previewed are known: the others stay as
// they are, and the count says so.
void TForm3::UncheckWhere(bool (*keep)(const quillane::PagePreview&), const QString& which) {
  std::size_t unchecked = 0;
  for (const Row& row : rows_) {
    if (keep(row.page) || static_cast<int>(row.index) >= file_list_->count()) continue;
    QListWidgetItem* line = file_list_->item(static_cast<int>(row.index));
    unchecked += line->checkState() == Qt::Checked;
    line->setCheckState(Qt::Unchecked);
  }
  QString said = "Unchecked " + Counted("%Ln page(s)", unchecked) + which;
  if (partial_) said += QString(", of the %1 previewed").arg(Thousands(rows_.size()));
  Label3->setText(said + ".");
}

void TForm3::SpeedButton1Click() { UncheckWhere(HasChanges, " without changes"); }
void TForm3::SpeedButton2Click() { UncheckWhere(HasMatch, " without a match"); }
void TForm3::SpeedButton3Click() { reject(); }
void TForm3::SpeedButton4Click() { cancelled_ = true; }

// While the preview runs, the dialog must not close under it (Cancel first)
// and the buttons that act on its results wait.
void TForm3::SetComputing(bool computing) {
  computing_ = computing;
  cancelled_ = false;
  SpeedButton4->setEnabled(computing);
  for (QToolButton* button : {SpeedButton1, SpeedButton2, SpeedButton3}) button->setEnabled(!computing);
  if (computing) Label2->setText("Previewing...");
}

void TForm3::reject() {
  if (computing_) {
    cancelled_ = true;
    return;
  }
  QDialog::reject();
}
