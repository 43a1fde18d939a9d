/*
 * Builds the main window, keeps its menus and panes in step with whether a scenario is open, and
 * takes the window apart again. The constructor first makes the part area and the Scenario list,
 * then the controllers that fill the command registry, and last the bars, which look their actions
 * up there by command number. ShowScenarioSet switches between the bare window and the full one,
 * using ShowBareMenus for File and View. Closing is left to the documents, which may refuse it.
 */
#include "ui/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStringList>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/document_controller.h"
#include "ui/edit_controller.h"
#include "ui/icons.h"
#include "ui/packetron_controller.h"
#include "ui/part_window.h"
#include "ui/run_controller.h"
#include "ui/scenario_list.h"
#include "ui/trace_controller.h"
#include "ui/view_controller.h"
#include "ui/window_controller.h"

namespace orc::ui {

MainFrame::MainFrame(bool watch_packetron, RunSetup runs, QWidget* parent) : QMainWindow(parent), commands_(*this) {
  ShareTitleBarIcons();
  setObjectName("mainFrame");
  setWindowTitle(kMainTitle);
  setWindowIcon(AppIcon());

  mdi_ = new QMdiArea(this);
  mdi_->setObjectName("mdiArea");
  mdi_->setAccessibleName("Part windows");
  setCentralWidget(mdi_);
  list_ = new ScenarioList(this, *mdi_);

  menuBar()->setObjectName("menuBar");
  // The pointer is copied out because runs is moved into the run controller below, while the
  // Packetron controller still needs the session after that.
  link::PacketronSession* session = runs.session;
  documents_ = std::make_unique<DocumentController>(*this);
  view_ = std::make_unique<ViewController>(*this);
  editing_ = std::make_unique<EditController>(*this);
  runs_ = std::make_unique<RunController>(*this, std::move(runs));
  traces_ = std::make_unique<TraceController>(*this);
  packetron_ = std::make_unique<PacketronController>(*this, session, watch_packetron);
  windows_ = std::make_unique<WindowController>(*this);
  debug_ = std::make_unique<DebugController>(*this);
  // Items added to the menus made above.
  checks_ = std::make_unique<CheckController>(*this);
  reports_ = std::make_unique<ReportController>(*this);

  // The bars fetch actions from the registry, so the controllers must have registered their
  // commands by now. The history bar also copies the toolbar's icon size and therefore comes after
  // it.
  CreateToolBar();
  CreateHistoryBar();
  CreateModeBar();
  CreateStatusBar();
  addDockWidget(Qt::LeftDockWidgetArea, list_);
  resizeDocks({list_}, {240}, Qt::Horizontal);
  // The two clock labels are null until CreateModeBar has made them, so the clocks start only
  // here.
  view_->StartClocks();

  resize(1000, 600);
  if (const QScreen* screen = QApplication::primaryScreen()) {
    const QRect available = screen->availableGeometry();
    // The offset is half of 1000 by 600, which centres the window. On a free area of 1920 by 1040
    // at the origin the centre is (959, 519), so the window goes to (459, 219).
    move(available.center() - QPoint(500, 300));
  }
  // Comes after the controllers and the status bar: it hides only menu items that exist by now,
  // and it uses both status panes.
  ShowScenarioSet(false);
  UpdateCommands();
}

// This body runs while the controllers still exist. They are destroyed after it, and the child
// widgets later still, by the base class. Part windows thus outlive the scenarios they show, which
// is why they are detached here.
MainFrame::~MainFrame() {
  documents_->Recent().Store();
  // Hiding the children while they are destroyed must not reach this half-destroyed window.
  for (QObject* sender : std::initializer_list<QObject*>{list_, list_->Tree(), mdi_, statusBar()}) sender->disconnect(this);
  // Windows first: their views read the scenarios the documents free.
  for (QMdiSubWindow* w : mdi_->subWindowList()) {
    if (auto* part = qobject_cast<PartWindow*>(w)) part->Detach();
  }
  // The controllers go in reverse order, the documents last: engines before the scenarios
  // they run. The Packetron watch is joined with its controller.
}

scenario::ScenarioSet& MainFrame::Set() { return documents_->Set(); }

QTreeWidget* MainFrame::Tree() const { return list_->Tree(); }

QDockWidget* MainFrame::TreeBar() const { return list_; }

// A scenario can have one window for its generator part and another for its answering part, so
// both the scenario and the flag must match. The result is null for a null scenario or when no
// such window is open.
PartWindow* MainFrame::WindowOf(const scenario::OpenScenario* scenario, bool generator) const {
  if (scenario == nullptr) return nullptr;
  for (QMdiSubWindow* w : mdi_->subWindowList()) {
    auto* part = qobject_cast<PartWindow*>(w);
    if (part != nullptr && part->Scenario() == scenario && part->IsGenerator() == generator) return part;
  }
  return nullptr;
}

// Null when no window is active, and also when the active one is not a part window, as the cast
// passes null through.
PartWindow* MainFrame::ActivePartWindow() const { return qobject_cast<PartWindow*>(mdi_->activeSubWindow()); }

void MainFrame::CreateToolBar() {
  toolbar_ = new QToolBar("Toolbar", this);
  toolbar_->setObjectName("toolBar");
  toolbar_->setAccessibleName("Toolbar");
  toolbar_->setIconSize(QSize(16, 15));
  toolbar_->setMovable(false);
  toolbar_->setFloatable(false);
  // Takes the bar out of the main window's own context menu of toolbars, which lists these toggle
  // actions.
  toolbar_->toggleViewAction()->setVisible(false);
  // Left to right as shown; 0 stands for a separator and is never looked up as a command.
  const int order[] = {ID_FILE_NEW,          ID_FILE_OPEN,     ID_FILE_SAVE,       0,
                       ID_EDIT_CUT,          ID_EDIT_COPY,     ID_EDIT_PASTE_BEFORE, ID_EDIT_PASTE_AFTER,
                       ID_EDIT_DELETE,       0,                ID_EDIT_INSERT_BEFORE, ID_EDIT_INSERT_AFTER,
                       ID_EDIT_MODIFY,       ID_EDIT_INDENT,   ID_EDIT_UNINDENT,   0,
                       ID_CMD_REWIND,        ID_CMD_RUN,       ID_CMD_STEP,        ID_CMD_GO,
                       ID_CMD_PAUSE,         ID_CMD_STOP};
  for (int id : order) {
    if (id == 0) {
      toolbar_->addSeparator();
      continue;
    }
    AddToolButton(toolbar_, id);
  }
  addToolBar(Qt::TopToolBarArea, toolbar_);
}

// The button shares the menu item's action, so enabling and check marks set by UpdateCommands
// reach both. The icon is set on that shared action.
void MainFrame::AddToolButton(QToolBar* bar, int id) {
  QAction* action = Action(id);
  action->setIcon(ToolIcon(id));
  bar->addAction(action);
  if (QWidget* button = bar->widgetForAction(action)) {
    // Drops the six letters of the "action" prefix: "actionNew" gives "buttonNew". The action's
    // object name must therefore start with that prefix.
    button->setObjectName(QString("button") + action->objectName().mid(6));
    button->setAccessibleName(action->toolTip());
  }
}

void MainFrame::CreateHistoryBar() {
  // A band of its own: the toolbar's buttons keep their places.
  history_bar_ = new QToolBar("Undo and Redo", this);
  history_bar_->setObjectName("historyBar");
  history_bar_->setAccessibleName("Undo and Redo");
  history_bar_->setIconSize(toolbar_->iconSize());
  history_bar_->setMovable(false);
  history_bar_->setFloatable(false);
  history_bar_->toggleViewAction()->setVisible(false);
  AddToolButton(history_bar_, ID_EDIT_UNDO);
  AddToolButton(history_bar_, ID_EDIT_REDO);
  addToolBar(Qt::TopToolBarArea, history_bar_);
}

void MainFrame::CreateModeBar() {
  mode_bar_ = new QToolBar("Mode bar", this);
  mode_bar_->setObjectName("modeBar");
  mode_bar_->setAccessibleName("Mode bar");
  mode_bar_->setMovable(false);
  mode_bar_->setFloatable(false);
  mode_bar_->toggleViewAction()->setVisible(false);
  auto* band = new QWidget(mode_bar_);
  band->setObjectName("modeBand");
  auto* layout = new QHBoxLayout(band);
  layout->setContentsMargins(8, 0, 4, 0);
  layout->setSpacing(12);
  utc_clock_ = new QLabel(band);
  utc_clock_->setObjectName("utcClock");
  utc_clock_->setAccessibleDescription("UTC clock");
  local_clock_ = new QLabel(band);
  local_clock_->setObjectName("localClock");
  local_clock_->setAccessibleDescription("Local clock");
  auto* clocks = new QVBoxLayout();
  clocks->setSpacing(0);
  clocks->addWidget(utc_clock_);
  clocks->addWidget(local_clock_);
  layout->addLayout(clocks);
  for (int id : {ID_EDIT_MODE, ID_EXEC_MODE}) {
    auto* button = new QToolButton(band);
    button->setDefaultAction(Action(id));
    button->setObjectName(id == ID_EDIT_MODE ? "buttonEditMode" : "buttonExecMode");
    button->setAccessibleName(Action(id)->text());
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Tab reaches the button but a click does not focus it, so the keyboard focus stays where it
    // was.
    button->setFocusPolicy(Qt::TabFocus);
    button->setMinimumWidth(80);
    layout->addWidget(button);
  }
  mode_bar_->addWidget(band);
  addToolBar(Qt::TopToolBarArea, mode_bar_);
}

void MainFrame::CreateStatusBar() {
  QStatusBar* status = statusBar();
  status->setObjectName("statusBar");
  status->setSizeGripEnabled(true);
  message_pane_ = new QLabel("Ready", status);
  message_pane_->setObjectName("statusMessage");
  message_pane_->setAccessibleDescription("Status message");
  mode_pane_ = new QLabel(status);
  mode_pane_->setObjectName("statusMode");
  mode_pane_->setAccessibleDescription("Mode");
  mode_pane_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  mode_pane_->setFixedWidth(kModePaneWidth);
  mode_pane_->setIndent(0);
  // Both texts whole within the fixed width: the font gives way, not the text.
  QFont font = mode_pane_->font();
  // With a frame one pixel wide this leaves 60 - 2 - 2 = 56 pixels. The loop below takes half a
  // point off until the wider text fits, and stops at 6 points even if it does not. A font sized
  // in pixels reports a point size of -1 and is left alone.
  const int room = kModePaneWidth - 2 * mode_pane_->frameWidth() - 2;
  // Captures the font by reference and builds new metrics on each call, since metrics do not
  // follow later changes to the font.
  auto widest = [&font] {
    const QFontMetrics metrics(font);
    return std::max(metrics.horizontalAdvance(kEditModeText), metrics.horizontalAdvance(kExecModeText));
  };
  while (widest() > room && font.pointSizeF() > 6.0) font.setPointSizeF(font.pointSizeF() - 0.5);
  mode_pane_->setFont(font);
  status->addWidget(mode_pane_);
  status->addWidget(message_pane_, 1);
  // Status prompts of the menu items go to the message pane.
  connect(status, &QStatusBar::messageChanged, this, [this](const QString& text) {
    // The signal carries an empty text when a prompt is cleared, which brings "Ready" back.
    message_pane_->setText(text.isEmpty() ? QString("Ready") : text);
  });
}

void MainFrame::ShowScenarioSet(bool with) {
  // The File menu's scenario commands and the menus after View come with the first scenario.
  for (int id : {ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_CLOSE, ID_FILE_CLOSE_ALL, ID_VIEW_TIME_REFERENCE, ID_FILE_EXPORT_REPORT}) {
    Action(id)->setVisible(with);
  }
  for (const char* name : {"menuEdit", "menuCommand", "menuTrace", "menuPacketron", "menuWindow"}) {
    Menu(name)->menuAction()->setVisible(with);
  }
  // Must follow the loops above. The File and View commands they hid are already invisible here,
  // so ShowBareMenus does not tag them, and the first loop alone shows them again.
  ShowBareMenus(!with);
  mode_pane_->setVisible(with);
  if (with) mode_pane_->setText(windows_->EditMode() ? kEditModeText : kExecModeText);
  message_pane_->setFrameStyle(with ? QFrame::NoFrame : QFrame::Panel | QFrame::Sunken);
}

void MainFrame::ShowBareMenus(bool bare) {
  // Without a scenario, File and View hold only what is of use without one; any other item
  // (also one added to them later) comes with the first scenario. Only the items hidden here
  // are shown again, so an item its controller keeps hidden stays so.
  static const QStringList kBareItems = {"actionNew",     "actionOpen",      "menuRecentTitle",   "actionExit",
                                         "actionToolbar", "actionStatusBar", "actionScenarioList"};
  for (const char* name : {"menuFile", "menuView"}) {
    for (QAction* item : Menu(name)->actions()) {
      // Matching is by object name, so a new item that should remain without a scenario has to be
      // added to kBareItems; an unnamed item is hidden.
      if (item->isSeparator() || kBareItems.contains(item->objectName())) continue;
      if (bare && item->isVisible()) {
        // The tag lives on the action itself, so a repeated call with the same value changes
        // nothing: hidden items are passed over, and untagged ones are not shown.
        item->setProperty("hiddenWithoutScenario", true);
        item->setVisible(false);
      } else if (!bare && item->property("hiddenWithoutScenario").toBool()) {
        item->setProperty("hiddenWithoutScenario", false);
        item->setVisible(true);
      }
    }
  }
}

void MainFrame::closeEvent(QCloseEvent* event) {
  if (documents_->QueryClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

}  // namespace orc::ui
