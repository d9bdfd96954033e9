// Window figures: adding 10,000 files to the list, the directory scan of a
// folder tree, and "Quillane!" over 10,000 of its pages: the whole run, and a
// run cancelled as soon as its progress dialog shows.
//
//   window_bench [DIR]     DIR: the tree to scan (the many-pages corpus)

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>
#include <cstdio>

#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit4.h"
#include "ui/application.h"

namespace {

double Seconds(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e9; }

// The first 10,000 pages of the list, with a notice that finds itself, so
// that every run leaves the pages as they were.
void RunOverPages(TForm1& form1) {
  for (int i = 10000; i < form1.CheckListBox1->count(); ++i)
    form1.CheckListBox1->item(i)->setCheckState(Qt::Unchecked);
  form1.Edit2->setText("Copyright 2002 Acme");
  QElapsedTimer timer;
  timer.start();
  form1.SpeedButton5->click();
  std::printf("| \"Quillane!\" over 10,000 pages | %.3f s |\n", Seconds(timer));

  double shown = -1, cancelled = -1;
  QElapsedTimer since_cancel;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* progress = qobject_cast<TForm4*>(QApplication::activeModalWidget());
    if (progress == nullptr || shown >= 0) return;
    shown = Seconds(timer);
    since_cancel.start();
    progress->SpeedButton1->click();
  });
  poll.start(1);
  timer.restart();
  form1.SpeedButton5->click();
  cancelled = since_cancel.isValid() ? Seconds(since_cancel) : -1;
  std::printf("| the same: the progress dialog shows after | %.3f s |\n", shown);
  std::printf("| the same: Cancel takes effect after | %.3f s |\n", cancelled);
}

}  // namespace

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  TForm1 form1;
  TForm2 form2(form1.CheckListBox1, &form1);
  form1.show();

  QStringList paths;
  for (int i = 0; i < 10000; ++i) paths << QString("/srv/www/site/page%1.html").arg(i, 5, 10, QChar('0'));
  form1.SetOpenDialogRunner([&](QFileDialog&) -> std::optional<QStringList> { return paths; });
  QElapsedTimer timer;
  timer.start();
  form1.SpeedButton1->click();
  QApplication::processEvents();
  std::printf("| add 10,000 files to the list | %.3f s |\n", timer.nsecsElapsed() / 1e9);

  if (argc > 1) {
    form1.SpeedButton3->click();
    form2.Edit1->setText("*.html");
    form2.ChooseDirectory(QString::fromLocal8Bit(argv[1]));
    timer.restart();
    form2.SpeedButton1->click();
    QApplication::processEvents();
    std::printf("| scan %s (%d files) | %.3f s |\n", argv[1], form1.CheckListBox1->count(),
                timer.nsecsElapsed() / 1e9);
    RunOverPages(form1);
  }
  return 0;
}
