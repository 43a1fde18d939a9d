// Line editing in the real main window against Qt's own list drawing, measured in the same
// run: cut, paste and delete of 2000 lines in a 4999-line part (the command, the rows it
// tells the view and the repaint that follows) and opening the Insert/Modify dialog, each
// against painting a plain QListView over a QStringListModel of the same 4999 one-line
// texts. Each operation also prints the longest time the window thread spent in one event
// without getting back to its loop (the freeze a user would see).
#include <QApplication>
#include <QDialog>
#include <QListView>
#include <QStringListModel>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "editor/part_editing.h"
#include "scenario/command_text.h"
#include "scenario/scenario_file.h"
#include "ui/main_frame.h"
#include "ui/part_window.h"
#include "ui/scenario_view.h"

using namespace orc;
using Clock = std::chrono::steady_clock;

namespace {

double MsSince(Clock::time_point a) { return std::chrono::duration<double, std::milli>(Clock::now() - a).count(); }

// Times every event the window thread handles from its loop (nested sends count with the
// event that caused them): the longest is the longest freeze.
class TimingApp : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_++ > 0) {
      const bool handled = QApplication::notify(receiver, event);
      --depth_;
      return handled;
    }
    const auto a = Clock::now();
    const bool handled = QApplication::notify(receiver, event);
    --depth_;
    longest_ = std::max(longest_, MsSince(a));
    return handled;
  }
  // The longest event since the last call.
  double TakeLongest() { return std::exchange(longest_, 0.0); }

 private:
  int depth_ = 0;
  double longest_ = 0;
};

// A generator part of 4999 lines of several kinds, indents and comments.
scenario::Scenario FullScenario() {
  using namespace scenario;
  static constexpr int kCodes[] = {G_SET_AND_START, G_STOP_ALL_CONNECTIONS, G_WAIT, G_REPEAT, G_COMMENT};
  Scenario sc;
  for (int i = 0; i < 4999; ++i) {
    CommandLine line = MakeLine(kCodes[i % 5], true);
    line.nIndent = i % 4;
    std::snprintf(line.szComment, sizeof line.szComment, "step %d of the long run", i);
    sc.generator.AppendLoaded(line);
  }
  sc.generator.FinishLoading();
  return sc;
}

struct Result {
  std::vector<double> ms;
  double stall = 0;
  void Add(double t, double longest) {
    ms.push_back(t);
    stall = std::max(stall, longest);
  }
  double Median() {
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
  }
};

// Qt's floor: painting a plain list of the same texts, the same size. The list stays up
// (in the caller) while the edits are measured, as it always has.
double PlainPaintMs(QListView& plain, QStringListModel& plain_model, QSize size, int runs) {
  plain.setUniformItemSizes(true);
  plain.setModel(&plain_model);
  plain.resize(size);
  plain.show();
  plain.scrollTo(plain_model.index(2500), QAbstractItemView::PositionAtCenter);
  Result paint;
  plain.grab();
  for (int i = 0; i < 3 * runs; ++i) {
    const auto a = Clock::now();
    plain.grab();
    paint.Add(MsSince(a), 0);
  }
  return paint.Median();
}

struct EditFigures {
  Result cut, paste, del;
};

// Cut, paste and delete a block of 2000 lines in the middle of the part, `runs` times each;
// false when the part does not come back to 4999 lines.
bool MeasureEdits(TimingApp& app, ui::MainFrame& frame, ui::PartWindow* window, ui::ScenarioView* view, int runs,
                  EditFigures& f) {
  // One edit: the command as the menu gives it, then the window's own events and a repaint.
  auto edit = [&](int id, const editor::Selection& rows, Result& into) {
    view->SelectRows(rows);
    QApplication::processEvents();
    app.TakeLongest();
    const auto a = Clock::now();
    frame.Action(id)->trigger();
    const double command = MsSince(a);
    QApplication::processEvents();
    window->grab();
    into.Add(MsSince(a), std::max(command, app.TakeLongest()));
  };
  editor::Selection block;
  for (int row = 1000; row < 3000; ++row) block.push_back(row);
  const editor::Selection at{1000};

  for (int i = 0; i < runs; ++i) {
    edit(ui::ID_EDIT_CUT, block, f.cut);
    edit(ui::ID_EDIT_PASTE_BEFORE, at, f.paste);
    edit(ui::ID_EDIT_DELETE, block, f.del);
    // Back to 4999 lines from the buffer the cut filled.
    edit(ui::ID_EDIT_PASTE_BEFORE, at, f.paste);
  }
  if (window->Part().LineCount() != 4999) {
    std::fprintf(stderr, "the part holds %zu lines after the edits\n", window->Part().LineCount());
    return false;
  }
  return true;
}

// Opening the dialog on a full part (Modify: Insert is refused at 4999 lines): from the command until its loop runs with the dialog painted.
Result MeasureOpenDialog(TimingApp& app, ui::MainFrame& frame, ui::ScenarioView* view, int runs) {
  Result open;
  for (int i = 0; i < runs; ++i) {
    view->SelectRows({2500});
    QApplication::processEvents();
    const auto a = Clock::now();
    double shown = 0;
    // Polled: the dialog's own loop runs it once the dialog is up.
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      poll.stop();
      QApplication::processEvents();
      dialog->grab();
      shown = MsSince(a);
      dialog->reject();
    });
    poll.start();
    frame.Action(ui::ID_EDIT_MODIFY)->trigger();
    app.TakeLongest();
    open.Add(shown, shown);
  }
  return open;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("bench_edit_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ::setenv("ORCHELON_REGISTRY_ROOT", (dir / "reg").c_str(), 1);
  TimingApp app(argc, argv);
  const int runs = std::getenv("BENCH_EDIT_RUNS") != nullptr ? std::max(1, std::atoi(std::getenv("BENCH_EDIT_RUNS"))) : 7;

  const scenario::Scenario full = FullScenario();
  const std::string path = (dir / "full.scn").string();
  if (scenario::SaveScenarioFile(path, full).status != scenario::FileStatus::Ok) return 1;
  QStringList texts;
  for (size_t i = 0; i < full.generator.Size(); ++i) {
    texts << QString::fromStdString(scenario::LineText(full.generator.At(i), scenario::TimeReference::Local));
  }

  ui::MainFrame frame(false);
  frame.show();
  QApplication::processEvents();
  if (!frame.Documents().OpenPath(path)) return 1;
  ui::PartWindow* window = frame.WindowOf(&frame.Set().At(0), true);
  window->resize(700, 500);
  ui::ScenarioView* view = window->Lines();
  view->setFocus();
  QApplication::processEvents();
  // Halfway down, as a user editing the middle of a long part sees it.
  view->scrollTo(view->model()->index(2500, 0), QAbstractItemView::PositionAtCenter);
  window->grab();

  QStringListModel plain_model(texts);
  QListView plain;
  const double baseline = PlainPaintMs(plain, plain_model, view->size(), runs);
  EditFigures edits;
  if (!MeasureEdits(app, frame, window, view, runs, edits)) return 1;
  Result open = MeasureOpenDialog(app, frame, view, runs);

  std::printf("paint 4999 lines, plain QListView/QStringListModel: %.3f ms (baseline)\n", baseline);
  const std::pair<const char*, Result*> rows[] = {{"cut 2000 of 4999 lines", &edits.cut},
                                                  {"paste 2000 lines into 2999", &edits.paste},
                                                  {"delete 2000 of 4999 lines", &edits.del},
                                                  {"open the Modify dialog on Set and Start", &open}};
  for (const auto& [name, r] : rows) {
    const double median = r->Median();
    std::printf("%s: %.2f ms, ratio %.2f; longest window stall %.2f ms (limit 100)\n", name, median,
                median / baseline, r->stall);
  }
  // The edited scenario goes with the window, unasked.
  std::filesystem::remove_all(dir);
  return 0;
}
