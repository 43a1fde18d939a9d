// Shows each options dialog on sample data and saves it as a PNG in the folder given on the
// command line: orc_options_screenshots OUTDIR (under a display, e.g. xvfb-run).
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <cstdio>

#include "diag/time_reference.h"
#include "editor/clock.h"
#include "scenario/command_line.h"
#include "ui/dialogs/message_box_sink.h"
#include "ui/options/shift_date_time_dialog.h"
#include "ui/options/time_reference_dialog.h"
#include "ui/options/trace_options_dialog.h"

using namespace orc;

namespace {

// The picture comes from grab(), which has the widget paint itself instead of reading the screen,
// so a window lying over it doesn't show. The twenty event rounds and the 200 ms wait let the show
// and its layout settle first. The widget is hidden again before the next dialog comes up.
bool Save(QWidget& w, const QString& path) {
  w.show();
  w.activateWindow();
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  QTest::qWait(200);
  const bool ok = w.grab().save(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.toUtf8().constData());
  w.hide();
  return ok;
}

// WaitParams is cleared first, so whatever isn't set here stays zero. The fields are assigned by
// name because the parameters and the DateTime needn't share an order.
scenario::CommandLine DateTimeWait(const editor::DateTime& t) {
  scenario::CommandLine line = scenario::MakeLine(scenario::G_WAIT, true);
  scenario::WaitParams w{};
  w.nWaitKind = scenario::WAIT_DATE_TIME;
  w.nMonth = t.month;
  w.nYear = t.year;
  w.nDay = t.day;
  w.nHour = t.hour;
  w.nMinute = t.minute;
  w.nSecond = t.second;
  line.Set(w);
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  // Built before the argument count is checked: Qt takes the options it knows, such as -platform,
  // out of argc and argv, so the test sees only what is left.
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  // The result isn't tested here; without the folder every save below fails and the exit code
  // becomes 1.
  QDir().mkpath(out.path());
  ui::MessageBoxSink sink(nullptr);
  bool ok = true;

  scenario::Scenario scn;
  scn.trace.bAutoSave = true;
  scn.trace.bOneFile = false;
  scn.trace.nSavePeriod = 30;
  scn.trace.szGeneratorTraceFile = "/home/tester/campaign/generator_trace.txt";
  scn.trace.szAnsweringTraceFile = "/home/tester/campaign/answering_trace.txt";
  {
    ui::TraceOptionsDialog dlg(scn, sink);
    ok &= Save(dlg, out.filePath("options-trace-saving.png"));
  }
  {
    // A fresh scenario instead of scn, so none of the trace settings made above reach this
    // picture.
    scenario::Scenario off;
    ui::TraceOptionsDialog dlg(off, sink);
    ok &= Save(dlg, out.filePath("options-trace-saving-off.png"));
  }

  // Both waits have to be in the generator part before the model opens scn below. FinishLoading
  // comes once, after the last appended line.
  scn.generator.AppendLoaded(DateTimeWait({2025, 10, 1, 8, 0, 0}));
  scn.generator.AppendLoaded(DateTimeWait({2025, 10, 3, 20, 30, 0}));
  scn.generator.FinishLoading();
  {
    // Fixed times, both later than the two waits and an hour apart, keep the picture from
    // depending on the day it is taken.
    const editor::FixedClock clock({2025, 12, 31, 23, 0, 0}, {2025, 12, 31, 22, 0, 0});
    editor::CShiftDateTime model(clock);
    // When the model doesn't open, no dialog is built and the program ends with 1, though the last
    // picture is still taken.
    if (model.Open(scn, true, &sink)) {
      ui::ShiftDateTimeDialog dlg(model, nullptr);
      ok &= Save(dlg, out.filePath("options-shift-date-time.png"));
    } else {
      ok = false;
    }
  }
  {
    settings::SetUseLocalTime(false);
    ui::TimeReferenceDialog dlg(sink);
    ok &= Save(dlg, out.filePath("options-time-reference.png"));
  }
  return ok ? 0 : 1;
}
