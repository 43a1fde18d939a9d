// orchelon-screenshots: the tool's main window in the states the README shows, written as
// PNG files. Meant to run under a real X server (Xvfb): the window is the program's own
// main frame, driven through its commands, with a private registry.
//
//   orchelon-screenshots OUTPUT_FOLDER SCENARIO [SCENARIO...]
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>

#include "scenario/scenario_file.h"
#include "ui/main_frame.h"
#include "ui/part_window.h"
#include "ui/scenario_view.h"

using namespace orc;

namespace {

bool Save(QWidget& window, const QString& folder, const char* name) {
  QApplication::processEvents();
  QTest::qWait(200);
  const QString path = QDir(folder).filePath(name);
  if (!window.grab().save(path)) {
    std::fprintf(stderr, "orchelon-screenshots: cannot write %s\n", path.toLocal8Bit().constData());
    return false;
  }
  std::printf("wrote %s\n", path.toLocal8Bit().constData());
  return true;
}

// A second scenario beside the example: a throughput campaign started at a fixed date.
std::string WriteCampaign(const QString& folder) {
  using namespace orc::scenario;
  Scenario sc;
  auto add = [](ScenarioPart& part, CommandLine line, int indent, const char* comment) {
    line.nIndent = indent;
    if (comment != nullptr) CopyText(line.szComment, comment);
    part.Insert(part.LineCount(), line, nullptr);
  };
  {
    CommandLine l = MakeLine(G_WAIT, true);
    WaitParams p{};
    p.nWaitKind = WAIT_DATE_TIME;
    p.nMonth = 12;
    p.nDay = 31;
    p.nYear = 2026;
    p.nHour = 22;
    l.Set(p);
    add(sc.generator, l, 0, "start in the evening");
  }
  {
    CommandLine l = MakeLine(G_REPEAT, true);
    RepeatParams p{};
    p.nCount = 12;
    l.Set(p);
    add(sc.generator, l, 0, nullptr);
  }
  {
    CommandLine l = MakeLine(G_SET_AND_START, true);
    StartCnxParams p{};
    p.aConnections[2] = 1;
    CopyText(p.szRemoteAddress, "192.168.10.20");
    p.nPort = 5201;
    CopyUnterminated(p.szProtocol, "TCP");
    p.nThroughput = 8000;
    p.nPacketSize = 1400;
    p.nInterPacketDelay = -1;
    p.bSizeFixed = 1;
    p.wDscp = -1;
    p.nDuration = 300;
    l.Set(p);
    add(sc.generator, l, 1, "five minutes at 8 Mb/s");
  }
  {
    CommandLine l = MakeLine(G_WAIT, true);
    WaitParams p{};
    p.nWaitKind = WAIT_DURATION;
    p.nMinute = 5;
    l.Set(p);
    add(sc.generator, l, 1, nullptr);
  }
  add(sc.generator, MakeLine(G_STOP_ALL_CONNECTIONS, true), 1, nullptr);
  add(sc.generator, MakeLine(G_END_REPEAT, true), 0, nullptr);
  {
    CommandLine l = MakeLine(A_SET_CONNECTIONS, false);
    SetCnxParams p{};
    p.aConnections[2] = 1;
    p.nPort = 5201;
    CopyUnterminated(p.szProtocol, "TCP");
    p.nInterPacketDelay = -1;
    p.nReceiveMode = RECEIVE_MODE_ABSORBER;
    l.Set(p);
    add(sc.answering, l, 0, "absorb everything");
  }
  add(sc.answering, MakeLine(A_START_RECEIVER, false), 0, nullptr);
  const std::string path = QDir(folder).filePath("campaign.scn").toStdString();
  if (SaveScenarioFile(path, sc).status != FileStatus::Ok) return std::string();
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: orchelon-screenshots OUTPUT_FOLDER SCENARIO [SCENARIO...]\n");
    return 2;
  }
  QTemporaryDir registry;
  ::setenv("ORCHELON_REGISTRY_ROOT", registry.path().toLocal8Bit().constData(), 1);
  QApplication app(argc, argv);
  QApplication::setApplicationVersion(ORC_VERSION);
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);

  ui::MainFrame frame(false);
  frame.show();
  frame.activateWindow();
  if (!QTest::qWaitForWindowExposed(&frame)) return 1;
  bool ok = Save(frame, folder, "empty-frame.png");

  for (int i = 2; i < argc; ++i) frame.OpenPath(argv[i]);
  QTemporaryDir scratch;
  const std::string campaign = WriteCampaign(scratch.path());
  if (!campaign.empty()) frame.OpenPath(campaign);
  if (frame.Set().Count() == 0) return 1;
  // Both scenarios' Generator windows side by side, their Answering windows behind.
  if (frame.Set().Count() >= 2) {
    const QSize area = frame.Mdi()->viewport()->size();
    for (size_t s = 0; s < 2; ++s) {
      ui::PartWindow* gen = frame.WindowOf(&frame.Set().At(s), true);
      ui::PartWindow* ans = frame.WindowOf(&frame.Set().At(s), false);
      const int x = static_cast<int>(s) * area.width() / 2;
      ans->setGeometry(x + 40, area.height() / 2, area.width() / 2 - 40, area.height() / 2);
      gen->setGeometry(x, 0, area.width() / 2, area.height() * 2 / 3);
      gen->raise();
    }
  }
  ok = Save(frame, folder, "edit-mode.png") && ok;

  frame.Set().Activate(&frame.Set().At(0));
  frame.EnterExecMode();
  ok = Save(frame, folder, "exec-mode.png") && ok;
  frame.EnterEditMode();

  // The first scenario's Generator part after the Wait and Stop of its loop were cut and
  // pasted before the line that started the connections.
  ui::PartWindow* gen = frame.WindowOf(&frame.Set().At(0), true);
  frame.Mdi()->setActiveSubWindow(gen);
  gen->raise();
  gen->Lines()->setFocus();
  gen->Lines()->SelectRows({3, 4});
  frame.EditCommand(ui::ID_EDIT_CUT);
  gen->Lines()->SelectRows({2});
  frame.EditCommand(ui::ID_EDIT_PASTE_BEFORE);
  ok = Save(frame, folder, "cut-and-paste.png") && ok;
  return ok ? 0 : 1;
}
