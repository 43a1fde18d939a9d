#pragma once
// ParameterPage: the common shape of the pages that fill a command's parameter block.
// A page object lives as long as the program; Create puts its inputs back to their
// defaults each time it is shown.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/controls.h"
#include "editor/my_edit.h"
#include "editor/page_messages.h"
#include "scenario/command_line.h"
#include "scenario/messages.h"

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
  virtual void LoadParams(const CommandLine& line) { (void)line; }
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

 protected:
  virtual void DoCreate() = 0;
  virtual void Write(CommandLine& line) const = 0;

  void Report(PageMsg msg) const { Show(sink_, msg); }
  // Refuses a text longer than the record field of N bytes can hold with its NUL.
  template <size_t N>
  bool CheckFits(const std::string& text, std::string_view what) const {
    return CheckFits(text, N - 1, what);
  }
  bool CheckFits(const std::string& text, size_t maxChars, std::string_view what) const;

  OkState ok_;

 private:
  MessageSink* sink_;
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
