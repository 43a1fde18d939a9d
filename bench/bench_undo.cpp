// Undo and redo of a 2000-line paste against the paste itself, measured in the same run:
// first in the line editing model alone (the lines and the history), then in the real main
// window from the menu commands (the command, the rows it tells the view and the repaint
// that follows). Prints medians and ratios; the paste is the yardstick.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "editor/edit_history.h"
#include "editor/part_editing.h"
#include "scenario/scenario_file.h"
#include "ui/main_frame.h"
#include "ui/part_window.h"
#include "ui/scenario_view.h"

using namespace orc;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPartLines = 2999;
constexpr int kPasteLines = 2000;

double MsSince(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }

double Median(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

scenario::CommandLine NumberedLine(int i) {
  using namespace scenario;
  static constexpr int kCodes[] = {G_SET_AND_START, G_STOP_ALL_CONNECTIONS, G_WAIT, G_REPEAT, G_COMMENT};
  CommandLine line = MakeLine(kCodes[i % 5], true);
  line.nIndent = i % 4;
  std::snprintf(line.szComment, sizeof line.szComment, "step %d of the long run", i);
  return line;
}

scenario::Scenario LongScenario() {
  scenario::Scenario sc;
  for (int i = 0; i < kPartLines; ++i) sc.generator.AppendLoaded(NumberedLine(i));
  sc.generator.FinishLoading();
  return sc;
}

std::vector<scenario::CommandLine> PasteLines() {
  std::vector<scenario::CommandLine> lines;
  for (int i = 0; i < kPasteLines; ++i) lines.push_back(NumberedLine(10000 + i));
  return lines;
}

struct Figures {
  std::vector<double> paste, undo, redo;
  void Print(const char* where) {
    const double p = Median(paste);
    std::printf("%s: paste %.3f ms, undo %.3f ms (%.2fx the paste), redo %.3f ms (%.2fx the paste)\n", where, p,
                Median(undo), Median(undo) / p, Median(redo), Median(redo) / p);
  }
};

// The model alone: the paste through the line editing model with its history kept, then
// the history's undo and redo, each followed by the modified flag's answer as the window
// asks it.
bool MeasureModel(int runs, Figures& f) {
  scenario::Scenario sc = LongScenario();
  editor::CopyBuffers buffers;
  buffers.Replace(true, PasteLines());
  editor::EditHistory history;
  history.MarkSaved(sc);
  for (int i = 0; i < runs; ++i) {
    editor::PartEditor ed(sc, true, buffers);
    ed.KeepHistory(&history);
    auto a = Clock::now();
    ed.Execute(editor::ID_EDIT_PASTE_BEFORE, editor::EditContext{}, {1000}, nullptr);
    history.Settle(sc, true);
    f.paste.push_back(MsSince(a));
    a = Clock::now();
    const bool undone = history.Undo(sc).bDone;
    history.Settle(sc, true);
    f.undo.push_back(MsSince(a));
    a = Clock::now();
    const bool redone = history.Redo(sc).bDone;
    history.Settle(sc, true);
    f.redo.push_back(MsSince(a));
    // Back to the part's own lines for the next run.
    if (!undone || !redone || !history.Undo(sc).bDone || sc.generator.LineCount() != kPartLines) return false;
  }
  return true;
}

// The real window: each command from its menu action, then the window's own events and a
// repaint of the part window.
bool MeasureWindow(ui::MainFrame& frame, ui::PartWindow* window, int runs, Figures& f) {
  ui::ScenarioView* view = window->Lines();
  auto command = [&](int id, std::vector<double>& into) {
    frame.UpdateCommands();
    if (!frame.Action(id)->isEnabled()) return false;
    const auto a = Clock::now();
    frame.Action(id)->trigger();
    QApplication::processEvents();
    window->grab();
    into.push_back(MsSince(a));
    return true;
  };
  std::vector<double> ignored;
  for (int i = 0; i < runs; ++i) {
    view->SelectRows({1000});
    QApplication::processEvents();
    if (!command(ui::ID_EDIT_PASTE_BEFORE, f.paste) || !command(ui::ID_EDIT_UNDO, f.undo) ||
        !command(ui::ID_EDIT_REDO, f.redo) || !command(ui::ID_EDIT_UNDO, ignored)) {
      std::fprintf(stderr, "a command was not available in run %d\n", i);
      return false;
    }
  }
  return window->Part().LineCount() == kPartLines;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("bench_undo_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ::setenv("ORCHELON_REGISTRY_ROOT", (dir / "reg").c_str(), 1);
  QApplication app(argc, argv);
  const int runs = std::getenv("BENCH_EDIT_RUNS") != nullptr ? std::max(1, std::atoi(std::getenv("BENCH_EDIT_RUNS"))) : 7;
  int status = 0;

  Figures model;
  if (MeasureModel(runs, model)) {
    model.Print("model, 2000 lines into 2999");
  } else {
    std::fprintf(stderr, "the model's undo did not give the part back\n");
    status = 1;
  }

  const std::string path = (dir / "long.scn").string();
  if (scenario::SaveScenarioFile(path, LongScenario()).status != scenario::FileStatus::Ok) return 1;
  {
    ui::MainFrame frame(false);
    frame.show();
    QApplication::processEvents();
    if (!frame.Documents().OpenPath(path)) return 1;
    ui::PartWindow* window = frame.WindowOf(&frame.Set().At(0), true);
    window->resize(700, 500);
    window->Lines()->setFocus();
    editor::SharedCopyBuffers().Replace(true, PasteLines());
    QApplication::processEvents();
    Figures shown;
    if (MeasureWindow(frame, window, runs, shown)) {
      shown.Print("window, 2000 lines into 2999");
    } else {
      std::fprintf(stderr, "the window's undo did not give the part back\n");
      status = 1;
    }
    // Unmodified again: nothing asks at the end.
    if (frame.Set().At(0).Modified()) {
      std::fprintf(stderr, "the scenario is still marked modified after undoing every paste\n");
      status = 1;
    }
    frame.Set().At(0).data.bGeneratorModified = false;
  }
  std::filesystem::remove_all(dir);
  return status;
}
