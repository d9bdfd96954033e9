// Quillane: start-up. The main window first, then the scan dialog hidden;
// the program ends when the main window closes.

#include "ui/Unit1.h"
#include "ui/Unit2.h"
#include "ui/application.h"

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  TForm1 form1;
  TForm2 form2(form1.CheckListBox1, &form1);
  form1.SetScanDialog(&form2);
  form1.show();
  return application.exec();
}
