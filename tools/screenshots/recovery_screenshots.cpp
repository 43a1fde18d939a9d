// recovery_screenshots: the question a start asks when an earlier session ended without
// saving its changes, and the window once they are restored, written as PNG files. Meant to
// run under a real X server (Xvfb, no window manager: the box's title is in the README).
//
//   recovery_screenshots OUTPUT_FOLDER
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "editor/recovery.h"
#include "scenario/scenario.h"
#include "ui/document_controller.h"
#include "ui/main_frame.h"

using namespace orc;

namespace {

// Takes a finished pixmap because the two callers get theirs differently: one from the screen, the
// other from the frame itself.
bool SavePicture(const QPixmap& picture, const QString& folder, const char* name) {
  const QString path = QDir(folder).filePath(name);
  if (!picture.save(path)) {
    std::fprintf(stderr, "recovery_screenshots: cannot write %s\n", path.toLocal8Bit().constData());
    return false;
  }
  std::printf("wrote %s\n", path.toLocal8Bit().constData());
  return true;
}

// What a crashed session left: a scenario with a few lines of a test engineer's day.
void LeaveRecoveryFile() {
  using namespace orc::scenario;
  Scenario sc;
  // Only a name: nothing is written at this path. The scenario exists solely as the recovery bytes
  // below.
  sc.name = "/home/tester/scenarios/night-check.scn";
  sc.bHasFile = true;
  sc.bGeneratorModified = true;
  // The line arrives by value, so the comment goes into a copy; inserting at LineCount() puts it
  // after the last line.
  auto add = [&sc](CommandLine line, const char* comment) {
    CopyText(line.szComment, comment);
    sc.generator.Insert(sc.generator.LineCount(), line, nullptr);
  };
  CommandLine wait = MakeLine(G_WAIT, true);
  WaitParams w{};
  w.nWaitKind = WAIT_DURATION;
  w.nSecond = 30;
  wait.Set(w);
  add(wait, "let the links settle");
  add(MakeLine(G_STOP_ALL_CONNECTIONS, true), "clean start");
  add(MakeLine(G_COMMENT, true), "added just before the crash");
  const std::string folder = editor::RecoveryFolder();
  if (editor::PrepareRecoveryFolder(folder) != 0) return;
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // before the frame looks for them. The time passed is 95 seconds ago, that is 1 min 35 s.
  std::ofstream(folder + "/1-1-1.recovery", std::ios::binary) << editor::RecoveryBytes(sc, std::time(nullptr) - 95);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: recovery_screenshots OUTPUT_FOLDER\n");
    return 2;
  }
  // Declared ahead of the application and the frame, so both folders outlive them and are removed
  // with their contents on every return after this point.
  QTemporaryDir scratch;
  QTemporaryDir runtime;
  ::setenv("ORCHELON_REGISTRY_ROOT", QDir(scratch.path()).filePath("reg").toLocal8Bit().constData(), 1);
  ::setenv("ORCHELON_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
  ::setenv("ORCHELON_EVENT_LOG", QDir(runtime.path()).filePath("event-log").toLocal8Bit().constData(), 1);
  ::setenv("XDG_CACHE_HOME", QDir(scratch.path()).filePath("cache").toLocal8Bit().constData(), 1);
  QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);
  // Has to come before KeepRecovery below, which is given the same folder.
  LeaveRecoveryFile();

  ui::MainFrame frame(false);
  frame.move(0, 0);
  frame.resize(1280, 800);
  frame.show();
  frame.activateWindow();
  if (!QTest::qWaitForWindowExposed(&frame)) return 1;
  bool asked = false;
  bool ok = true;
  // The question is modal and keeps KeepRecovery from returning, so a timer running inside the
  // box's own event loop must photograph and answer it. It looks every 50 ms until the box is
  // visible.
  QTimer poll;
  poll.setInterval(50);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    // Stopped before the wait: qWait runs the event loop, and a further tick would enter this
    // handler again for the same box.
    poll.stop();
    asked = true;
    QTest::qWait(300);
    // The whole screen is taken because the box is a window of its own, which frame.grab() would
    // leave out.
    ok = SavePicture(QGuiApplication::primaryScreen()->grabWindow(0), folder, "restore-question.png") && ok;
    box->button(QMessageBox::Yes)->click();
  });
  poll.start();
  frame.Documents().KeepRecovery(editor::RecoveryFolder());
  QTest::qWait(300);
  // Without a question there is no restored state to show, so the picture is skipped and the
  // program ends with 1. A failed first picture doesn't prevent this one, but still counts.
  ok = asked && SavePicture(frame.grab(), folder, "restored.png") && ok;
  return ok ? 0 : 1;
}
