#pragma once
// The real main window, shown offscreen, with a private registry and scratch folder; and
// the way to answer the modal boxes and dialogs it opens.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "diag/app_flags.h"
#include "scenario/scenario_file.h"
#include "tests/temp_folder.h"
#include "ui/main_frame.h"
#include "ui/part_window.h"

namespace orc::ui::test {

namespace fs = std::filesystem;

// Waits (running the event loop) until `done` holds; false after `ms`.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (done()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qWait(10);
  }
  return done();
}

// One row of an item view as it is drawn now.
inline QImage RenderRow(QAbstractItemView* view, int row) {
  const QRect rect = view->visualRect(view->model()->index(row, 0));
  QImage image(view->viewport()->size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  view->viewport()->render(&image);
  return image.copy(0, rect.top(), image.width(), rect.height());
}

// Arms an answer for the next modal widget: `handle` gets it once it is up. A box left
// open for 5 s is rejected so that a broken test fails instead of hanging. The text of a
// message box is kept for the test to check.
class ModalAnswer {
 public:
  explicit ModalAnswer(std::function<void(QWidget*)> handle) : handle_(std::move(handle)) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr) {
        if (++idle_ > 250) timer_.stop();
        return;
      }
      if (auto* box = qobject_cast<QMessageBox*>(modal)) text_ = box->text().toStdString();
      name_ = modal->objectName().toStdString();
      timer_.stop();
      ++seen_;
      handle_(modal);
      QTimer::singleShot(5000, modal, [modal] {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      });
    });
    timer_.start();
  }
  const std::string& Text() const { return text_; }
  const std::string& Name() const { return name_; }
  int Seen() const { return seen_; }

 private:
  std::function<void(QWidget*)> handle_;
  QTimer timer_;
  std::string text_;
  std::string name_;
  int seen_ = 0;
  int idle_ = 0;
};

inline std::function<void(QWidget*)> Press(QMessageBox::StandardButton button) {
  return [button](QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      box->button(button)->click();
    }
  };
}

inline std::function<void(QWidget*)> ChooseFile(const std::string& path) {
  return [path](QWidget* w) {
    if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
      // As a user would: go to the folder and type the name. selectFile() with a whole path
      // alone can lose to the proposed name when the folder's listing arrives late.
      const QFileInfo info(QString::fromStdString(path));
      dialog->setDirectory(info.absolutePath());
      dialog->selectFile(info.fileName());
      if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) edit->setText(info.fileName());
      QMetaObject::invokeMethod(dialog, "accept");
    }
  };
}

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = orc::test::MakeTempFolder(std::string("orc_ui_") +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_FALSE(dir_.empty());
    ::setenv("ORCHELON_REGISTRY_ROOT", (dir_ / "reg").c_str(), 1);
    ::setenv("ORCHELON_EVENT_LOG", (dir_ / "no-event-log").c_str(), 1);
    ::setenv("ORCHELON_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir_ / "cache").c_str(), 1);
    app::bSilent = false;
    frame_ = std::make_unique<MainFrame>(false);
    frame_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
  }
  void TearDown() override {
    // Nothing asks at teardown: the scenarios are dropped with the window.
    frame_.reset();
    app::bSilent = false;
    fs::remove_all(dir_);
  }
  std::string WriteScenario(const std::string& name, int generator_lines, int answering_lines = 0) {
    scenario::Scenario sc;
    for (int i = 0; i < generator_lines; ++i) {
      scenario::CommandLine line = scenario::MakeLine(scenario::G_STOP_ALL_CONNECTIONS, true);
      sc.generator.Insert(sc.generator.LineCount(), line, nullptr);
    }
    for (int i = 0; i < answering_lines; ++i) {
      sc.answering.Insert(sc.answering.LineCount(), scenario::MakeLine(scenario::A_COMMENT, false), nullptr);
    }
    const std::string path = (dir_ / name).string();
    EXPECT_EQ(scenario::SaveScenarioFile(path, sc).status, scenario::FileStatus::Ok);
    return path;
  }
  PartWindow* Window(int scenario, bool generator) {
    return frame_->WindowOf(&frame_->Set().At(static_cast<size_t>(scenario)), generator);
  }
  QString Title(int scenario, bool generator) { return Window(scenario, generator)->windowTitle(); }
  bool Enabled(int id) {
    frame_->UpdateCommands();
    return frame_->Action(id)->isEnabled();
  }

  fs::path dir_;
  std::unique_ptr<MainFrame> frame_;
};

}  // namespace orc::ui::test
