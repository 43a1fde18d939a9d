// Writes pictures of the Insert/Modify dialog into a folder, for review under a real X
// server with a window manager (scripts/screenshots.sh runs it under Xvfb and twm, so that
// the windows carry their own title bars): the default page, the Wait and Register
// Statistics pages, and a refused value with its message box.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

#include "scenario/scenario.h"
#include "ui/dialogs/edit_command_dialog.h"

namespace {

using orc::scenario::ScenarioPart;
using orc::ui::EditCommandDialog;

void Settle(int ms = 150) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool Save(const QPixmap& pixmap, const QString& path) {
  const bool ok = pixmap.save(path);
  std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), pixmap.width(),
              pixmap.height());
  return ok;
}

// The screen under the given windows, their window manager's frames and title bars included.
QPixmap GrabAround(const QRect& area) {
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect r = area.intersected(screen->geometry());
  return screen->grabWindow(0, r.x(), r.y(), r.width(), r.height());
}

bool Shot(const QDir& out, const QString& name, bool generator, int command,
          const std::function<void(EditCommandDialog&)>& fill = nullptr) {
  ScenarioPart part(generator);
  EditCommandDialog dlg(nullptr, part, orc::editor::EDIT_INSERT_BEFORE, 0);
  dlg.move(16, 16);
  dlg.show();
  dlg.activateWindow();
  Settle();
  dlg.findChild<QComboBox*>("commandList")->setCurrentIndex(command);
  if (fill) fill(dlg);
  Settle();
  return Save(GrabAround(dlg.frameGeometry()), out.filePath(name));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
  if (!out.exists() && !QDir().mkpath(out.path())) return 1;
  bool ok = true;
  ok &= Shot(out, "insert-set-and-start.png", true, orc::scenario::G_SET_AND_START);
  ok &= Shot(out, "wait-page.png", true, orc::scenario::G_WAIT);
  ok &= Shot(out, "register-statistics-page.png", true, orc::scenario::G_REGISTER_STATS);
  ok &= Shot(out, "answering-set-connections-generator.png", false,
             orc::scenario::A_SET_CONNECTIONS - orc::scenario::kAnsweringCodeBase,
             [](EditCommandDialog& d) {
               d.findChild<QComboBox*>("receiveMode")->setCurrentIndex(5);
             });
  ok &= Shot(out, "time-device-page.png", true, orc::scenario::G_SET_TIME_DEVICE);
  ok &= Shot(out, "select-columns-page.png", true, orc::scenario::G_SELECT_COLUMNS);

  // A value out of range: red, OK disabled.
  ok &= Shot(out, "refused-value.png", true, orc::scenario::G_SET_AND_START,
             [](EditCommandDialog& d) {
               auto* port = d.findChild<QLineEdit*>("port");
               port->setFocus();
               QTest::keyClicks(port, "70000");
               d.findChild<QLineEdit*>("address")->setFocus();
               Settle();
             });
  // A refused line: the page's message over the dialog.
  ok &= Shot(out, "refused-line.png", true, orc::scenario::G_SET_AND_START,
             [&out, &ok](EditCommandDialog& d) {
               d.findChild<QLineEdit*>("port")->setText("8080");
               QTimer::singleShot(400, [&out, &ok, &d] {
                 auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                 if (box == nullptr) {
                   ok = false;
                   return;
                 }
                 ok &= Save(GrabAround(d.frameGeometry().united(box->frameGeometry())),
                            out.filePath("refused-line-message.png"));
                 box->accept();
               });
               d.findChild<QPushButton*>("okButton")->click();
             });
  return ok ? 0 : 1;
}
