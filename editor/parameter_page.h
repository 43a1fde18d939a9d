#pragma once
// ParameterPage: the common shape of the pages that fill a command's parameter block.
// A page object lives as long as the program; Create puts its inputs back to their
// defaults each time it is shown.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/controls.h"
#include "editor/my_edit.h"
#include "editor/page_fields.h"
#include "editor/page_messages.h"
#include "scenario/command_line.h"
#include "scenario/messages.h"
#include "scenario/param_fields.h"

namespace orc::editor {

using scenario::CommandLine;

class ParameterPage {
 public:
  explicit ParameterPage(MessageSink* sink) : sink_(sink) {}
  virtual ~ParameterPage() = default;
  ParameterPage(const ParameterPage&) = delete;
  ParameterPage& operator=(const ParameterPage&) = delete;

  // Inputs back to their defaults and enabling state; the OK state starts afresh.
  void Create() {
    ok_.Reset();
    DoCreate();
  }
  // Fills the inputs from an existing line (modify mode, right after Create).
  virtual void LoadParams(const CommandLine&) {}
  // Validates the inputs in their fixed order, reporting each failure; false when the line
  // must not be stored.
  virtual bool CheckParams() { return true; }
  // CheckParams, then the inputs into the parameter block of a zero-filled line.
  bool StoreParams(CommandLine& line) {
    if (!CheckParams()) return false;
    Write(line);
    return true;
  }

  OkState& Ok() { return ok_; }
  const OkState& Ok() const { return ok_; }
  MessageSink* Sink() const { return sink_; }
  void SetSink(MessageSink* sink) { sink_ = sink; }

  // The page for a generic widget: groups and fields in the order of the page's inputs,
  // with their current values and states.
  std::vector<FieldGroup> Groups();
  std::vector<PageField> Fields();
  // The user changes a field. False, with nothing changed, when there is no such field or it
  // cannot take input now (disabled or hidden, itself or its group) or refuses the value
  // (a character a number field filters out, a date that does not exist, ...).
  bool SetValue(std::string_view id, const FieldValue& value);
  // The user presses a button; a browse button passes the path chosen in its file chooser.
  bool Press(std::string_view id, std::string_view chosen = {});
  // The focus leaves a field: a number field runs its range check (Ok() may change), an
  // empty hexadecimal one becomes "00".
  bool Leave(std::string_view id);
  // Changes whenever Groups(), Fields() or Ok().Enabled() differ from what they were when
  // the revision was last read, whatever changed them.
  uint64_t Revision();

 protected:
  virtual void DoCreate() = 0;
  virtual void Write(CommandLine& line) const = 0;
  // Registers the page's inputs once, in their order on the page.
  virtual void BindFields(FieldBinder& binder) = 0;

  void Report(PageMsg msg) const { Show(sink_, msg); }
  // Refuses a text longer than its record field can hold.
  bool CheckFits(const std::string& text, const scenario::ParamField& field, std::string_view what) const {
    return CheckFits(text, scenario::FieldMaxChars(field), what);
  }
  bool CheckFits(const std::string& text, size_t maxChars, std::string_view what) const;

  OkState ok_;

 private:
  struct Shown {
    std::vector<FieldGroup> groups;
    std::vector<PageField> fields;
    bool ok = true;
    bool operator==(const Shown&) const = default;
  };
  void Bind();
  FieldBinding* Usable(std::string_view id);

  MessageSink* sink_;
  bool bound_ = false;
  std::vector<FieldBinding> bindings_;
  std::vector<GroupBinding> groupBindings_;
  Shown lastShown_;
  uint64_t revision_ = 0;
};

// The 16 connection boxes "1" to "16", with "All" and "None" where the page has them.
struct ConnectionBoxes {
  std::array<bool, scenario::kConnectionCount> box{};
  bool hasAllNone = true;

  void Reset() { box.fill(false); }
  void Set(int n, bool on) {
    if (n >= 1 && n <= scenario::kConnectionCount) box[static_cast<size_t>(n - 1)] = on;
  }
  bool Get(int n) const {
    return n >= 1 && n <= scenario::kConnectionCount && box[static_cast<size_t>(n - 1)];
  }
  void All() { box.fill(true); }
  void None() { box.fill(false); }
  int Count() const;
  void Store(int32_t (&set)[scenario::kConnectionCount]) const;
  // An element holding 1 checks its box.
  void Load(const int32_t (&set)[scenario::kConnectionCount]);
};

// Text of a number as a page shows it.
std::string Decimal(int64_t value);

}  // namespace orc::editor
