/*
 * Runs the work through WorkThread and shows its position in a dialog made on the window's thread.
 * The worker writes each position into Where under its mutex; the look callback, run about every
 * 20 ms, copies it to the dialog and turns a Cancel click into Stop.
 */
#include "ui/session/progress_work.h"

#include <QElapsedTimer>
#include <QFile>
#include <memory>
#include <mutex>

#include "ui/forms/Unit4.h"
#include "ui/session/input_blocker.h"
#include "ui/session/work_thread.h"

namespace {

int progress_delay_ms = 500;

// Where the work is, as its thread tells the window's.
struct Where {
  std::mutex mutex;
  std::size_t page = 0;
  std::size_t pages = 0;
  std::string path;
};

bool Started(Where& where) {
  const std::lock_guard lock(where.mutex);
  // Stays false until the work first reports a page, so work that reports none never brings up the
  // dialog.
  return where.pages > 0;
}

void Show(TForm4& dialog, const QString& doing, Where& where) {
  const std::lock_guard lock(where.mutex);
  dialog.ShowProgress(doing, where.page, where.pages, QFile::decodeName(QByteArray::fromStdString(where.path)));
}

}  // namespace

void SetProgressDelay(int milliseconds) { progress_delay_ms = milliseconds; }

bool RunOffTheWindowThread(QWidget* parent, const QString& doing,
                           const std::function<void(const WorkProgress&)>& work) {
  Where where;
  InputBlocker blocker;
  WorkThread thread;
  // Declared after the blocker, so it is destroyed first: the dialog is gone before the other
  // windows take input again.
  std::unique_ptr<TForm4> dialog;
  QElapsedTimer since_start;
  since_start.start();
  return thread.Run(
      [&](const WorkThread::StopAsked& stop_asked) {
        work({.cancelled = stop_asked,
              .at = [&](std::size_t page, std::size_t pages, const std::string& path) {
                const std::lock_guard lock(where.mutex);
                where.page = page;
                where.pages = pages;
                where.path = path;
              }});
      },
      [&] {
        if (dialog == nullptr) {
          // Shown once there is a page to name, laid out with it.
          if (since_start.elapsed() < progress_delay_ms || !Started(where)) return;
          dialog = std::make_unique<TForm4>(parent);
          Show(*dialog, doing, where);
          // Allowed before it appears, so Cancel answers from the first click.
          blocker.Allow(dialog.get());
          dialog->Appear(parent);
          return;
        }
        if (dialog->CancelAsked()) thread.Stop();
        Show(*dialog, doing, where);
      });
}
