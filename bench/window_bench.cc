// Window figures over a tree of many pages: adding 10,000 files to the list,
// the directory scan, the preview, "Quillane!" (cancelled after a few
// seconds, as the whole run over 20,000 durable pages takes minutes) and its
// undo, and the undo box for 20,000 pages left alone. For each, how long it
// took and the longest time the window's thread went without servicing its
// events (the window "freezes" for that long).
//
//   window_bench [DIR]     DIR: the tree to scan (the many-pages corpus)

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "engine/journal/undo.h"
#include "ui/forms/Unit1.h"
#include "ui/forms/Unit2.h"
#include "ui/forms/Unit3.h"
#include "ui/forms/Unit4.h"
#include "ui/session/application.h"
#include "ui/boxes/message_box.h"
#include "ui/boxes/undo_box.h"

namespace {

double Seconds(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e9; }

// The longest gap between the ticks of a 5 ms timer on the window's thread.
class FreezeMeter {
 public:
  FreezeMeter() {
    since_tick_.start();
    QObject::connect(&tick_, &QTimer::timeout, [this] {
      longest_ = std::max(longest_, Seconds(since_tick_));
      since_tick_.restart();
    });
    tick_.start(5);
  }
  double Longest() {
    longest_ = std::max(longest_, Seconds(since_tick_));
    return longest_;
  }

 private:
  QTimer tick_;
  QElapsedTimer since_tick_;
  double longest_ = 0;
};

void Row(const char* what, const QElapsedTimer& timer, FreezeMeter& meter) {
  const double took = Seconds(timer);
  std::printf("| %s | %.3f s | %.3f s |\n", what, took, meter.Longest());
}

// Measures `action`, started from the event loop as a click would be.
void Measure(const char* what, const std::function<void()>& action) {
  FreezeMeter meter;
  QElapsedTimer timer;
  QTimer::singleShot(0, [&] {
    timer.start();
    action();
    Row(what, timer, meter);
    QApplication::exit(0);
  });
  QApplication::exec();
}

// Clicks Cancel in a progress dialog `after_ms` after it shows, for as long
// as it lives.
class CancelProgressAfter {
 public:
  explicit CancelProgressAfter(int after_ms) {
    QObject::connect(&poll_, &QTimer::timeout, [this, after_ms] {
      auto* progress = qobject_cast<TForm4*>(QApplication::activeModalWidget());
      if (progress == nullptr) return;
      if (!since_shown_.isValid()) since_shown_.start();
      if (since_shown_.elapsed() >= after_ms) progress->SpeedButton1->click();
    });
    poll_.start(10);
  }

 private:
  QTimer poll_;
  QElapsedTimer since_shown_;
};

void AddFiles(TForm1& form1) {
  QStringList paths;
  for (int i = 0; i < 10000; ++i) paths << QString("/srv/www/site/page%1.html").arg(i, 5, 10, QChar('0'));
  form1.SetOpenDialogRunner([&](QFileDialog&) -> std::optional<QStringList> { return paths; });
  Measure("add 10,000 files to the list", [&] { form1.SpeedButton1->click(); });
  form1.SpeedButton3->click();
}

void OverTheTree(TForm1& form1, TForm2& form2, TForm3& form3, const char* dir) {
  form2.Edit1->setText("*.html");
  form2.ChooseDirectory(QString::fromLocal8Bit(dir));
  Measure("scan the tree", [&] { form2.SpeedButton1->click(); });
  const QByteArray pages = QByteArray::number(form1.CheckListBox1->count());
  std::printf("| (the tree: %s pages) | | |\n", pages.constData());

  // The run is undone at the end, which leaves the pages as they were.
  form1.Edit2->setText("Copyright 2002 Acme");
  form1.Edit1->setText("Copyright ");
  form1.Edit4->setText(" Acme");
  form3.show();
  Measure("preview every page", [&] { form3.Compute("Copyright 2002 Acme", "Copyright 2003 Acme"); });
  Measure("uncheck pages without a match", [&] { form3.SpeedButton2->click(); });
  form3.hide();
  for (int i = 0; i < form1.CheckListBox1->count(); ++i)
    form1.CheckListBox1->item(i)->setCheckState(Qt::Checked);

  QString said;
  SetBoxRunner([&](QMessageBox& box) {
    said = box.text();
    return static_cast<int>(QMessageBox::Ok);
  });
  {
    const CancelProgressAfter cancel(5000);
    Measure("\"Quillane!\", cancelled 5 s after its progress shows", [&] { form1.SpeedButton5->click(); });
  }
  std::printf("| (%s) | | |\n", qPrintable(said));
  // Yes to the question before the undo (its time is the user's), then the
  // box that says what the undo did.
  QString asked;
  SetBoxRunner([&](QMessageBox& box) {
    if (box.standardButtons() & QMessageBox::Yes) {
      asked = box.text();
      return static_cast<int>(QMessageBox::Yes);
    }
    said = box.text();
    return static_cast<int>(QMessageBox::Ok);
  });
  Measure("Undo Last Run of it", [&] { form1.UndoLastRun1->trigger(); });
  std::printf("| (%s %s) | | |\n", qPrintable(asked), qPrintable(said));

  quillane::UndoResult left;
  for (int i = 0; i < 20000; ++i)
    left.pages.push_back({.path = "/srv/www/site/page" + std::to_string(i) + ".html",
                          .reason = quillane::UndoReason::kChanged});
  left.left = left.pages.size();
  SetBoxRunner([](QMessageBox& box) {
    box.show();
    QApplication::processEvents();
    return static_cast<int>(QMessageBox::Ok);
  });
  Measure("the undo box, 20,000 pages left alone", [&] { ShowUndoResult(&form1, left, "/tmp/x"); });
  SetBoxRunner({});
}

}  // namespace

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  TForm1 form1;
  TForm2 form2(form1.CheckListBox1, &form1);
  TForm3 form3(form1.CheckListBox1, &form1);
  form1.show();
  std::printf("| what | time | longest freeze |\n|---|---:|---:|\n");
  AddFiles(form1);
  if (argc > 1) OverTheTree(form1, form2, form3, argv[1]);
  return 0;
}
