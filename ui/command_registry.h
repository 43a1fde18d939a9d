#pragma once
// Every command of the main window by its id: the action the menus, toolbar, keys and tests
// trigger, and the controller that owns it. A controller creates its menu, connects its
// actions and sets their enabling; the registry recomputes all of them at once.

#include <QAction>
#include <QHash>
#include <QObject>
#include <QString>
#include <initializer_list>
#include <vector>

class QMainWindow;
class QMenu;

namespace orc::ui {

class MainFrame;
class CommandRegistry;

// The part of the window that owns a group of commands.
class Controller : public QObject {
 public:
  explicit Controller(MainFrame& frame);
  // Sets the enabling and check marks of the commands this controller owns.
  virtual void UpdateEnabling() = 0;

 protected:
  MainFrame& frame_;
  CommandRegistry& commands_;
};

class CommandRegistry {
 public:
  explicit CommandRegistry(QMainWindow& window);

  // One menu item: its id, object name, text as the menu shows it (the accelerator after a
  // tab) and, where there is one, the status-bar prompt; id 0 is a separator.
  struct Item {
    int id;
    const char* name;
    const char* text;
    const char* prompt;
  };
  // A menu of the menu bar, appended after the ones added before it.
  QMenu* AddMenu(const char* name, const char* title);
  void AddItems(QMenu* menu, std::initializer_list<Item> items);
  // An action without a menu item (`menu` null) or at the end of `menu`.
  QAction* Add(QMenu* menu, int id, const char* object_name, const QString& text, const QString& tip = {});
  QAction* Action(int id) const { return actions_.value(id); }
  QMenu* Menu(const QString& object_name) const;
  void Enable(int id, bool on);
  // Connects a command's action to what it does; `context` going away disconnects it.
  template <typename Handler>
  void On(int id, QObject* context, Handler handler) {
    QObject::connect(actions_.value(id), &QAction::triggered, context, handler);
  }

  void Register(Controller* controller) { controllers_.push_back(controller); }
  // Every controller's enabling rule, now.
  void UpdateAll();

 private:
  QMainWindow& window_;
  QHash<int, QAction*> actions_;
  std::vector<Controller*> controllers_;
};

}  // namespace orc::ui
