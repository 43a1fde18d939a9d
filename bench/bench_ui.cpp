// The main window's views against Qt's own list drawing, measured in the same run:
// opening a 4999 + 4999-line scenario and painting both part windows, and scrolling a page,
// each against a plain QListView over a QStringListModel of the same one-line texts; and
// the memory of a 1,000,000-entry trace (engine list and view model together). Times are
// the window thread's processor time, ours and the floor taken in turns, each in its own
// active window, with what the previous one left to repaint done between the counts. Each
// count holds building, painting and destroying the views; repainting the window around
// them (the floor's host, the frame's tree and bars) is not in it, and is shown apart.
#include <unistd.h>

#include <QApplication>
#include <QListView>
#include <QMdiArea>
#include <QScrollBar>
#include <QStringListModel>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "execution/trace.h"
#include "scenario/command_text.h"
#include "scenario/scenario_file.h"
#include "ui/main_frame.h"
#include "ui/part_window.h"
#include "ui/results_view.h"
#include "ui/scenario_view.h"

using namespace orc;
using Clock = std::chrono::steady_clock;

namespace {

// The window thread's processor time: other programs on the machine do not add to it.
double ThreadMs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double Ms(const std::function<void()>& fn) {
  const double a = ThreadMs();
  fn();
  return ThreadMs() - a;
}

// The process's resident memory (Linux).
double ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

double Median(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// The first call (fonts, styles, caches) is left out.
double MedianMs(int runs, const std::function<void()>& fn) {
  fn();
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) t.push_back(Ms(fn));
  return Median(t);
}

// Ours and the baseline taken in turns, so that a change of the machine's load (other
// builds) weighs on both alike; the first call of each is left out.
std::pair<double, double> MedianPairMs(int runs, QWidget* ours_window, const std::function<void()>& ours,
                                       QWidget* base_window, const std::function<void()>& base) {
  // Each works in its own active window, as a user would see it.
  auto settle = [](QWidget* window) {
    window->activateWindow();
    QApplication::processEvents();
  };
  settle(ours_window);
  ours();
  settle(base_window);
  base();
  std::vector<double> a, b;
  for (int i = 0; i < runs; ++i) {
    settle(ours_window);
    a.push_back(Ms(ours));
    settle(base_window);
    b.push_back(Ms(base));
  }
  return {Median(a), Median(b)};
}

scenario::Scenario BigScenario() {
  using namespace scenario;
  Scenario sc;
  for (int i = 0; i < 4999; ++i) {
    CommandLine g = MakeLine(i % 2 == 0 ? G_SET_AND_START : G_STOP_ALL_CONNECTIONS, true);
    if (i % 2 == 0) {
      StartCnxParams p{};
      p.aConnections[i % 16] = 1;
      CopyText(p.szRemoteAddress, "192.168.1.20");
      p.nPort = 5000 + i % 100;
      CopyUnterminated(p.szProtocol, "UDP");
      p.nPacketSize = 1000;
      p.nInterPacketDelay = 10;
      p.wDscp = -1;
      g.Set(p);
    }
    g.nIndent = i % 3;
    std::snprintf(g.szComment, sizeof g.szComment, "line %d", i);
    sc.generator.AppendLoaded(g);
    CommandLine a = MakeLine(i % 2 == 0 ? A_START_RECEIVER : A_COMMENT, false);
    std::snprintf(a.szComment, sizeof a.szComment, "receiver step %d", i);
    sc.answering.AppendLoaded(a);
  }
  sc.generator.FinishLoading();
  sc.answering.FinishLoading();
  return sc;
}

// The one-line texts of both parts, as the floor's models show them.
void LineTexts(const scenario::Scenario& big, QStringList texts[2]) {
  for (size_t i = 0; i < big.generator.Size(); ++i) {
    texts[0] << QString::fromStdString(scenario::LineText(big.generator.At(i), scenario::TimeReference::Local));
  }
  for (size_t i = 0; i < big.answering.Size(); ++i) {
    texts[1] << QString::fromStdString(scenario::LineText(big.answering.At(i), scenario::TimeReference::Local));
  }
}

// Opening the file and painting both parts, ours against the floor (milliseconds).
struct OpenFigures {
  double ours = 0, plain = 0, frame = 0, read_file = 0;
};

// Ours: open the file, show both part windows and paint them; Qt's floor: two plain list
// views over string models of the same texts.
OpenFigures MeasureOpen(ui::MainFrame& frame, QWidget& host, const std::string& path, const QStringList texts[2],
                        int runs, QSize part_size) {
  const auto open_and_paint = [&] {
        frame.Documents().OpenPath(path);
        for (bool gen : {true, false}) {
          ui::PartWindow* w = frame.WindowOf(&frame.Set().At(0), gen);
          w->resize(part_size);
          w->grab();
        }
        frame.Set().CloseScenario(&frame.Set().At(0));
        // The closed windows are destroyed here, as the floor's views are in its count;
        // repainting the rest of the frame is left to the settling, as the floor's host is.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      };
  OpenFigures f;
  std::tie(f.ours, f.plain) = MedianPairMs(
      runs, &frame, open_and_paint,
      &host, [&] {
        for (int k = 0; k < 2; ++k) {
          auto* model = new QStringListModel(texts[k]);
          QListView view(&host);
          view.setUniformItemSizes(true);
          view.setModel(model);
          view.resize(part_size);
          view.show();
          view.grab();
          delete model;
        }
      });
  // For the record: the same with the frame's other bars (tree, toolbar, titles) repainted
  // after the open and the close, which the floor has no counterpart for.
  frame.activateWindow();
  QApplication::processEvents();
  f.frame = MedianMs(runs, [&] {
    open_and_paint();
    QApplication::processEvents();
  });
  // Of which reading the 10 MB file into a scenario (the floor has no file to read).
  f.read_file = MedianMs(runs, [&] {
    scenario::Scenario probe;
    scenario::LoadScenarioFile(path, probe, nullptr);
  });
  return f;
}

// Scrolling a page in both; the scenario is left open.
std::pair<double, double> MeasureScroll(ui::MainFrame& frame, QWidget& host, const std::string& path,
                                        const QStringList& texts, QSize part_size) {
  frame.Documents().OpenPath(path);
  ui::PartWindow* gen = frame.WindowOf(&frame.Set().At(0), true);
  gen->resize(part_size);
  gen->grab();
  QListView* ours = gen->Lines();
  QStringListModel plain_model(texts);
  QListView plain(&host);
  plain.setUniformItemSizes(true);
  plain.setModel(&plain_model);
  plain.resize(ours->size());
  plain.show();
  plain.grab();
  auto scroll = [](QListView* view) {
    return [view] {
      QScrollBar* bar = view->verticalScrollBar();
      bar->setValue(bar->value() + bar->pageStep() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
      view->viewport()->grab();
    };
  };
  return MedianPairMs(41, &frame, scroll(ours), &host, scroll(&plain));
}

struct TraceFigures {
  double sync_ms = 0, bytes_per_entry = 0, resident_per_entry = 0;
};

// A 1,000,000-entry trace: the engine's list holds it, the view model holds nothing per row.
// The resident memory it adds is measured too: the list view's own layout keeps a few
// integers per row.
TraceFigures MeasureTrace() {
  const double resident_before = ResidentBytes();
  execution::TraceList trace;
  execution::TraceLine entry{};
  entry.time = {2026, 12, 2, 15, 8, 0, 0, 0};
  for (int i = 0; i < 1000000; ++i) {
    std::snprintf(entry.text, sizeof entry.text, "SET AND START CONNECTION(S) : Command successful %d", i);
    trace.Append(entry);
  }
  ui::ResultsView results(true);
  results.resize(700, 300);
  results.Model()->SetSource(&trace);
  const auto a = Clock::now();
  results.Sync();
  results.grab();
  TraceFigures f;
  f.sync_ms = std::chrono::duration<double, std::milli>(Clock::now() - a).count();
  f.bytes_per_entry = static_cast<double>(trace.MemoryBytes() + sizeof(ui::ResultsModel)) / 1e6;
  f.resident_per_entry = (ResidentBytes() - resident_before) / 1e6;
  return f;
}

void Print(const OpenFigures& open, double scroll_ours, double scroll_plain, const TraceFigures& trace) {
  const double open_ours = open.ours, open_plain = open.plain, read_file = open.read_file;
  const double open_frame = open.frame;
  const double sync_ms = trace.sync_ms, bytes_per_entry = trace.bytes_per_entry;
  const double resident_per_entry = trace.resident_per_entry;
  std::printf("open 4999+4999 lines and paint both parts: %.2f ms, plain QListView/QStringListModel %.2f ms, ratio %.2f (limit 1.5)\n",
              open_ours, open_plain, open_ours / open_plain);
  std::printf("  of which reading the file %.2f ms; without it ratio %.2f\n", read_file,
              (open_ours - read_file) / open_plain);
  std::printf("  with the rest of the frame repainted too: %.2f ms, ratio %.2f\n", open_frame,
              open_frame / open_plain);
  std::printf("scroll a page: %.3f ms, plain %.3f ms, ratio %.2f (limit 1.5)\n", scroll_ours, scroll_plain,
              scroll_ours / scroll_plain);
  std::printf("trace of 1,000,000 entries: %.1f bytes per entry in the engine's list and the view model, %.1f "
              "resident with the shown view (limit 300); shown in one batch in %.1f ms\n",
              bytes_per_entry, resident_per_entry, sync_ms);
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bench_ui_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ::setenv("ORCHELON_REGISTRY_ROOT", (dir / "reg").c_str(), 1);
  QApplication app(argc, argv);

  const scenario::Scenario big = BigScenario();
  const std::string path = (dir / "big.scn").string();
  if (scenario::SaveScenarioFile(path, big).status != scenario::FileStatus::Ok) return 1;
  QStringList texts[2];
  LineTexts(big, texts);

  ui::MainFrame frame(false);
  frame.show();
  QApplication::processEvents();
  const QSize part_size(700, 500);

  // The floor's views stand in a window of their own.
  QWidget host;
  host.resize(1400, 600);
  host.show();
  const int runs = std::getenv("BENCH_UI_RUNS") != nullptr ? std::max(1, std::atoi(std::getenv("BENCH_UI_RUNS"))) : 21;
  const OpenFigures open = MeasureOpen(frame, host, path, texts, runs, part_size);
  const auto [scroll_ours, scroll_plain] = MeasureScroll(frame, host, path, texts[0], part_size);
  const TraceFigures trace = MeasureTrace();
  Print(open, scroll_ours, scroll_plain, trace);
  frame.Set().CloseScenario(&frame.Set().At(0));
  std::filesystem::remove_all(dir);
  return 0;
}
