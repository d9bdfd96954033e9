// Quillane: start-up. The main window first, then the scan and preview
// dialogs hidden; the program ends when the main window closes. Beyond
// --help and --version, which answer without a window, the command line is
// not read.

#include <cstdio>
#include <cstring>

#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/Unit3.h"
#include "ui/application.h"
#include "version.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("quillane %s\n", QUILLANE_VERSION);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::printf("Usage: quillane\nOpens the Quillane window; see quillane(1).\n");
    return 0;
  }
  TApplication application(argc, argv);
  TForm1 form1;
  TForm2 form2(form1.CheckListBox1, &form1);
  TForm3 form3(form1.CheckListBox1, &form1);
  form1.SetScanDialog(&form2);
  form1.SetPreviewDialog(&form3);
  form1.show();
  return application.exec();
}
