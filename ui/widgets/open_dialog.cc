#include "ui/widgets/open_dialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <exception>

#include "engine/sys/scan_dir.h"
#include "engine/text/utf8.h"
#include "ui/boxes/wording.h"

namespace {

std::size_t NamesNotUtf8(const QString& folder) {
  std::size_t hidden = 0;
  try {
    for (const std::string& name : quillane::ListNames(QFile::encodeName(folder).toStdString()))
      hidden += !quillane::IsUtf8(name);
  } catch (const std::exception&) {
    return 0;
  }
  return hidden;
}

QString HiddenNamesText(std::size_t hidden) {
  if (hidden == 0) return {};
  return Counted("%Ln name(s) in this folder are not UTF-8 and cannot be shown here; "
                 "File List > Scan Directory... adds their pages.",
                 hidden);
}

// Keeps the completer's popup closed from an Enter until the user types
// again: the completer opens it anew when the folder it went into has
// been read.
class PopupAfterEnter : public QObject {
 public:
  PopupAfterEnter(QLineEdit* name, QWidget* popup) : QObject(popup), popup_(popup) {
    popup->installEventFilter(this);
    connect(name, &QLineEdit::returnPressed, this, [this] { Close(true); });
    connect(name, &QLineEdit::textEdited, this, [this] { closed_ = false; });
  }

  void Close(bool keep_closed) {
    closed_ = keep_closed;
    popup_->hide();
  }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show && closed_) QTimer::singleShot(0, popup_, [this] { popup_->hide(); });
    return false;
  }

 private:
  QWidget* popup_;
  bool closed_ = false;
};

void KeepPopupClosedAfterEnter(QFileDialog& dialog) {
  auto* name = dialog.findChild<QLineEdit*>("fileNameEdit");
  if (name == nullptr || name->completer() == nullptr) return;
  auto* guard = new PopupAfterEnter(name, name->completer()->popup());
  QObject::connect(&dialog, &QFileDialog::directoryEntered, guard, [guard] { guard->Close(true); });
}

}  // namespace

void MendOpenDialog(QFileDialog& dialog) {
  auto* note = new QLabel(&dialog);
  note->setObjectName("HiddenNames");
  note->setWordWrap(true);
  note->hide();
  if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
    grid->addWidget(note, grid->rowCount(), 0, 1, grid->columnCount());
  const auto update = [&dialog, note] {
    note->setText(HiddenNamesText(NamesNotUtf8(dialog.directory().absolutePath())));
    note->setVisible(!note->text().isEmpty());
  };
  // The dialog's model is told of every folder it goes into, typed ones too.
  if (auto* model = dialog.findChild<QFileSystemModel*>())
    QObject::connect(model, &QFileSystemModel::rootPathChanged, note, update);
  KeepPopupClosedAfterEnter(dialog);
  // Once the dialog runs, in the folder it opens with.
  QTimer::singleShot(0, note, update);
}
