#pragma once
// What the screenshot programs of the main window share: writing a window's picture, waiting
// with the event loop running, the simulator their runs talk to, and scenario lines built
// with an indent and a comment.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <functional>

#include "scenario/scenario.h"

namespace orc::shots {

// Writes `window` as `folder`/`name` once the events it has still to handle are done.
inline bool SaveWindow(QWidget& window, const QString& folder, const char* name, const char* program,
                       int settle_ms = 200) {
  QApplication::processEvents();
  QTest::qWait(settle_ms);
  const QString path = QDir(folder).filePath(name);
  if (!window.grab().save(path)) {
    std::fprintf(stderr, "%s: cannot write %s\n", program, path.toLocal8Bit().constData());
    return false;
  }
  std::printf("wrote %s\n", path.toLocal8Bit().constData());
  return true;
}

// Runs the event loop until `done` holds (false after `ms`).
inline bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QTest::qWait(20);
  }
  return true;
}

// packetron-sim (`simulator`) on `port`, told `config`; false when its pipe did not appear in
// the runtime folder.
inline bool StartSimulator(QProcess& sim, const char* simulator, const QString& runtime, quint16 port,
                           const char* config, const char* program) {
  const QString sim_config = QDir(runtime).filePath("sim.cfg");
  {
    QFile cfg(sim_config);
    if (!cfg.open(QIODevice::WriteOnly)) return false;
    cfg.write(config);
  }
  sim.setProgram(simulator);
  sim.setArguments({"--port", QString::number(port), "--config", sim_config});
  sim.start();
  if (!WaitFor([&] { return QFile::exists(QDir(runtime).filePath("pipe.Packetronnamedpipe")); }, 5000)) {
    std::fprintf(stderr, "%s: packetron-sim did not start\n", program);
    return false;
  }
  return true;
}

inline void AddLine(scenario::ScenarioPart& part, scenario::CommandLine line, int indent, const char* comment) {
  line.nIndent = indent;
  if (comment != nullptr) scenario::CopyText(line.szComment, comment);
  part.Insert(part.LineCount(), line, nullptr);
}

}  // namespace orc::shots
