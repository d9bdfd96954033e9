// The running program's private folder: removed when the program is ended
// by SIGTERM, SIGHUP or SIGINT as when it exits, and, when a program was
// killed outright, by the next one that starts; never while its program
// runs, nor when it is not one of these folders.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <sys/stat.h>

#include "tests/support.h"
#include "tests/ui/ui_fixture.h"

using quillane::testing::TempDir;
using quillane::testing::WriteFile;

class SessionTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TempDir> tmp_;

  QStringList Folders() const {
    return QDir(QString::fromStdString(tmp_->path())).entryList({"quillane-*"}, QDir::Dirs);
  }

  // Starts the program with its temporary folder in the test's, and waits
  // until it holds its private folder.
  std::unique_ptr<QProcess> Start() {
    auto program = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TMPDIR", QString::fromStdString(tmp_->path()));
    program->setProcessEnvironment(environment);
    program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QStringList before = Folders();
    program->start(QUILLANE_PROGRAM, {});
    if (!program->waitForStarted(5000)) return nullptr;
    // Its folder is there once it holds the lock in it.
    const bool started = QTest::qWaitFor([&] {
      for (const QString& folder : Folders())
        if (!before.contains(folder) &&
            QFileInfo::exists(QString::fromStdString(tmp_->path()) + "/" + folder + "/lock"))
          return true;
      return false;
    }, 10000);
    if (!started) {
      program->kill();
      program->waitForFinished(5000);
      return nullptr;
    }
    // The window shows once its event loop runs.
    QTest::qWait(300);
    return program;
  }

  static void End(QProcess& program, int signal) {
    ::kill(static_cast<pid_t>(program.processId()), signal);
    QVERIFY(program.waitForFinished(10000));
  }

 private slots:
  void init() { tmp_ = std::make_unique<TempDir>(); }
  void cleanup() { tmp_.reset(); }

  void signalEndsTheProgramAsExitDoes_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
  }

  void signalEndsTheProgramAsExitDoes() {
    QFETCH(int, signal);
    const std::unique_ptr<QProcess> program = Start();
    QVERIFY(program != nullptr);
    QCOMPARE(Folders().size(), 1);
    End(*program, signal);
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 128 + signal);
    QCOMPARE(Folders(), QStringList());
  }

  void folderOfAKilledProgramGoesAtTheNextStart() {
    const std::unique_ptr<QProcess> killed = Start();
    QVERIFY(killed != nullptr);
    const QStringList left = Folders();
    End(*killed, SIGKILL);
    QCOMPARE(Folders(), left);
    // Not ours: no lock file in it.
    const std::string other = tmp_->path() + "/quillane-Abc123";
    QCOMPARE(::mkdir(other.c_str(), 0700), 0);
    WriteFile(other + "/keep", "");

    const std::unique_ptr<QProcess> live = Start();
    QVERIFY(live != nullptr);
    QStringList now = Folders();
    QVERIFY2(!now.contains(left.front()), qPrintable(now.join(' ')));
    QVERIFY(now.contains("quillane-Abc123"));
    QCOMPARE(now.size(), 2);
    // A running program's folder stays when another starts.
    const std::unique_ptr<QProcess> second = Start();
    QVERIFY(second != nullptr);
    QCOMPARE(Folders().size(), 3);
    End(*second, SIGTERM);
    End(*live, SIGTERM);
    QCOMPARE(Folders(), QStringList({"quillane-Abc123"}));
  }
};

QUILLANE_WINDOW_TEST_MAIN(SessionTest)

#include "session_test.moc"
