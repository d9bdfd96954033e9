// Window figures: adding 10,000 files to the list, and the directory scan of
// a folder tree.
//
//   window_bench [DIR]     DIR: the tree to scan (the many-pages corpus)

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>
#include <cstdio>

#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/application.h"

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
  }
  return 0;
}
