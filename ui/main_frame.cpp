#include "ui/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <ctime>

#include "diag/app_flags.h"
#include "diag/debug_trace.h"
#include "diag/settings.h"
#include "diag/time_reference.h"
#include "editor/trace_options.h"
#include "execution/engine.h"
#include "link/packetron_process.h"
#include "link/packetron_session.h"
#include "link/window_exchange.h"
#include "ui/dialogs/edit_command_dialog.h"
#include "ui/icons.h"
#include "ui/options/file_chooser.h"
#include "ui/options/shift_date_time_dialog.h"
#include "ui/options/time_reference_dialog.h"
#include "ui/options/trace_options_dialog.h"
#include "ui/part_window.h"
#include "ui/results_view.h"
#include "ui/scenario_view.h"

namespace orc::ui {

namespace {

constexpr int kPartItemRole = Qt::UserRole + 1;  // tree: 1 Generator, 2 Answering, 0 root

QKeySequence KeyOf(const char* text) {
  QString s = QString::fromUtf8(text);
  const int tab = s.indexOf('\t');
  if (tab < 0) return {};
  QString key = s.mid(tab + 1).remove(' ');
  if (key == "TAB") key = "Tab";
  if (key == "Shift+TAB") key = "Shift+Tab";
  if (key == "Del") key = "Delete";
  return QKeySequence(key);
}

QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Error:
      return QMessageBox::Critical;
    case MessageIcon::Warning:
      return QMessageBox::Warning;
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Question:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

int PartIndex(bool generator) { return generator ? 0 : 1; }

// A save dialog (asking before overwriting) with a filter "description|pattern||", its
// default extension and a proposed name; nullopt on Cancel. Tests answer it by its name.
std::optional<std::string> AskSaveFile(QWidget* parent, const char* object_name, const char* title,
                                       const char* filter, const char* extension, const std::string& proposed) {
  QFileDialog dialog(parent, title);
  dialog.setObjectName(object_name);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QtFileFilter(filter));
  dialog.setDefaultSuffix(extension);
  if (!proposed.empty()) dialog.selectFile(QString::fromStdString(proposed));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

const char* EditActionName(int id) {
  switch (id) {
    case ID_EDIT_CUT:
      return "actionCut";
    case ID_EDIT_COPY:
      return "actionCopy";
    case ID_EDIT_PASTE_BEFORE:
      return "actionPasteBefore";
    case ID_EDIT_PASTE_AFTER:
      return "actionPasteAfter";
    case ID_EDIT_DELETE:
      return "actionDelete";
    case ID_EDIT_INSERT_BEFORE:
      return "actionInsertBefore";
    case ID_EDIT_INSERT_AFTER:
      return "actionInsertAfter";
    case ID_EDIT_MODIFY:
      return "actionModify";
    case ID_EDIT_INDENT:
      return "actionIncreaseIndent";
    case ID_EDIT_UNINDENT:
      return "actionDecreaseIndent";
    case ID_EDIT_SHIFT_DATE:
      return "actionShiftDateTime";
    default:
      return "actionExportText";
  }
}

}  // namespace

// ---- Packetron watch ----------------------------------------------------------------

PacketronWatch::PacketronWatch(std::function<int64_t()> window) : window_(std::move(window)), thread_([this] { Loop(); }) {}

PacketronWatch::~PacketronWatch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void PacketronWatch::Ask(Request request) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    request_ = request;
  }
  wake_.notify_all();
}

void PacketronWatch::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    const Request request = request_;
    request_ = NONE;
    lock.unlock();
    switch (request) {
      case OPEN:
        if (link::LocatePacketron(true, false) == 0) not_installed_ = true;
        break;
      case CLOSE:
        link::ClosePacketron(window_());
        break;
      case TO_TOP:
        link::BringPacketronToTop(window_());
        break;
      case NONE:
        break;
    }
    installed_ = link::LocatePacketron(false, true) == 1;
    running_ = installed_.load() && link::PacketronRunning();
    lock.lock();
    wake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return stop_ || request_ != NONE; });
  }
}

// ---- Main frame ----------------------------------------------------------------------

MainFrame::MainFrame(bool watch_packetron, RunSetup runs, QWidget* parent)
    : QMainWindow(parent), set_(*this), run_setup_(std::move(runs)) {
  if (run_setup_.reaper == nullptr) run_setup_.reaper = &own_reaper_;
  ShareTitleBarIcons();
  setObjectName("mainFrame");
  setWindowTitle(kMainTitle);
  setWindowIcon(AppIcon());
  recent_.Load();

  mdi_ = new QMdiArea(this);
  mdi_->setObjectName("mdiArea");
  mdi_->setAccessibleName("Part windows");
  mdi_->viewport()->installEventFilter(this);
  setCentralWidget(mdi_);
  connect(mdi_, &QMdiArea::subWindowActivated, this, &MainFrame::SubWindowActivated);

  CreateMenus();
  CreateBars();
  CreateTree();

  // The working time reference as start-up set it.
  local_time_ = settings::UseLocalTime();

  clock_timer_.setInterval(1000);
  connect(&clock_timer_, &QTimer::timeout, this, &MainFrame::UpdateClocks);
  clock_timer_.start();
  UpdateClocks();
  // The Packetron menu follows a process it does not own: its enabling is refreshed often.
  update_timer_.setInterval(500);
  connect(&update_timer_, &QTimer::timeout, this, [this] {
    UpdateCommands();
    if (watch_ != nullptr && watch_->TakeNotInstalled()) {
      Show(UserMessage{0, execution::kNotInstalledText, MessageIcon::Error});
    }
  });
  update_timer_.start();
  if (watch_packetron) {
    link::PacketronSession* session = run_setup_.session;
    watch_ = std::make_unique<PacketronWatch>([session]() -> int64_t { return session != nullptr ? session->Window() : 0; });
  }

  resize(1000, 600);
  if (const QScreen* screen = QApplication::primaryScreen()) {
    const QRect available = screen->availableGeometry();
    move(available.center() - QPoint(500, 300));
  }
  UpdateMenuSet();
  SetStatusWithScenario(false);
  UpdateCommands();
}

MainFrame::~MainFrame() {
  recent_.Store();
  // Hiding the children while they are destroyed must not reach this half-destroyed window.
  for (QObject* sender : std::initializer_list<QObject*>{tree_bar_, tree_, mdi_, statusBar(), &clock_timer_, &update_timer_}) {
    sender->disconnect(this);
  }
  // Windows first: their views read the scenarios the set frees.
  for (QMdiSubWindow* w : mdi_->subWindowList()) {
    if (auto* part = qobject_cast<PartWindow*>(w)) part->Detach();
  }
}

QAction* MainFrame::AddAction(QMenu* menu, int id, const char* object_name, const QString& text, const QString& tip) {
  auto* action = new QAction(this);
  action->setObjectName(object_name);
  const QString full = text;
  const int tab = full.indexOf('\t');
  action->setText(full);
  const QString plain = tab >= 0 ? full.left(tab) : full;
  QString tool_tip = plain;
  tool_tip.remove('&');
  action->setToolTip(tool_tip);
  action->setIconText(tool_tip);
  if (!tip.isEmpty()) action->setStatusTip(tip);
  action->setData(id);
  if (menu != nullptr) menu->addAction(action);
  actions_.insert(id, action);
  return action;
}

QMenu* MainFrame::Menu(const QString& object_name) const { return menuBar()->findChild<QMenu*>(object_name); }

QMenu* MainFrame::AddMenu(const char* name, const char* title) {
  QMenu* menu = menuBar()->addMenu(title);
  menu->setObjectName(name);
  menu->menuAction()->setObjectName(QString(name) + "Title");
  menu->setToolTipsVisible(false);
  connect(menu, &QMenu::aboutToShow, this, &MainFrame::UpdateCommands);
  return menu;
}

void MainFrame::AddItems(QMenu* menu, std::initializer_list<MenuItem> items) {
  for (const MenuItem& item : items) {
    if (item.id == 0) {
      menu->addSeparator();
      continue;
    }
    QAction* action = AddAction(menu, item.id, item.name, QString::fromUtf8(item.text),
                                item.prompt != nullptr ? QString::fromUtf8(item.prompt) : QString());
    const QKeySequence key = KeyOf(item.text);
    // F5 serves Run and Go through one handler (CreateCommandMenu).
    if (!key.isEmpty() && item.id != ID_CMD_RUN && item.id != ID_CMD_GO) {
      action->setText(QString::fromUtf8(item.text).left(QString::fromUtf8(item.text).indexOf('\t')));
      action->setShortcut(key);
      action->setShortcutContext(Qt::WindowShortcut);
    }
  }
}

template <typename Handler>
void MainFrame::On(int id, Handler handler) {
  connect(actions_[id], &QAction::triggered, this, handler);
}

void MainFrame::CreateMenus() {
  menuBar()->setObjectName("menuBar");
  CreateFileMenu();
  CreateViewMenu();
  CreateEditMenu();
  CreateCommandMenu();
  CreateTraceMenu();
  CreatePacketronMenu();
  CreateWindowMenu();
  CreateAboutMenu();
  // The mode bar's two buttons.
  AddAction(nullptr, ID_EDIT_MODE, "actionEditMode", "Edit Mode");
  AddAction(nullptr, ID_EXEC_MODE, "actionExecMode", "Exec Mode");
  On(ID_EDIT_MODE, [this] { EnterEditMode(); });
  On(ID_EXEC_MODE, [this] { EnterExecMode(); });
}

void MainFrame::CreateFileMenu() {
  QMenu* file = AddMenu("menuFile", "&File");
  AddItems(file, {{ID_FILE_NEW, "actionNew", "&New\tCtrl+N", "Create a new scenario"},
                  {ID_FILE_OPEN, "actionOpen", "&Open\tCtrl+O", "Open an existing scenario"},
                  {ID_FILE_SAVE, "actionSave", "Save\tCtrl+S", "Save the scenario"},
                  {ID_FILE_SAVE_AS, "actionSaveAs", "Save As ...", "Save the scenario under a new name"},
                  {ID_FILE_CLOSE, "actionClose", "&Close", "Close the scenario"},
                  {ID_FILE_CLOSE_ALL, "actionCloseAll", "Close All ...", "Close every scenario"},
                  {0, nullptr, nullptr, nullptr}});
  recent_menu_ = file->addMenu("Recent Scenarios");
  recent_menu_->setObjectName("menuRecent");
  recent_menu_->menuAction()->setObjectName("menuRecentTitle");
  file->addSeparator();
  AddItems(file, {{ID_APP_EXIT, "actionExit", "E&xit", "Quit the application"}});
  RebuildRecentMenu();
  On(ID_FILE_NEW, [this] { NewScenario(); });
  On(ID_FILE_OPEN, [this] { OpenScenario(); });
  On(ID_FILE_SAVE, [this] { SaveScenario(); });
  On(ID_FILE_SAVE_AS, [this] { SaveScenarioAs(); });
  On(ID_FILE_CLOSE, [this] { CloseScenario(); });
  On(ID_FILE_CLOSE_ALL, [this] { CloseAllScenarios(); });
  On(ID_APP_EXIT, [this] { close(); });
}

void MainFrame::CreateViewMenu() {
  QMenu* view = AddMenu("menuView", "&View");
  AddItems(view, {{ID_VIEW_TOOLBAR, "actionToolbar", "&Toolbar", "Show or hide the toolbar"},
                  {ID_VIEW_STATUS_BAR, "actionStatusBar", "&Status Bar", "Show or hide the status bar"},
                  {ID_VIEW_SCENARIO_LIST, "actionScenarioList", "Scenario List", "Show or hide the scenario list"},
                  {ID_VIEW_TIME_REFERENCE, "actionTimeReference", "Time Reference Options ...", nullptr}});
  for (int id : {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, ID_VIEW_SCENARIO_LIST}) {
    actions_[id]->setCheckable(true);
    actions_[id]->setChecked(true);
  }
  On(ID_VIEW_TOOLBAR, [this](bool shown) { ToggleToolbar(shown); });
  On(ID_VIEW_STATUS_BAR, [this](bool shown) {
    statusBar()->setVisible(shown);
    UpdateCommands();
  });
  On(ID_VIEW_SCENARIO_LIST, [this](bool shown) { ToggleScenarioList(shown); });
  On(ID_VIEW_TIME_REFERENCE, [this] { TimeReferenceOptions(); });
}

void MainFrame::CreateEditMenu() {
  QMenu* edit = AddMenu("menuEdit", "&Edit");
  for (const editor::EditCommandInfo& info : editor::EditCommandTable()) {
    if (info.id == editor::ID_EDIT_INSERT_BEFORE || info.id == editor::ID_EDIT_SHIFT_DATE_TIME) edit->addSeparator();
    AddItems(edit, {{info.id, EditActionName(info.id), info.szMenuText, info.szPrompt}});
    if (*info.szToolTip != '\0') actions_[info.id]->setToolTip(QString::fromUtf8(info.szToolTip));
    const int id = info.id;
    On(id, [this, id] { EditCommand(id); });
  }
}

void MainFrame::CreateCommandMenu() {
  QMenu* command = AddMenu("menuCommand", "&Command");
  AddItems(command, {{ID_CMD_REWIND, "actionRewind", "Rewind\tF7", nullptr},
                     {ID_CMD_RUN, "actionRun", "Run\tF5", nullptr},
                     {ID_CMD_STEP, "actionStep", "Step by step\tF11", nullptr},
                     {ID_CMD_GO, "actionGo", "Go\tF5", nullptr},
                     {ID_CMD_PAUSE, "actionPause", "Pause\tF4", nullptr},
                     {ID_CMD_STOP, "actionStop", "Stop\tF3", nullptr}});
  for (int id : {ID_CMD_REWIND, ID_CMD_RUN, ID_CMD_STEP, ID_CMD_GO, ID_CMD_PAUSE, ID_CMD_STOP}) {
    On(id, [this, id] { RunCommand(id); });
  }
  auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
  f5->setObjectName("shortcutRunGo");
  // Run, or Go in a step-by-step run; whether it is available the engine decides.
  connect(f5, &QShortcut::activated, this,
          [this] { RunCommand(RunStateNow() == execution::RS_STEP ? ID_CMD_GO : ID_CMD_RUN); });
}

void MainFrame::CreateTraceMenu() {
  QMenu* trace = AddMenu("menuTrace", "&Trace");
  AddItems(trace, {{ID_TRACE_CLEAR, "actionClearTrace", "Clear Scenario Trace", nullptr},
                   {ID_TRACE_CLEAR_GENERATOR, "actionClearGeneratorTrace", "Clear IP Generator Part Trace", nullptr},
                   {ID_TRACE_CLEAR_ANSWERING, "actionClearAnsweringTrace", "Clear IP Answering Part Trace", nullptr},
                   {0, nullptr, nullptr, nullptr},
                   {ID_TRACE_SAVE, "actionSaveTrace", "Save Scenario Trace", nullptr},
                   {ID_TRACE_SAVE_GENERATOR, "actionSaveGeneratorTrace", "Save IP Generator Part Trace", nullptr},
                   {ID_TRACE_SAVE_ANSWERING, "actionSaveAnsweringTrace", "Save IP Answering Part Trace", nullptr},
                   {0, nullptr, nullptr, nullptr},
                   {ID_TRACE_OPTIONS, "actionTraceOptions", "Trace Saving Options ...", nullptr}});
  for (int id : {ID_TRACE_CLEAR, ID_TRACE_CLEAR_GENERATOR, ID_TRACE_CLEAR_ANSWERING, ID_TRACE_SAVE,
                 ID_TRACE_SAVE_GENERATOR, ID_TRACE_SAVE_ANSWERING, ID_TRACE_OPTIONS}) {
    On(id, [this, id] { TraceCommand(id, ActivePartWindow()); });
  }
}

void MainFrame::CreatePacketronMenu() {
  QMenu* packetron = AddMenu("menuPacketron", "&Packetron");
  AddItems(packetron, {{ID_PACKETRON_OPEN, "actionOpenPacketron", "&Open \"Packetron\"", nullptr},
                       {ID_PACKETRON_CLOSE, "actionClosePacketron", "Close \"Packetron\"", nullptr},
                       {ID_PACKETRON_TOP, "actionPacketronToTop", "&Bring to the Top \"Packetron\"", nullptr}});
  On(ID_PACKETRON_OPEN, [this] { PacketronCommand(PacketronWatch::OPEN); });
  On(ID_PACKETRON_CLOSE, [this] { PacketronCommand(PacketronWatch::CLOSE); });
  On(ID_PACKETRON_TOP, [this] { PacketronCommand(PacketronWatch::TO_TOP); });
}

void MainFrame::CreateWindowMenu() {
  QMenu* window = AddMenu("menuWindow", "&Window");
  AddItems(window, {{ID_WINDOW_CASCADE, "actionCascade", "&Cascade", nullptr},
                    {ID_WINDOW_TILE_VERT, "actionTileVertical", "&Tile Vertical", nullptr},
                    {ID_WINDOW_TILE_HORZ, "actionTileHorizontal", "&Tile Horizontal", nullptr},
                    {ID_WINDOW_ARRANGE, "actionArrangeIcons", "&Arrange Icons", nullptr}});
  On(ID_WINDOW_CASCADE, [this] { mdi_->cascadeSubWindows(); });
  On(ID_WINDOW_TILE_VERT, [this] { TileVertical(); });
  On(ID_WINDOW_TILE_HORZ, [this] { TileHorizontal(); });
  On(ID_WINDOW_ARRANGE, [this] { mdi_->tileSubWindows(); });
}

void MainFrame::CreateAboutMenu() {
  QMenu* about = AddMenu("menuAbout", "&About");
  AddItems(about, {{ID_APP_ABOUT, "actionAbout", "&About Automation Tool...", nullptr}});
  On(ID_APP_ABOUT, [this] { ShowAbout(); });
}

void MainFrame::CreateBars() {
  toolbar_ = new QToolBar("Toolbar", this);
  toolbar_->setObjectName("toolBar");
  toolbar_->setAccessibleName("Toolbar");
  toolbar_->setIconSize(QSize(16, 15));
  toolbar_->setMovable(false);
  toolbar_->setFloatable(false);
  toolbar_->toggleViewAction()->setVisible(false);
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
    QAction* action = actions_[id];
    action->setIcon(ToolIcon(id));
    toolbar_->addAction(action);
    if (QWidget* button = toolbar_->widgetForAction(action)) {
      button->setObjectName(QString("button") + action->objectName().mid(6));
      button->setAccessibleName(action->toolTip());
    }
  }
  addToolBar(Qt::TopToolBarArea, toolbar_);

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
    button->setDefaultAction(actions_[id]);
    button->setObjectName(id == ID_EDIT_MODE ? "buttonEditMode" : "buttonExecMode");
    button->setAccessibleName(actions_[id]->text());
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFocusPolicy(Qt::TabFocus);
    button->setMinimumWidth(80);
    layout->addWidget(button);
  }
  mode_bar_->addWidget(band);
  addToolBar(Qt::TopToolBarArea, mode_bar_);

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
  mode_pane_->setMinimumWidth(std::max(60, mode_pane_->fontMetrics().horizontalAdvance(kEditModeText) + 12));
  status->addWidget(mode_pane_);
  status->addWidget(message_pane_, 1);
  // Status prompts of the menu items go to the message pane.
  connect(status, &QStatusBar::messageChanged, this, [this](const QString& text) {
    message_pane_->setText(text.isEmpty() ? QString("Ready") : text);
  });
}

void MainFrame::CreateTree() {
  tree_bar_ = new QDockWidget("Scenario list", this);
  tree_bar_->setObjectName("scenarioListBar");
  tree_bar_->setAccessibleName("Scenario list");
  // Shown and hidden by the Scenario List command only.
  tree_bar_->setFeatures(QDockWidget::DockWidgetMovable);
  tree_ = new QTreeWidget(tree_bar_);
  tree_->setObjectName("scenarioTree");
  tree_->setAccessibleName("Scenario tree");
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(true);
  tree_->setColumnCount(1);
  // Long names scroll sideways rather than being cut.
  tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tree_->header()->setStretchLastSection(false);
  tree_bar_->setWidget(tree_);
  tree_bar_->setMinimumWidth(200);
  addDockWidget(Qt::LeftDockWidgetArea, tree_bar_);
  resizeDocks({tree_bar_}, {240}, Qt::Horizontal);
  connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { TreeItemClicked(item); });
  connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { TreeItemClicked(item); });
  tree_bar_->toggleViewAction()->setVisible(false);
}

void MainFrame::RebuildRecentMenu() {
  recent_menu_->clear();
  int n = 1;
  for (const std::string& path : recent_.Paths()) {
    QAction* action = recent_menu_->addAction(QString("&%1 %2").arg(n).arg(QString::fromStdString(path)));
    action->setObjectName(QString("actionRecent%1").arg(n));
    connect(action, &QAction::triggered, this, [this, path] { OpenPath(path); });
    ++n;
  }
  if (n == 1) {
    QAction* none = recent_menu_->addAction("(empty)");
    none->setObjectName("actionRecentEmpty");
    none->setEnabled(false);
  }
}

void MainFrame::UpdateClocks() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  std::tm local{};
  gmtime_r(&now, &utc);
  localtime_r(&now, &local);
  char text[64];
  std::snprintf(text, sizeof text, "UTC Time: %02d/%02d/%02d %02d:%02d:%02d", utc.tm_mon + 1, utc.tm_mday,
                utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  utc_clock_->setText(text);
  std::snprintf(text, sizeof text, "Local Time: %02d/%02d/%02d %02d:%02d:%02d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  local_clock_->setText(text);
  const QColor navy(0, 0, 128);
  const QColor grey(100, 100, 100);
  for (QLabel* clock : {utc_clock_, local_clock_}) {
    QPalette palette = clock->palette();
    palette.setColor(QPalette::WindowText, (clock == local_clock_) == local_time_ ? navy : grey);
    clock->setPalette(palette);
  }
}

void MainFrame::SetLocalTime(bool local) {
  local_time_ = local;
  settings::SetUseLocalTime(local);
  UpdateClocks();
  // Waits to come and the trace files saved from now on follow the new reference too.
  for (auto& [id, run] : runs_) run->Engine().SetLocalTime(local);
  for (QMdiSubWindow* w : mdi_->subWindowList()) {
    if (auto* part = qobject_cast<PartWindow*>(w)) {
      part->Lines()->Model()->SetTimeReference(local ? scenario::TimeReference::Local : scenario::TimeReference::Utc);
      part->Results()->Model()->SetLocalTime(local);
    }
  }
}

void MainFrame::UpdateMenuSet() {
  // Menu 128 without a scenario, 129 with one.
  const bool with = !set_.Empty();
  for (int id : {ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_CLOSE, ID_FILE_CLOSE_ALL, ID_VIEW_TIME_REFERENCE}) {
    actions_[id]->setVisible(with);
  }
  for (const char* name : {"menuEdit", "menuCommand", "menuTrace", "menuPacketron", "menuWindow"}) {
    Menu(name)->menuAction()->setVisible(with);
  }
}

void MainFrame::SetStatusWithScenario(bool with) {
  mode_pane_->setVisible(with);
  if (with) mode_pane_->setText(edit_mode_ ? kEditModeText : kExecModeText);
  message_pane_->setFrameStyle(with ? QFrame::NoFrame : QFrame::Panel | QFrame::Sunken);
}

execution::RunState MainFrame::RunStateNow() const {
  const ScenarioRun* run = RunOf(running_);
  return run != nullptr ? run->Engine().Flags().State() : execution::RS_IDLE;
}

ScenarioRun* MainFrame::RunOf(const scenario::OpenScenario* scenario) const {
  if (scenario == nullptr) return nullptr;
  const auto it = runs_.find(scenario->id);
  return it != runs_.end() ? it->second.get() : nullptr;
}

PartWindow* MainFrame::WindowOf(const scenario::OpenScenario* scenario, bool generator) const {
  if (scenario == nullptr) return nullptr;
  for (QMdiSubWindow* w : mdi_->subWindowList()) {
    auto* part = qobject_cast<PartWindow*>(w);
    if (part != nullptr && part->Scenario() == scenario && part->IsGenerator() == generator) return part;
  }
  return nullptr;
}

PartWindow* MainFrame::ActivePartWindow() const { return qobject_cast<PartWindow*>(mdi_->activeSubWindow()); }

void MainFrame::UpdateCommands() {
  using execution::RunState;
  const RunState state = RunStateNow();
  const bool idle = state == execution::RS_IDLE;
  scenario::OpenScenario* active = set_.Active();
  const bool exec = !edit_mode_;
  auto enable = [this](int id, bool on) { actions_[id]->setEnabled(on); };

  // File menu: in exec mode only Save and Save As.
  enable(ID_FILE_NEW, idle && edit_mode_);
  enable(ID_FILE_OPEN, idle && edit_mode_);
  enable(ID_FILE_CLOSE, idle && edit_mode_ && active != nullptr);
  enable(ID_FILE_SAVE, active != nullptr);
  enable(ID_FILE_SAVE_AS, active != nullptr);
  enable(ID_FILE_CLOSE_ALL, idle && edit_mode_ && set_.Count() >= 2);
  enable(ID_APP_EXIT, edit_mode_ || set_.Empty());
  recent_menu_->setEnabled(edit_mode_ && idle);
  for (QAction* recent : recent_menu_->actions()) {
    if (recent->objectName() != "actionRecentEmpty") recent->setEnabled(edit_mode_ && idle);
  }

  enable(ID_VIEW_SCENARIO_LIST, idle && edit_mode_);
  actions_[ID_VIEW_SCENARIO_LIST]->setChecked(tree_bar_->isVisible());
  actions_[ID_VIEW_TOOLBAR]->setChecked(toolbar_->isVisible());
  actions_[ID_VIEW_STATUS_BAR]->setChecked(statusBar()->isVisible());
  enable(ID_VIEW_TIME_REFERENCE, idle && edit_mode_);
  // The Edit commands by the line editing model's rules, on the active part's selection.
  PartWindow* window = ActivePartWindow();
  const editor::EditContext context = EditContextNow();
  std::optional<editor::PartEditor> editor;
  editor::Selection selection;
  if (window != nullptr) {
    editor.emplace(window->Scenario()->data, window->IsGenerator());
    selection = window->Lines()->SelectedRows();
  }
  for (const editor::EditCommandInfo& info : editor::EditCommandTable()) {
    enable(info.id, editor.has_value() && editor->IsEnabled(info.id, context, selection));
  }
  enable(ID_TRACE_OPTIONS, idle && active != nullptr);
  for (int id : {ID_TRACE_CLEAR, ID_TRACE_CLEAR_GENERATOR, ID_TRACE_CLEAR_ANSWERING, ID_TRACE_SAVE,
                 ID_TRACE_SAVE_GENERATOR, ID_TRACE_SAVE_ANSWERING}) {
    enable(id, TraceEnabled(id, window, false));
  }

  // Run commands: exec mode, the running scenario's engine, and not while one is handled.
  ScenarioRun* run = exec ? RunOf(running_) : nullptr;
  const PartWindow* active_window = ActivePartWindow();
  const execution::PartId active_part = active_window != nullptr && !active_window->IsGenerator()
                                            ? execution::PartId::Answering
                                            : execution::PartId::Generator;
  for (int id : {ID_CMD_REWIND, ID_CMD_RUN, ID_CMD_STEP, ID_CMD_GO, ID_CMD_PAUSE}) {
    enable(id, run != nullptr && !handling_command_ &&
                   run->Engine().Enabled(static_cast<execution::RunCommand>(id), active_part));
  }
  // Stop is offered whenever a run is not idle, also while another command is handled, and
  // while a start is under way: a Packetron that stopped answering never takes it away.
  enable(ID_CMD_STOP, run != nullptr && ((handling_command_ && handling_start_) ||
                                         run->Engine().Enabled(execution::CMD_STOP, active_part)));

  const bool installed = watch_ != nullptr && watch_->Installed();
  const bool running = watch_ != nullptr && watch_->Running();
  enable(ID_PACKETRON_OPEN, installed && !running);
  enable(ID_PACKETRON_CLOSE, idle && installed && running);
  enable(ID_PACKETRON_TOP, installed && running);

  // Window menu: in exec mode only the two tilings.
  enable(ID_WINDOW_CASCADE, idle && edit_mode_);
  enable(ID_WINDOW_ARRANGE, idle && edit_mode_);
  enable(ID_WINDOW_TILE_VERT, true);
  enable(ID_WINDOW_TILE_HORZ, true);

  enable(ID_EDIT_MODE, idle && !edit_mode_ && active != nullptr);
  enable(ID_EXEC_MODE, idle && edit_mode_ && active != nullptr);
}

// ---- Line editing and options --------------------------------------------------------

editor::EditContext MainFrame::EditContextNow() const {
  editor::EditContext context;
  const PartWindow* window = ActivePartWindow();
  context.bScenarioActive = set_.Active() != nullptr && window != nullptr;
  context.bIdle = RunStateNow() == execution::RS_IDLE;
  context.bEditMode = edit_mode_;
  context.bScenarioPane = window != nullptr && !window->ResultsActive();
  return context;
}

void MainFrame::EditCommand(int id) {
  PartWindow* window = ActivePartWindow();
  if (window == nullptr) return;
  editor::PartEditor editor(window->Scenario()->data, window->IsGenerator());
  const editor::EditContext context = EditContextNow();
  const editor::Selection before = window->Lines()->SelectedRows();
  if (!editor.IsEnabled(id, context, before)) return;
  if (id == ID_EDIT_SHIFT_DATE) {
    ShiftDateTime(window);
  } else if (id == ID_EDIT_EXPORT) {
    ExportText(window);
  } else {
    ShowEdit(window, editor.Execute(id, context, before, this), before);
  }
}

void MainFrame::ShowEdit(PartWindow* window, const editor::EditOutcome& outcome, const editor::Selection& before) {
  window->Lines()->ShowEdit(outcome);
  if (outcome.bModified) set_.MarkModified(*window->Scenario(), window->IsGenerator());
  if (outcome.dialog) OpenEditDialog(window, *outcome.dialog, before);
  UpdateCommands();
}

void MainFrame::OpenEditDialog(PartWindow* window, const editor::DialogRequest& request,
                               const editor::Selection& before) {
  EditCommandDialog dialog(this, window->Part(), request.mode, request.nLineIndex, this);
  if (!dialog.IsOpen()) return;
  // The dialog's edit goes through the line editing model, once.
  dialog.SetApply([this, window, &request, &before](const editor::LineEdit& edit) {
    editor::PartEditor editor(window->Scenario()->data, window->IsGenerator());
    const editor::EditOutcome outcome = editor.ApplyDialogEdit(request, edit, before, this);
    window->Lines()->ShowEdit(outcome);
    if (outcome.bModified) set_.MarkModified(*window->Scenario(), window->IsGenerator());
    return outcome.bDone;
  });
  dialog.exec();
  UpdateCommands();
}

void MainFrame::EditPopup(PartWindow* window, int row, const QPoint& at) {
  editor::PartEditor editor(window->Scenario()->data, window->IsGenerator());
  const editor::EditContext context = EditContextNow();
  const editor::Popup popup = editor.RightButtonDown(row, context, window->Lines()->SelectedRows());
  window->Lines()->SelectRows(popup.selection);
  if (!popup.bShow) return;
  QMenu menu(this);
  menu.setObjectName("editPopup");
  menu.setAccessibleName("Edit");
  for (const editor::EditCommandInfo& info : editor::EditCommandTable()) {
    if (info.id == editor::ID_EDIT_INSERT_BEFORE || info.id == editor::ID_EDIT_SHIFT_DATE_TIME) menu.addSeparator();
    QAction* item = menu.addAction(actions_[info.id]->text());
    item->setObjectName(QString("popup") + actions_[info.id]->objectName().mid(6));
    item->setData(info.id);
    item->setEnabled(popup.Enabled(info.id));
  }
  QAction* chosen = menu.exec(at);
  if (chosen == nullptr) {
    window->Lines()->SelectRows(editor.PopupClosed(popup, window->Lines()->SelectedRows()));
    return;
  }
  const int id = chosen->data().toInt();
  if (id == ID_EDIT_SHIFT_DATE) {
    ShiftDateTime(window);
  } else if (id == ID_EDIT_EXPORT) {
    ExportText(window);
  } else {
    const editor::Selection before = window->Lines()->SelectedRows();
    ShowEdit(window, editor.ExecuteFromPopup(popup, id, context, this), before);
  }
}

void MainFrame::EditDoubleClick(PartWindow* window, int caret_row) {
  editor::PartEditor editor(window->Scenario()->data, window->IsGenerator());
  const editor::Selection before = window->Lines()->SelectedRows();
  ShowEdit(window, editor.DoubleClick(caret_row, EditContextNow(), before, this), before);
}

void MainFrame::ShiftDateTime(PartWindow* window) {
  if (RunShiftDateTimeDialog(this, window->Scenario()->data, window->IsGenerator(), *this, window->Lines())) {
    window->Lines()->Model()->Reload();
    set_.MarkModified(*window->Scenario(), window->IsGenerator());
  }
  window->Lines()->viewport()->update();
  UpdateCommands();
}

void MainFrame::ExportText(PartWindow* window) {
  const std::optional<std::string> path =
      AskSaveFile(this, "exportDialog", "Export in a text file", "Text File (*.txt)|*.txt||", "txt", std::string());
  if (!path) return;
  execution::ExportPartFile(*path, window->Scenario()->label, window->Part(),
                            local_time_ ? scenario::TimeReference::Local : scenario::TimeReference::Utc, this);
}

void MainFrame::TraceOptions(scenario::OpenScenario* scenario) {
  if (scenario == nullptr) scenario = WindowScenario();
  if (scenario == nullptr) return;
  // A successful OK marks both parts modified.
  if (RunTraceOptionsDialog(this, scenario->data, *this)) Changed(*scenario);
  UpdateCommands();
}

namespace {

execution::SaveChoice ChoiceOf(int id) {
  switch (id) {
    case ID_TRACE_CLEAR_GENERATOR:
    case ID_TRACE_SAVE_GENERATOR:
      return execution::SaveChoice::Generator;
    case ID_TRACE_CLEAR_ANSWERING:
    case ID_TRACE_SAVE_ANSWERING:
      return execution::SaveChoice::Answering;
    default:
      return execution::SaveChoice::Both;
  }
}

}  // namespace

bool MainFrame::TraceEnabled(int id, const PartWindow* window, bool popup) const {
  if (window == nullptr) return false;
  const bool idle = RunStateNow() == execution::RS_IDLE;
  if (id == ID_TRACE_OPTIONS) return idle;
  const ScenarioRun* run = RunOf(window->Scenario());
  if (run == nullptr) return false;  // never in exec mode: no trace yet
  using execution::PartId;
  // While the scenario runs, a part's list may be used once that part has finished.
  const auto usable = [&](PartId part) { return idle || run->Engine().Finished(part); };
  const auto rows = [&](PartId part) { return !run->Engine().Trace(part).Empty(); };
  const PartId own = window->IsGenerator() ? PartId::Generator : PartId::Answering;
  switch (ChoiceOf(id)) {
    case execution::SaveChoice::Both:
      if (popup) return rows(own) && usable(own);
      return (rows(PartId::Generator) || rows(PartId::Answering)) && usable(PartId::Generator) &&
             usable(PartId::Answering);
    case execution::SaveChoice::Generator:
      return window->IsGenerator() && rows(own) && usable(own);
    case execution::SaveChoice::Answering:
      return !window->IsGenerator() && rows(own) && usable(own);
  }
  return false;
}

std::unique_ptr<QMenu> MainFrame::MakeTracePopup(PartWindow* window) {
  // Nothing for an empty list, nor while the scenario runs and this part goes on.
  if (window == nullptr || window->Results()->Model()->rowCount() == 0) return nullptr;
  const ScenarioRun* run = RunOf(window->Scenario());
  const execution::PartId own = window->IsGenerator() ? execution::PartId::Generator : execution::PartId::Answering;
  if (RunStateNow() != execution::RS_IDLE && (run == nullptr || !run->Engine().Finished(own))) return nullptr;
  auto menu = std::make_unique<QMenu>(this);
  menu->setObjectName("tracePopup");
  menu->setAccessibleName("Trace");
  for (QAction* item : Menu("menuTrace")->actions()) {
    if (item->isSeparator()) {
      menu->addSeparator();
      continue;
    }
    const int id = item->data().toInt();
    QAction* copy = menu->addAction(item->text());
    copy->setObjectName(QString("popup") + item->objectName().mid(6));
    copy->setEnabled(TraceEnabled(id, window, true));
    QPointer<PartWindow> target(window);
    connect(copy, &QAction::triggered, this, [this, id, target] {
      if (target != nullptr) TraceCommand(id, target);
    });
  }
  return menu;
}

void MainFrame::TraceCommand(int id, PartWindow* window) {
  if (id == ID_TRACE_OPTIONS) {
    TraceOptions(window != nullptr ? window->Scenario() : nullptr);
    return;
  }
  if (window == nullptr) return;
  ScenarioRun* run = RunOf(window->Scenario());
  if (run == nullptr) return;
  const execution::SaveChoice choice = ChoiceOf(id);
  if (id == ID_TRACE_CLEAR || id == ID_TRACE_CLEAR_GENERATOR || id == ID_TRACE_CLEAR_ANSWERING) {
    // The views empty themselves on the TraceCleared events.
    (void)run->Engine().ClearTrace(choice);
  } else {
    SaveTrace(window, choice);
  }
}

void MainFrame::SaveTrace(PartWindow* window, execution::SaveChoice choice) {
  scenario::OpenScenario* scenario = window->Scenario();
  std::string path = execution::ConfiguredResultsFile(scenario->data.trace, choice);
  if (path.empty()) {
    const char* title = choice == execution::SaveChoice::Both        ? "Save Scenario Trace"
                        : choice == execution::SaveChoice::Generator ? "Save IP Generator Part Trace"
                                                                     : "Save IP Answering Part Trace";
    const std::optional<std::string> chosen =
        AskSaveFile(this, "traceSaveDialog", title, editor::kTraceResultsFilter, "txt",
                    execution::ProposedResultsName(scenario->data.name, choice));
    if (!chosen) return;
    path = *chosen;
  }
  ScenarioRun* run = RunOf(scenario);
  if (run == nullptr) return;
  // The file is written on the engine's worker; a failure comes back as a TraceSaved event
  // and is told in the status bar.
  (void)run->Engine().SaveTrace(choice, path);
}

void MainFrame::TimeReferenceOptions() {
  // The dialog sets the working reference; every window follows it.
  if (RunTimeReferenceDialog(this, *this)) SetLocalTime(settings::UseLocalTime());
  UpdateCommands();
}

// ---- Scenario commands -------------------------------------------------------------

void MainFrame::NewScenario() {
  set_.NewScenario();
  UpdateCommands();
}

void MainFrame::OpenScenario() {
  set_.OpenScenarioDialog();
  UpdateCommands();
}

bool MainFrame::OpenPath(const std::string& path, scenario::OpenFrom from) {
  const bool opened = set_.OpenScenarioFile(path, from) != nullptr;
  UpdateCommands();
  return opened;
}

void MainFrame::SaveScenario() {
  scenario::OpenScenario* target = WindowScenario();
  if (target == nullptr) return;
  set_.SaveScenario(target);
  UpdateCommands();
}

void MainFrame::SaveScenarioAs() {
  scenario::OpenScenario* target = WindowScenario();
  if (target == nullptr) return;
  set_.SaveScenarioAs(target);
  UpdateCommands();
}

void MainFrame::CloseScenario() {
  if (scenario::OpenScenario* target = WindowScenario()) set_.CloseScenario(target);
  UpdateCommands();
}

void MainFrame::CloseAllScenarios() {
  set_.CloseAllScenarios();
  UpdateCommands();
}

void MainFrame::PartCloseRequested(PartWindow* window) {
  if (!edit_mode_ || RunStateNow() != execution::RS_IDLE) return;
  set_.CloseScenario(window->Scenario());
  UpdateCommands();
}

// ---- DocumentHost --------------------------------------------------------------------

void MainFrame::Show(const UserMessage& message) {
  QMessageBox box(BoxIcon(message.icon), orc::kAppCaption,
                  QString::fromStdString(message.text), QMessageBox::Ok, this);
  box.setObjectName("messageBox");
  box.exec();
}

std::optional<std::string> MainFrame::AskOpenPath() {
  QFileDialog dialog(this, "Open");
  dialog.setObjectName("openDialog");
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QtFileFilter(scenario::kFileFilter));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string> MainFrame::AskSavePath(const std::string& proposed) {
  return AskSaveFile(this, "saveDialog", "Save As", scenario::kFileFilter, scenario::kDefaultExtension, proposed);
}

scenario::Answer MainFrame::Ask(const std::string& question) {
  QMessageBox box(QMessageBox::Information, kAppCaption, QString::fromStdString(question),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
  box.setObjectName("questionBox");
  switch (box.exec()) {
    case QMessageBox::Yes:
      return scenario::Answer::Yes;
    case QMessageBox::No:
      return scenario::Answer::No;
    default:
      return scenario::Answer::Cancel;
  }
}

scenario::OpenScenario* MainFrame::WindowScenario() {
  if (PartWindow* window = ActivePartWindow()) return window->Scenario();
  return set_.Active();
}

void MainFrame::DefaultPlacement(PartWindow* window, int offset) {
  const QSize area = mdi_->viewport()->size();
  const int w = std::max(420, area.width() * 2 / 3);
  const int h = std::max(260, area.height() * 2 / 3);
  window->setGeometry(offset, offset, w, h);
}

void MainFrame::Added(scenario::OpenScenario& scenario) {
  auto* generator = new PartWindow(&scenario, true);
  auto* answering = new PartWindow(&scenario, false);
  generator->SetBrother(answering);
  answering->SetBrother(generator);
  for (PartWindow* window : {generator, answering}) {
    window->setWindowIcon(AppIcon());
    mdi_->addSubWindow(window);
    window->Lines()->Model()->SetTimeReference(local_time_ ? scenario::TimeReference::Local
                                                           : scenario::TimeReference::Utc);
    window->Results()->Model()->SetLocalTime(local_time_);
    connect(window, &PartWindow::CloseRequested, this, &MainFrame::PartCloseRequested);
    connect(window, &PartWindow::MovedByUser, this, [this](PartWindow*) {
      // Put back once the user lets go.
      QTimer::singleShot(0, this, [this] { PlaceRunningWindows(); });
    });
    connect(window, &PartWindow::EditPopup, this, &MainFrame::EditPopup);
    connect(window, &PartWindow::EditDoubleClick, this, &MainFrame::EditDoubleClick);
    // The Edit commands follow the selection.
    connect(window->Lines()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateCommands(); });
    connect(window, &PartWindow::TracePopup, this, [this](PartWindow* w, const QPoint& at) {
      if (std::unique_ptr<QMenu> popup = MakeTracePopup(w)) popup->exec(at);
    });
    connect(window, &PartWindow::Activated, this, [this](PartWindow* w) {
      if (mdi_->activeSubWindow() != w && mdi_->subWindowList().contains(w)) mdi_->setActiveSubWindow(w);
      // The Edit commands need the scenario pane: the focus may only have moved between panes.
      UpdateCommands();
    });
  }
  DefaultPlacement(generator, 0);
  DefaultPlacement(answering, 80);
  scenario.windows = generator;

  auto* root = new QTreeWidgetItem(tree_);
  root->setData(0, kPartItemRole, 0);
  for (bool gen : {true, false}) {
    auto* child = new QTreeWidgetItem(root);
    child->setData(0, kPartItemRole, gen ? 1 : 2);
    child->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(gen ? generator : answering)));
  }
  root->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(&scenario)));
  root->setExpanded(true);

  // The hint before showing: a changed row of a shown list lays out all its rows again.
  generator->Lines()->SetEditHint();
  answering->Lines()->SetEditHint();
  answering->show();
  generator->show();
  mdi_->setActiveSubWindow(generator);
  RefreshTitle(generator, execution::TAG_NONE);
  RefreshTitle(answering, execution::TAG_NONE);
  UpdateTree(scenario);
  UpdateMenuSet();
  SetStatusWithScenario(true);
}

void MainFrame::Removing(scenario::OpenScenario& scenario) {
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* root = tree_->topLevelItem(i);
    if (root->data(0, Qt::UserRole).value<void*>() == &scenario) {
      delete tree_->takeTopLevelItem(i);
      break;
    }
  }
  if (running_ == &scenario) running_ = nullptr;
  for (bool gen : {false, true}) {
    if (PartWindow* window = WindowOf(&scenario, gen)) {
      window->Detach();
      mdi_->removeSubWindow(window);
      window->deleteLater();
    }
  }
  scenario.windows = nullptr;
  // Ends its engine: no event of it follows.
  runs_.erase(scenario.id);
  if (set_.Count() == 1) {
    // The last one goes: back to the frame without scenario.
    QTimer::singleShot(0, this, [this] {
      if (!set_.Empty()) return;
      UpdateMenuSet();
      SetStatusWithScenario(false);
      UpdateCommands();
    });
  }
  // The window that comes to the front takes the marking for its scenario.
  QTimer::singleShot(0, this, [this] { SubWindowActivated(mdi_->activeSubWindow()); });
}

void MainFrame::Changed(scenario::OpenScenario& scenario) {
  for (bool gen : {true, false}) {
    if (PartWindow* window = WindowOf(&scenario, gen)) RefreshTitle(window, execution::TAG_LAST);
  }
  UpdateTree(scenario);
}

void MainFrame::ActiveChanged(scenario::OpenScenario* previous, scenario::OpenScenario* now) {
  if (previous != nullptr) UpdateTree(*previous);
  if (now != nullptr) UpdateTree(*now);
}

void MainFrame::RecentFile(const std::string& path) {
  recent_.Add(path);
  RebuildRecentMenu();
}

void MainFrame::UpdateTree(scenario::OpenScenario& scenario) {
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* root = tree_->topLevelItem(i);
    if (root->data(0, Qt::UserRole).value<void*>() != &scenario) continue;
    root->setText(0, QString::fromStdString(set_.TreeLabel(scenario)));
    QFont font = root->font(0);
    font.setBold(set_.Active() == &scenario);
    root->setFont(0, font);
    for (int c = 0; c < root->childCount(); ++c) {
      QTreeWidgetItem* child = root->child(c);
      const bool gen = child->data(0, kPartItemRole).toInt() == 1;
      const bool modified = gen ? scenario.data.bGeneratorModified : scenario.data.bAnsweringModified;
      child->setText(0, QString(gen ? scenario::kGeneratorPartName : scenario::kAnsweringPartName) +
                            (modified ? " *" : ""));
    }
    return;
  }
}

void MainFrame::TreeItemClicked(QTreeWidgetItem* item) {
  if (item == nullptr || item->data(0, kPartItemRole).toInt() == 0) return;
  auto* window = static_cast<PartWindow*>(item->data(0, Qt::UserRole).value<void*>());
  if (window == nullptr || mdi_->subWindowList().indexOf(window) < 0) return;
  window->raise();
  mdi_->setActiveSubWindow(window);
}

void MainFrame::SubWindowActivated(QMdiSubWindow* window) {
  if (auto* part = qobject_cast<PartWindow*>(window)) {
    if (set_.IndexOf(part->Scenario()) >= 0) set_.Activate(part->Scenario());
  }
  UpdateCommands();
}

void MainFrame::RefreshTitle(PartWindow* window, int code) {
  const int kind = PartIndex(window->IsGenerator());
  if (code == execution::TAG_LAST) code = last_tag_[kind];
  // As the events handled so far tell it: a title event of a run is composed with the run
  // still active even when the run has ended since.
  const bool run_active = run_shown_active_ && window->Scenario() == running_;
  const ScenarioRun* run = RunOf(window->Scenario());
  const bool finished = run != nullptr && run_active && window->Scenario() == running_ &&
                        run->Engine().Finished(window->IsGenerator() ? execution::PartId::Generator
                                                                     : execution::PartId::Answering);
  const std::string title =
      ComposeTitle(scenario::ScenarioSet::BaseTitle(*window->Scenario(), window->IsGenerator()), window->Modified(),
                   code, finished, run_active, window->windowTitle().toStdString());
  window->setWindowTitle(QString::fromStdString(title));
  last_tag_[kind] = code;
  UpdateTree(*window->Scenario());
}

// ---- Modes and layouts ---------------------------------------------------------------

bool MainFrame::EnterExecMode() {
  scenario::OpenScenario* active = set_.Active();
  if (!edit_mode_ || active == nullptr || RunStateNow() != execution::RS_IDLE) return false;
  PartWindow* generator = WindowOf(active, true);
  PartWindow* answering = WindowOf(active, false);
  if (generator == nullptr || answering == nullptr) return false;
  if (ActivePartWindow() != answering) mdi_->setActiveSubWindow(generator);

  tree_shown_ = tree_bar_->isVisible();
  tree_bar_->hide();
  int i = 0;
  for (PartWindow* window : {generator, answering}) {
    if (window->isMaximized() || window->isMinimized()) window->showNormal();
    saved_placement_[i++] = window->geometry();
    window->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    window->show();
    window->SplitPercent(50);
    window->Lines()->SetHint(kEndLineHint);
    window->Lines()->SetMarker(0, true);
  }
  if (run_setup_.session != nullptr && RunOf(active) == nullptr) {
    auto run = std::make_unique<ScenarioRun>(this, active->id, run_setup_, local_time_);
    run->Engine().SetScenario(&active->data);
    generator->Results()->Model()->SetSource(&run->Engine().Trace(execution::PartId::Generator));
    answering->Results()->Model()->SetSource(&run->Engine().Trace(execution::PartId::Answering));
    runs_[active->id] = std::move(run);
  } else if (ScenarioRun* run = RunOf(active)) {
    // The lines may have changed in edit mode; the name too.
    run->Engine().SetScenario(&active->data);
  }
  running_ = active;
  edit_mode_ = false;
  tiled_horizontally_ = false;
  mode_pane_->setText(kExecModeText);
  PlaceRunningWindows();
  UpdateCommands();
  return true;
}

bool MainFrame::EnterEditMode() {
  if (edit_mode_ || RunStateNow() != execution::RS_IDLE) return false;
  if (tree_shown_) tree_bar_->show();
  scenario::OpenScenario* scenario = running_;
  edit_mode_ = true;
  running_ = nullptr;
  if (scenario != nullptr) {
    int i = 0;
    for (bool gen : {true, false}) {
      PartWindow* window = WindowOf(scenario, gen);
      if (window == nullptr) continue;
      window->LeaveRunningPlacement();
      window->setWindowFlags(Qt::SubWindow);
      window->show();
      window->setGeometry(saved_placement_[i++]);
      window->SplitPercent(70);
      window->Lines()->ClearMarker();
      window->Lines()->SetEditHint();
      RefreshTitle(window, execution::TAG_NONE);
    }
  }
  mode_pane_->setText(kEditModeText);
  UpdateCommands();
  return true;
}

void MainFrame::PlaceRunningWindows() {
  if (edit_mode_ || running_ == nullptr) return;
  PartWindow* generator = WindowOf(running_, true);
  PartWindow* answering = WindowOf(running_, false);
  if (generator == nullptr || answering == nullptr) return;
  PartWindow* first = ActivePartWindow() == answering ? answering : generator;
  PartWindow* second = first->Brother();
  const QSize area = mdi_->viewport()->size();
  if (area.width() < 40 || area.height() < 40) {
    diag::Trace(diag::TRACE_MAJOR, "Can't place Active window for running mode");
    return;
  }
  // Over the windows of the other scenarios.
  second->raise();
  first->raise();
  if (tiled_horizontally_) {
    const int h = area.height() / 2;
    first->SetRunningPlacement(QRect(0, 0, area.width(), h));
    second->SetRunningPlacement(QRect(0, h, area.width(), area.height() - h));
  } else {
    const int w = area.width() / 2;
    first->SetRunningPlacement(QRect(0, 0, w, area.height()));
    second->SetRunningPlacement(QRect(w, 0, area.width() - w, area.height()));
  }
}

void MainFrame::TileVertical() {
  if (!edit_mode_) {
    tiled_horizontally_ = false;
    PlaceRunningWindows();
    return;
  }
  const QList<QMdiSubWindow*> windows = mdi_->subWindowList();
  QList<QMdiSubWindow*> shown;
  for (QMdiSubWindow* w : windows) {
    if (w->isVisible() && !w->isMinimized()) shown.append(w);
  }
  if (shown.isEmpty()) return;
  const QSize area = mdi_->viewport()->size();
  const int w = area.width() / static_cast<int>(shown.size());
  for (int i = 0; i < shown.size(); ++i) {
    shown[i]->showNormal();
    shown[i]->setGeometry(i * w, 0, i + 1 == shown.size() ? area.width() - i * w : w, area.height());
  }
}

void MainFrame::TileHorizontal() {
  if (!edit_mode_) {
    tiled_horizontally_ = true;
    PlaceRunningWindows();
    return;
  }
  QList<QMdiSubWindow*> shown;
  for (QMdiSubWindow* w : mdi_->subWindowList()) {
    if (w->isVisible() && !w->isMinimized()) shown.append(w);
  }
  if (shown.isEmpty()) return;
  const QSize area = mdi_->viewport()->size();
  const int h = area.height() / static_cast<int>(shown.size());
  for (int i = 0; i < shown.size(); ++i) {
    shown[i]->showNormal();
    shown[i]->setGeometry(0, i * h, area.width(), i + 1 == shown.size() ? area.height() - i * h : h);
  }
}

void MainFrame::ToggleToolbar(bool shown) {
  // The toolbar and the mode bar are one band.
  toolbar_->setVisible(shown);
  mode_bar_->setVisible(shown);
  UpdateCommands();
}

void MainFrame::ToggleScenarioList(bool shown) {
  tree_shown_ = shown;
  tree_bar_->setVisible(shown);
  UpdateCommands();
}

bool MainFrame::eventFilter(QObject* watched, QEvent* event) {
  // The client area changed size (main window resized, a bar shown or hidden).
  if (watched == mdi_->viewport() && event->type() == QEvent::Resize && !edit_mode_) {
    QTimer::singleShot(0, this, [this] { PlaceRunningWindows(); });
  }
  return QMainWindow::eventFilter(watched, event);
}

// ---- Runs and Packetron ----------------------------------------------------------------

void MainFrame::RunCommand(int id) {
  // Whether the command is available is decided by the engine when its turn comes; one that
  // is not is answered Ignored.
  ScenarioRun* run = edit_mode_ ? nullptr : RunOf(running_);
  if (run == nullptr) return;
  const PartWindow* window = ActivePartWindow();
  const execution::PartId part = window != nullptr && !window->IsGenerator() ? execution::PartId::Answering
                                                                              : execution::PartId::Generator;
  handling_command_ = true;
  handling_start_ = id == ID_CMD_RUN || id == ID_CMD_GO || id == ID_CMD_STEP;
  // The outcome comes back as a CommandDone event; nothing waits here.
  (void)run->Engine().Command(static_cast<execution::RunCommand>(id), part);
  UpdateCommands();
}

bool MainFrame::event(QEvent* event) {
  if (event->type() == RunQtEvent::Kind()) {
    HandleRunEvent(*static_cast<RunQtEvent*>(event));
    return true;
  }
  return QMainWindow::event(event);
}

void MainFrame::HandleRunEvent(const RunQtEvent& queued) {
  using execution::RunEventKind;
  ScenarioRun* run = nullptr;
  if (const auto it = runs_.find(queued.ScenarioId()); it != runs_.end()) run = it->second.get();
  scenario::OpenScenario* scenario = set_.Find(queued.ScenarioId());
  const execution::RunEvent& e = queued.Event();
  if (run != nullptr) run->Events().Taken(e);
  // Events of a closed scenario or of a run that is over are dropped.
  if (run == nullptr || scenario == nullptr || !run->Filter().Accept(e)) return;
  PartWindow* window = WindowOf(scenario, e.part == execution::PartId::Generator);
  if (window == nullptr) return;
  switch (e.kind) {
    case RunEventKind::LineMarked: {
      // The marker as it is now: the moves that came meanwhile were not posted.
      const execution::PartFlags& now = run->Engine().Part(e.part);
      if (!closing_) window->Lines()->SetMarkerSoon(now.nCurrentLine.load(), now.bCurrentOk.load());
      break;
    }
    case RunEventKind::TraceAdded:
      window->Results()->SyncSoon();
      if (reply_awaited_part_ == static_cast<int>(e.part)) ReplyAwaitedShown(-1);
      break;
    case RunEventKind::TraceCleared:
      window->Results()->Cleared();
      break;
    case RunEventKind::WaitTick: {
      const scenario::WaitProgress progress{static_cast<double>(e.elapsed_ms), static_cast<double>(e.remaining_ms)};
      window->Lines()->SetWaitProgress(e.line, e.on ? &progress : nullptr);
      break;
    }
    case RunEventKind::Title:
      RefreshTitle(window, e.tag);
      break;
    case RunEventKind::ResultsRefresh:
      if (e.on) {
        window->Results()->StartAnimation();
      } else {
        window->Results()->StopAnimation();
      }
      break;
    case RunEventKind::Message:
      if (app::bSilent.load()) {
        SilentSink silent(this);
        Report(&silent, e.message);
      } else {
        Report(this, e.message);
      }
      break;
    case RunEventKind::ActivateScenario:
      if (!closing_) mdi_->setActiveSubWindow(window);
      break;
    case RunEventKind::WaitingForPacketron:
      statusBar()->showMessage(QString("Waiting for Packetron on port %1").arg(e.port));
      break;
    case RunEventKind::PacketronReady:
    case RunEventKind::PacketronGaveUp:
      statusBar()->clearMessage();
      break;
    case RunEventKind::AutoSaveQuiet:
      if (e.on) {
        statusBar()->showMessage("The Trace File is saved again.", 10000);
      } else {
        const int64_t period_s = std::max<int64_t>(1, run->Engine().SavePeriodMs() / 1000);
        statusBar()->showMessage(QString("%1 Trying again every %2 s.")
                                     .arg(QString::fromLocal8Bit(e.message.text.c_str()))
                                     .arg(period_s));
      }
      break;
    case RunEventKind::ReplyAwaited:
      ReplyAwaitedShown(static_cast<int>(e.part), QString::fromStdString(e.message.text));
      break;
    case RunEventKind::CommandDone:
      handling_command_ = false;
      break;
    case RunEventKind::TraceSaved:
      if (e.code != 0) statusBar()->showMessage(QString::fromStdString(e.message.text));
      break;
    case RunEventKind::RunStarted:
    case RunEventKind::RunEnded:
      for (bool gen : {true, false}) {
        if (PartWindow* w = WindowOf(scenario, gen)) {
          w->Lines()->SetRunning(e.kind == RunEventKind::RunStarted);
          w->Results()->Sync();
        }
      }
      run_shown_active_ = e.kind == RunEventKind::RunStarted;
      if (e.kind == RunEventKind::RunEnded) handling_command_ = false;
      if (reply_awaited_part_ >= 0) ReplyAwaitedShown(-1);
      break;
    case RunEventKind::PartEnded:
    case RunEventKind::PartFailed:
      window->Results()->Sync();
      break;
    case RunEventKind::StepAwaited:
      break;
  }
  UpdateCommands();
}

void MainFrame::ReplyAwaitedShown(int part, const QString& text) {
  if (part >= 0) {
    statusBar()->showMessage(text);
  } else {
    statusBar()->clearMessage();
  }
  reply_awaited_part_ = part;
}

void MainFrame::PacketronCommand(PacketronWatch::Request request) {
  if (watch_ != nullptr) watch_->Ask(request);
}

// ---- Start-up, About and exit ----------------------------------------------------------

void MainFrame::LaunchRequest(const std::string& path) {
  diag::Trace(diag::TRACE_COMMAND, "Launch requested");
  bool opened = false;
  if (app::bOpenScenario.load() || app::bStartScenario.load()) {
    opened = OpenPath(path, scenario::OpenFrom::DialogOrCommandLine);
  }
  if (app::bStartScenario.load() && opened) {
    EnterExecMode();
    RunCommand(ID_CMD_RUN);
    app::bSilent = false;
  }
}

void MainFrame::ShowAbout() {
  QDialog about(this);
  about.setObjectName("aboutBox");
  about.setWindowTitle(kAboutCaption);
  auto* layout = new QVBoxLayout(&about);
  auto* row = new QHBoxLayout();
  auto* icon = new QLabel(&about);
  icon->setObjectName("aboutIcon");
  icon->setPixmap(AppIcon().pixmap(32, 32));
  auto* text = new QLabel(QString("Automation Tool for \"Packetron\" Version %1").arg(QApplication::applicationVersion()),
                          &about);
  text->setObjectName("aboutText");
  row->addWidget(icon);
  row->addSpacing(12);
  row->addWidget(text, 1);
  layout->addLayout(row);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &about);
  buttons->setObjectName("aboutButtons");
  connect(buttons, &QDialogButtonBox::accepted, &about, &QDialog::accept);
  layout->addWidget(buttons);
  about.exec();
}

void MainFrame::closeEvent(QCloseEvent* event) {
  if (closing_) {
    event->accept();
    return;
  }
  const bool running = RunStateNow() != execution::RS_IDLE;
  QMessageBox box(QMessageBox::Information, orc::kAppCaption,
                  running ? kCloseWhileRunningText : kCloseToolText, QMessageBox::Yes | QMessageBox::No, this);
  box.setObjectName(running ? "closeWhileRunningBox" : "closeToolBox");
  if (box.exec() != QMessageBox::Yes) {
    event->ignore();
    return;
  }
  if (running) {
    // The closing flag keeps the runners' last events off the windows; the run is stopped
    // and the engine ends with its scenario below, never waiting on a worker in a call.
    closing_ = true;
    if (ScenarioRun* run = RunOf(running_)) (void)run->Engine().Stop();
  }
  if (!set_.CloseAllScenarios()) {
    closing_ = false;
    event->ignore();
    UpdateCommands();
    return;
  }
  closing_ = true;
  recent_.Store();
  event->accept();
}

}  // namespace orc::ui
