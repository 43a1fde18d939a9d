#pragma once
// The ids of the main window's commands: the Edit commands are the line editing model's and
// the run commands the engine's; the window's own commands are numbered here.

#include "editor/part_editing.h"
#include "execution/run_state.h"

namespace orc::ui {

enum CommandId : int {
  // The mode bar's two buttons.
  ID_EDIT_MODE = 1,
  ID_EXEC_MODE,
  ID_FILE_NEW,
  ID_FILE_OPEN,
  ID_FILE_CLOSE,
  ID_FILE_SAVE,
  ID_FILE_SAVE_AS,
  ID_FILE_CLOSE_ALL,
  ID_APP_EXIT,
  ID_VIEW_TOOLBAR,
  ID_VIEW_STATUS_BAR,
  ID_VIEW_SCENARIO_LIST,
  ID_VIEW_TIME_REFERENCE,
  ID_TRACE_CLEAR,
  ID_TRACE_CLEAR_GENERATOR,
  ID_TRACE_CLEAR_ANSWERING,
  ID_TRACE_SAVE,
  ID_TRACE_SAVE_GENERATOR,
  ID_TRACE_SAVE_ANSWERING,
  ID_TRACE_OPTIONS,
  ID_PACKETRON_OPEN,
  ID_PACKETRON_CLOSE,
  ID_PACKETRON_TOP,
  ID_WINDOW_CASCADE,
  ID_WINDOW_TILE_VERT,
  ID_WINDOW_TILE_HORZ,
  ID_WINDOW_ARRANGE,
  ID_APP_ABOUT,
  ID_EDIT_CUT = editor::ID_EDIT_CUT,
  ID_EDIT_COPY = editor::ID_EDIT_COPY,
  ID_EDIT_PASTE_BEFORE = editor::ID_EDIT_PASTE_BEFORE,
  ID_EDIT_PASTE_AFTER = editor::ID_EDIT_PASTE_AFTER,
  ID_EDIT_DELETE = editor::ID_EDIT_DELETE,
  ID_EDIT_INSERT_BEFORE = editor::ID_EDIT_INSERT_BEFORE,
  ID_EDIT_INSERT_AFTER = editor::ID_EDIT_INSERT_AFTER,
  ID_EDIT_MODIFY = editor::ID_EDIT_MODIFY,
  ID_EDIT_INDENT = editor::ID_EDIT_INCREASE_INDENT,
  ID_EDIT_UNINDENT = editor::ID_EDIT_DECREASE_INDENT,
  ID_EDIT_SHIFT_DATE = editor::ID_EDIT_SHIFT_DATE_TIME,
  ID_EDIT_EXPORT = editor::ID_EDIT_EXPORT_TEXT,
  ID_EDIT_UNDO = editor::ID_EDIT_UNDO,
  ID_EDIT_REDO = editor::ID_EDIT_REDO,
  ID_CMD_REWIND = execution::CMD_REWIND,
  ID_CMD_RUN = execution::CMD_RUN,
  ID_CMD_STEP = execution::CMD_STEP,
  ID_CMD_GO = execution::CMD_GO,
  ID_CMD_PAUSE = execution::CMD_PAUSE,
  ID_CMD_STOP = execution::CMD_STOP,
  // Breakpoints, Run to Here and Find: numbered apart from the commands above.
  ID_CMD_TOGGLE_BREAKPOINT = 33010,
  ID_CMD_RUN_TO_HERE = 33011,
  ID_EDIT_FIND = 33012,
  // Numbered apart from the rest, so that no earlier id moves.
  ID_CMD_CHECK = 2401,
  ID_FILE_EXPORT_REPORT = 2402,
};

}  // namespace orc::ui
