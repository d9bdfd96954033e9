// Quillane: start-up. The main window first, then the scan and preview
// dialogs hidden; the program ends when the main window closes. Only
// --help and --version are read from the command line, and answer without
// a window; without a display the program says so in one line.

#include <cstdio>

#include "ui/forms/Unit1.h"
#include "ui/forms/Unit2.h"
#include "ui/forms/Unit3.h"
#include "ui/session/application.h"
#include "ui/session/start_up.h"

int main(int argc, char** argv) {
  if (const std::optional<int> status = AnswerCommandLine(argc, argv)) return *status;
  if (const std::string problem = DisplayProblem(); !problem.empty()) {
    std::fprintf(stderr, "quillane: cannot open the display (%s)\n", problem.c_str());
    return 1;
  }
  std::optional<StartUpGuard> guard(std::in_place);
  TApplication application(argc, argv);
  guard.reset();
  TForm1 form1;
  TForm2 form2(form1.CheckListBox1, &form1);
  TForm3 form3(form1.CheckListBox1, &form1);
  form1.SetScanDialog(&form2);
  form1.SetPreviewDialog(&form3);
  form1.show();
  return application.exec();
}
