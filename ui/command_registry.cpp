/*
 * Builds the main window's menus and actions from tables of items, and files each action under its
 * command id so that controllers can connect and enable it by that id. A controller registers
 * itself as it is constructed. Opening a menu made here first runs UpdateEnabling on the
 * registered controllers. Menus are looked up again by object name, so one controller can append
 * to a menu that another created.
 */
#include "ui/command_registry.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "ui/main_frame.h"

namespace orc::ui {

namespace {

// Reads the key after the tab: "Toggle Breakpoint\tF9" gives F9, and a text without a tab gives an
// empty sequence. Spaces go and three key names are respelled before QKeySequence parses the text.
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

}  // namespace

// The frame becomes the QObject parent and so deletes the controller; the registry holds only a
// plain pointer to it.
Controller::Controller(MainFrame& frame) : QObject(&frame), frame_(frame), commands_(frame.Commands()) {
  commands_.Register(this);
}

CommandRegistry::CommandRegistry(QMainWindow& window) : window_(window) {}

QAction* CommandRegistry::Add(QMenu* menu, int id, const char* object_name, const QString& text,
                              const QString& tip) {
  auto* action = new QAction(&window_);
  action->setObjectName(object_name);
  const int tab = text.indexOf('\t');
  action->setText(text);
  QString tool_tip = tab >= 0 ? text.left(tab) : text;
  tool_tip.remove('&');
  action->setToolTip(tool_tip);
  action->setIconText(tool_tip);
  if (!tip.isEmpty()) action->setStatusTip(tip);
  action->setData(id);
  if (menu != nullptr) menu->addAction(action);
  // Adding an id again redirects lookups to the new action, while the former one stays in its
  // menu.
  actions_.insert(id, action);
  return action;
}

QMenu* CommandRegistry::Menu(const QString& object_name) const {
  return window_.menuBar()->findChild<QMenu*>(object_name);
}

QMenu* CommandRegistry::AddMenu(const char* name, const char* title) {
  QMenu* menu = window_.menuBar()->addMenu(title);
  menu->setObjectName(name);
  menu->menuAction()->setObjectName(QString(name) + "Title");
  menu->setToolTipsVisible(false);
  QObject::connect(menu, &QMenu::aboutToShow, &window_, [this] { UpdateAll(); });
  return menu;
}

void CommandRegistry::AddItems(QMenu* menu, std::initializer_list<Item> items) {
  for (const Item& item : items) {
    if (item.id == 0) {
      menu->addSeparator();
      continue;
    }
    const QString text = QString::fromUtf8(item.text);
    QAction* action = Add(menu, item.id, item.name, text, item.prompt != nullptr ? QString::fromUtf8(item.prompt) : QString());
    const QKeySequence key = KeyOf(item.text);
    if (!key.isEmpty()) {
      // With a real shortcut set, the menu shows the key from it, so the text after the tab is cut
      // off.
      action->setText(text.left(text.indexOf('\t')));
      action->setShortcut(key);
      action->setShortcutContext(Qt::WindowShortcut);
    }
  }
}

void CommandRegistry::Enable(int id, bool on) {
  if (QAction* action = actions_.value(id)) action->setEnabled(on);
}

void CommandRegistry::UpdateAll() {
  for (Controller* controller : controllers_) controller->UpdateEnabling();
}

}  // namespace orc::ui
