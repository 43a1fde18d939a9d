// orchelon-screenshots: the tool's main window in the states the README shows, written as
// PNG files. Meant to run under a real X server (Xvfb): the window is the program's own
// main frame, driven through its commands, with a private registry.
//
//   orchelon-screenshots OUTPUT_FOLDER SCENARIO [SCENARIO...]
#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "execution/dispatch.h"
#include "execution/trace.h"
#include "scenario/scenario_file.h"
#include "ui/main_frame.h"
#include "ui/part_window.h"
#include "ui/results_view.h"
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

// One entry of a part's trace as a run leaves it: `line` -1 for a notice; `iteration` the
// innermost Repeat's (0: none).
struct Entry {
  int seconds;  // after the start
  int ms;
  int line;
  const char* code;
  const char* text;
  int iteration;
};

// The part's trace of a run of the campaign that failed in the second pass of its loop,
// composed as the engine composes it, at fixed times from 12/31/2026 21:00:00 UTC.
void FillTrace(ui::PartWindow* window, const scenario::ScenarioPart& part, std::initializer_list<Entry> entries) {
  for (const Entry& e : entries) {
    link::CommandResult result{};
    std::snprintf(result.szCode, sizeof result.szCode, "%s", e.code);
    std::snprintf(result.szText, sizeof result.szText, "%s", e.text);
    execution::RepeatStack stack;
    if (e.iteration > 0) stack.push_back({1, e.iteration, 12});
    const scenario::CommandLine* line = e.line >= 0 ? &part.At(static_cast<size_t>(e.line)) : nullptr;
    const std::string text = execution::ComposeTraceText(result, line, stack, true, true);
    execution::SystemTime utc;
    utc.wYear = 2026;
    utc.wMonth = 12;
    utc.wDayOfWeek = 4;
    utc.wDay = 31;
    utc.wHour = 21;
    utc.wMinute = static_cast<uint16_t>(e.seconds / 60);
    utc.wSecond = static_cast<uint16_t>(e.seconds % 60);
    utc.wMilliseconds = static_cast<uint16_t>(e.ms);
    window->OwnTrace().Append(execution::MakeTraceLine(utc, result, text));
  }
  window->Results()->Sync();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: orchelon-screenshots OUTPUT_FOLDER SCENARIO [SCENARIO...]\n");
    return 2;
  }
  // Local time an hour ahead of UTC, so that the two time references show apart.
  ::setenv("TZ", "Europe/Paris", 1);
  ::tzset();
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

  // The campaign in exec mode after a run that failed in the second pass of its loop, its
  // trace shown in UTC and then in local time.
  if (frame.Set().Count() >= 2) {
    scenario::OpenScenario& traced = frame.Set().At(1);
    frame.Set().Activate(&traced);
    ui::PartWindow* generator = frame.WindowOf(&traced, true);
    frame.Mdi()->setActiveSubWindow(generator);
    FillTrace(generator, traced.data.generator,
              {{0, 12, -1, "0", execution::kTextStarting, 0},
               {0, 15, 0, "0", "Command successful", 0},
               {0, 21, 1, "0", "Command successful", 0},
               {0, 187, 2, "0", "Command successful", 1},
               {300, 190, 3, "0", "Command successful", 1},
               {300, 402, 4, "1", "Connections still closing", 1},
               {300, 405, 5, "0", "Command successful", 2},
               {300, 611, 2, "2", "Connection 3: no answer from 192.168.10.20 port 5201", 2}});
    FillTrace(frame.WindowOf(&traced, false), traced.data.answering,
              {{0, 9, -1, "0", execution::kTextStarting, 0},
               {0, 143, 0, "0", "Command successful", 0},
               {0, 168, 1, "0", "Command successful", 0}});
    frame.EnterExecMode();
    // Stacked on the whole screen, so that the trace rows are seen to their end.
    frame.setGeometry(frame.screen()->availableGeometry());
    frame.TileHorizontal();
    // Where the run left the parts: the generator broke on its failed line.
    generator->Lines()->SetMarker(2, false);
    frame.RefreshTitle(generator, execution::TAG_BREAK);
    frame.WindowOf(&traced, false)->Lines()->SetMarker(1, true);
    frame.SetLocalTime(false);
    ok = Save(frame, folder, "results-utc.png") && ok;
    frame.SetLocalTime(true);
    ok = Save(frame, folder, "results-local.png") && ok;
  }
  return ok ? 0 : 1;
}
