#pragma once
// Windows and modes: the part windows of every open scenario and their titles, the Window
// menu's arrangements, edit and exec mode (the mode bar's buttons) with the exec mode's
// side-by-side placement, and the About box.

#include <QRect>

#include "execution/run_state.h"
#include "scenario/scenario_set.h"
#include "ui/command_registry.h"

class QMdiSubWindow;

namespace orc::ui {

class PartWindow;

// In exec mode each part window is half the main window's width less this many pixels.
inline constexpr int kRunningWidthMargin = 13;

class WindowController : public Controller {
 public:
  explicit WindowController(MainFrame& frame);
  void UpdateEnabling() override;

  bool EditMode() const { return edit_mode_; }
  bool TiledHorizontally() const { return tiled_horizontally_; }
  bool EnterExecMode();
  bool EnterEditMode();
  // Re-applies the exec-mode arrangement.
  void PlaceRunningWindows();
  void TileVertical();
  void TileHorizontal();
  void ShowAbout();

  // The two part windows of a scenario the documents opened, and their going.
  void AddScenario(scenario::OpenScenario& scenario);
  void RemoveScenario(scenario::OpenScenario& scenario);
  // Refreshes a part window's title with a tag code (title tags of execution/run_state.h).
  void RefreshTitle(PartWindow* window, int code);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateMenus();
  PartWindow* NewPartWindow(scenario::OpenScenario& scenario, bool generator);
  void DefaultPlacement(PartWindow* window, int offset);
  void SubWindowActivated(QMdiSubWindow* window);
  // Edit mode's tilings: the shown windows side by side or one above the other.
  void Tile(bool horizontally);

  bool edit_mode_ = true;
  bool tiled_horizontally_ = false;
  QRect saved_placement_[2];
  int last_tag_[2] = {execution::TAG_NONE, execution::TAG_NONE};
};

}  // namespace orc::ui
