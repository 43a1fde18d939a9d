#include "execution/part_runner.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "link/packetron_messages.h"
#include "scenario/commands.h"
#include "platform/shell_command.h"
#include "platform/system_text.h"
#include "diag/debug_trace.h"

namespace orc::execution {

using link::CommandResult;
using link::FillResult;
using link::ResultCode;
using link::RpcStatus;
using scenario::CommandLine;

namespace {

unsigned ThreadId() { return static_cast<unsigned>(::gettid()); }

bool IsComment(int32_t code) { return code == scenario::G_COMMENT || code == scenario::A_COMMENT; }

void SetCode(CommandResult& r, const char* code) {
  std::memset(r.szCode, 0, sizeof r.szCode);
  std::memcpy(r.szCode, code, strnlen(code, sizeof r.szCode - 1));
}

void SetText(CommandResult& r, const std::string& text) {
  std::memset(r.szText, 0, sizeof r.szText);
  std::memcpy(r.szText, text.data(), text.size() < sizeof r.szText - 1 ? text.size() : sizeof r.szText - 1);
}

bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

}  // namespace

bool WaitParamsValid(const scenario::WaitParams& p) {
  switch (p.nWaitKind) {
    case scenario::WAIT_DATE_TIME:
      if (p.nYear < 1900 || p.nYear > 9999 || !InRange(p.nMonth, 1, 12)) return false;
      if (!InRange(p.nDay, 1, DaysInMonth(p.nYear, p.nMonth))) return false;
      [[fallthrough]];
    case scenario::WAIT_TIME_OF_DAY:
      return InRange(p.nHour, 0, 23) && InRange(p.nMinute, 0, 59) && InRange(p.nSecond, 0, 59);
    case scenario::WAIT_DAYS_TIME:
      return p.nDay >= 0 && p.nHour >= 0 && p.nMinute >= 0 && p.nSecond >= 0;
    case scenario::WAIT_DURATION:
      return p.nHour >= 0 && p.nMinute >= 0 && p.nSecond >= 0;
    default:
      return false;
  }
}

std::optional<int64_t> WaitLengthMs(const scenario::WaitParams& p, int64_t now) {
  if (!WaitParamsValid(p)) return -1;
  const int64_t h = p.nHour, m = p.nMinute, s = p.nSecond;
  switch (p.nWaitKind) {
    case scenario::WAIT_DATE_TIME: {
      const int64_t target = CalendarSeconds(p.nYear, p.nMonth, p.nDay, p.nHour, p.nMinute, p.nSecond);
      if (now > target) return std::nullopt;
      return (target - now + 1) * 1000;
    }
    case scenario::WAIT_TIME_OF_DAY: {
      const int64_t day = now - now % 86400;
      const int64_t tod = (h * 60 + m) * 60 + s;
      const int64_t target = now % 86400 > tod ? day + 86400 + tod : day + tod;
      if (now > target) return std::nullopt;
      return (target - now + 1) * 1000;
    }
    case scenario::WAIT_DAYS_TIME:
      return ((((static_cast<int64_t>(p.nDay) * 24 + h) * 60 + m) * 60 + s) + 1) * 1000;
    case scenario::WAIT_DURATION:
      return ((h * 60 + m) * 60 + s) * 1000 + 1;
    default:
      return -1;
  }
}

std::string DataLinkText(RpcStatus status, const SystemTime& local) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "Data link failed with Packetron. (RPC error code is %d at %02dh%02dmn%02ds)",
                status, local.wHour, local.wMinute, local.wSecond);
  return buf;
}

PartRunner::PartRunner(const RunnerContext& context)
    : c_(context), side_generator_(context.part == PartId::Generator) {}

bool PartRunner::Current() const { return c_.current_run == nullptr || c_.current_run->load() == c_.run; }

bool PartRunner::Running() const {
  // A Stop asked for this run counts before the command worker has carried it out.
  const bool stop_asked = c_.run != 0 && c_.flags->nStopRun.load() >= c_.run;
  return c_.flags->bRunning.load() && !stop_asked && Current();
}

bool PartRunner::MayShow() const { return !c_.flags->bClosing.load() && Current(); }

bool PartRunner::Fetch(int32_t i) {
  return c_.lines->Copy(c_.part, static_cast<size_t>(i), &line_, [this] { return Running(); }, &breakpoint_);
}

bool PartRunner::BreakHere(int32_t i) {
  // Let go at the line it held before: that line runs now, and the next time the part comes
  // to it (a loop) it holds again.
  if (held_at_ == i) {
    held_at_ = -1;
    return false;
  }
  if (c_.flags->State() != RS_RUNNING) return false;
  if (!breakpoint_ && c_.part_flags->nRunToLine.load() != i) return false;
  held_at_ = i;
  c_.part_flags->bGo.store(false);
  // The engine puts the run into steps: the other part holds before its next line, and
  // F11 and F5 act as in any step-by-step run.
  c_.reports->Notify(c_.part, MSG_BREAKPOINT, c_.run);
  return true;
}

void PartRunner::Mark(int32_t line, bool ok) {
  // The marker belongs to the current run; while the window closes it is left alone.
  if (!MayShow()) return;
  c_.part_flags->nCurrentLine.store(line);
  c_.part_flags->bCurrentOk.store(ok);
  RunEvent e;
  e.kind = RunEventKind::LineMarked;
  e.run = c_.run;
  e.part = c_.part;
  e.line = line;
  e.on = ok;
  c_.reports->Emit(std::move(e));
}

void PartRunner::ShowWait(int32_t index, bool waiting, int64_t elapsed_ms, int64_t remaining_ms) {
  if (!MayShow()) return;
  PartFlags& pf = *c_.part_flags;
  pf.bWaiting.store(waiting);
  pf.nElapsedMs.store(elapsed_ms);
  pf.nRemainingMs.store(remaining_ms);
  EmitWait(index);
}

void PartRunner::EmitWait(int32_t index) {
  const PartFlags& pf = *c_.part_flags;
  RunEvent e;
  e.kind = RunEventKind::WaitTick;
  e.run = c_.run;
  e.part = c_.part;
  e.line = index;
  e.on = pf.bWaiting.load();
  e.elapsed_ms = pf.nElapsedMs.load();
  e.remaining_ms = pf.nRemainingMs.load();
  c_.reports->Emit(std::move(e));
}

void PartRunner::AddTrace(const CommandResult& result, const CommandLine* line, int32_t index) {
  if (c_.flags->bClosing.load()) return;
  std::string text = ComposeTraceText(result, line, repeats_, true, c_.flags->State() == RS_RUNNING);
  TraceLine entry = MakeTraceLine(c_.clock->UtcNow(), result, text);
  // A runner left over from a stopped run writes nothing into the next run's trace: the run
  // is checked under the trace's lock, and a new run moves its number on before clearing.
  const TraceOrigin origin{line != nullptr ? index : -1, line != nullptr ? line->nCommand : -1};
  size_t at = 0;
  if (!c_.trace->AppendIf(entry, [this] { return Current(); }, origin, &at)) return;
  if (!MayShow()) return;
  RunEvent e;
  e.kind = RunEventKind::TraceAdded;
  e.run = c_.run;
  e.part = c_.part;
  e.index = static_cast<int64_t>(at);
  e.line = line != nullptr ? index : -1;
  e.code = ResultCode(result);
  c_.reports->Emit(std::move(e));
}

bool PartRunner::Handle(Outcome outcome, int32_t index, CommandResult& r, RpcStatus link_status) {
  const CommandLine& line = line_;
  switch (outcome) {
    case Outcome::StopScenario:
      FillResult(r, "0", kTextStopScenario);
      AddTrace(r, &line, index);
      return false;
    case Outcome::WaitAborted:
      FillResult(r, "2", kTextWaitAborted);
      AddTrace(r, &line, index);
      return false;
    case Outcome::TimePast:
      FillResult(r, "1", kTextTimePast);
      break;
    case Outcome::ExternalFailed: {
      char text[96];
      if (external_status_ == 1) {
        std::snprintf(text, sizeof text, "%s", kTextExternalNoStart);
      } else {
        std::snprintf(text, sizeof text, kTextExternalFailed, external_status_);
      }
      FillResult(r, "2", text);
      AddTrace(r, &line, index);
      return false;
    }
    case Outcome::EndRepeatNoLoop:
      FillResult(r, "1", kTextNoRepeat);
      break;
    case Outcome::WaitSkipped:
      FillResult(r, "0", kTextStepSkipped);
      break;
    case Outcome::LinkFailed: {
      // A failed request used to end the part as if it had finished. While the run goes on,
      // it now fails the part visibly: an error entry, the line marked failed, "[Break]".
      if (!Running()) return false;
      const SystemTime local = c_.clock->Now(true);
      diag::Trace(diag::TRACE_MAJOR, "RPC Error %d at %2.2d:%2.2d:%2.2d", link_status, local.wHour, local.wMinute,
                  local.wSecond);
      FillResult(r, "2", DataLinkText(link_status, local).c_str());
      Mark(index, false);
      AddTrace(r, &line, index);
      return false;
    }
    case Outcome::Handled: {
      const int32_t code = ResultCode(r);
      if (code == 2) {
        Mark(index, false);
        AddTrace(r, &line, index);
        return false;
      }
      if (code == 0) SetText(r, kTextSuccess);
      break;
    }
  }
  AddTrace(r, &line, index);
  return true;
}

Outcome PartRunner::Dispatch(int32_t& index, CommandResult& r, RpcStatus* link_status) {
  SetCode(r, "0");
  const CommandLine& line = line_;
  const bool generator = line.bGenerator != 0;
  const int32_t code = line.nCommand;
  const scenario::CommandInfo* info = scenario::FindPartCommand(code, generator);
  if (info == nullptr) return Outcome::Handled;  // not one of the part's commands: no action
  switch (info->action) {
    case scenario::RunAction::Comment:
      return Outcome::Handled;
    case scenario::RunAction::EndRepeat:
      return EndRepeat(generator, index);
    case scenario::RunAction::Repeat:
      repeats_.push_back(RepeatInformation{index + 1, 1, line.Get<scenario::RepeatParams>().nCount});
      return Outcome::Handled;
    case scenario::RunAction::StopScenario:
      return Outcome::StopScenario;
    case scenario::RunAction::Wait:
      if (c_.flags->State() == RS_STEP) return Outcome::WaitSkipped;
      return Wait(line, index, r);
    case scenario::RunAction::Launch:
      return Launch(line);
    case scenario::RunAction::Send:
      break;
  }
  return Send(line, index, r, link_status);
}

Outcome PartRunner::EndRepeat(bool generator, int32_t& index) {
  if (repeats_.empty()) return generator ? Outcome::Handled : Outcome::EndRepeatNoLoop;
  RepeatInformation& top = repeats_.back();
  if (top.nIteration == top.nCount) {
    repeats_.pop_back();
    return Outcome::Handled;
  }
  ++top.nIteration;
  index = top.nFirstLine - 1;
  return Outcome::Handled;
}

Outcome PartRunner::Wait(const CommandLine& line, int32_t index, CommandResult& r) {
  const scenario::WaitParams p = line.Get<scenario::WaitParams>();
  if (!WaitParamsValid(p)) {
    FillResult(r, "2", kTextBadWait);
    return Outcome::Handled;
  }
  auto stopped = [&] { return c_.flags->State() == RS_IDLE || !Running(); };
  bool shown = false;  // the Wait display is on
  bool resync = true;
  while (resync) {
    resync = false;
    const int64_t now = CalendarSeconds(c_.clock->Now(c_.local_time));
    std::optional<int64_t> length = WaitLengthMs(p, now);
    if (!length) {
      if (shown) ShowWait(index, false, 0, 0);
      return Outcome::TimePast;
    }
    const int64_t w = *length / 1000;
    int64_t start = c_.clock->TickMs() / 1000;
    ShowWait(index, true, 0, w * 1000);
    shown = true;
    int64_t e = 0;
    int passes = 0;
    while (e < w) {
      if (stopped()) break;
      while (c_.flags->State() == RS_PAUSED && Running()) {
        c_.clock->SleepMs(kWaitPassMs);
        ++start;  // paused time does not count
      }
      c_.clock->SleepMs(kWaitPassMs);
      e = c_.clock->TickMs() / 1000 - start;
      ShowWait(index, true, e * 1000, (w - e) * 1000);
      // Absolute targets are taken from the clock again now and then, so that a changed
      // system clock is followed.
      if (++passes % kWaitResyncPasses == 0 &&
          (p.nWaitKind == scenario::WAIT_DATE_TIME || p.nWaitKind == scenario::WAIT_TIME_OF_DAY) && e < w) {
        resync = true;
        break;
      }
    }
  }
  if (MayShow()) {
    c_.part_flags->bWaiting.store(false);
    EmitWait(index);
  }
  if (stopped()) return Outcome::WaitAborted;
  const RpcStatus st = c_.link->KeepAlive();
  if (st != link::kRpcOk) {
    char text[160];
    std::snprintf(text, sizeof text, "%s. Return code %d", kTextKeepAliveFailed, st);
    FillResult(r, "2", text);
  }
  return Outcome::Handled;
}

Outcome PartRunner::Launch(const CommandLine& line) {
  const scenario::LaunchAppParams p = line.Get<scenario::LaunchAppParams>();
  const std::string command(scenario::FieldText(p.szCommandLine));
  int status = 1;
  int error = 0;
  const int32_t pid = platform::StartShellCommand(command, &error);
  if (pid < 0) {
    diag::Trace(diag::TRACE_MAJOR, "CreateProcess failed.");
  } else {
    diag::Trace(diag::TRACE_WORKER, "CreateProcess '%s' done.", command.c_str());
    while (!platform::ChildEnded(pid, &status)) {
      if (c_.flags->bClosing.load()) {
        // The tool is closing: the application is left running and no longer watched; the
        // part ends without a trace line, as every part does while closing.
        diag::Trace(diag::TRACE_WORKER, "Application '%s' left running at close.", command.c_str());
        status = 1;
        break;
      }
      c_.clock->SleepMs(kExternalPollMs);
    }
    // The command line runs under /bin/sh, which reports a program it cannot find (127) or
    // cannot execute (126) with these statuses. That is the process that could not be
    // created, which counts as status 1 ("doesn't start").
    if (status == 126 || status == 127) status = 1;
  }
  if (status == 0) return Outcome::Handled;
  external_status_ = status;
  return Outcome::ExternalFailed;
}

Outcome PartRunner::Send(const CommandLine& line, int32_t index, CommandResult& r, RpcStatus* link_status) {
  CommandResult reply{};
  int32_t status = 0;
  errno = 0;
  const int64_t since = c_.part_flags->BeginCall(index, line.nCommand);
  const RpcStatus st = c_.link->SendCommand(side_generator_, line, reply, status);
  const int error = errno;
  c_.part_flags->EndCall(since);
  if (st != link::kRpcOk) {
    if (link_status) *link_status = st;
    return Outcome::LinkFailed;
  }
  if (status < 0) {
    char text[512];
    std::snprintf(text, sizeof text, "%s errno %d", platform::ErrorText(error).c_str(), error);
    FillResult(r, "2", text);
    return Outcome::Handled;
  }
  r = reply;
  // The reply's text must end inside its field whatever the peer sent.
  r.szText[sizeof r.szText - 1] = '\0';
  return Outcome::Handled;
}

void PartRunner::End(int32_t n, const CommandResult& r) {
  const bool running = Running();
  if (MayShow()) {
    RunEvent e;
    e.kind = RunEventKind::ResultsRefresh;
    e.run = c_.run;
    e.part = c_.part;
    e.on = false;
    c_.reports->Emit(std::move(e));
  }
  // Carries the run: a runner of an older run can never mark a newer run's part finished.
  // Marked before the engine hears of the end, so that it finds the part finished then.
  c_.part_flags->MarkFinished(c_.run);
  if (running) c_.reports->Notify(c_.part, ResultCode(r) == 2 ? MSG_PART_FAILED : MSG_PART_FINISHED, c_.run);
  if (n > 0 && !c_.flags->bClosing.load()) repeats_.clear();
}

void PartRunner::RunMode() {
  diag::Trace(diag::TRACE_WORKER, "Start of thread (x%x)", ThreadId());
  CommandResult r;
  FillResult(r, "0", "");
  const int32_t n = static_cast<int32_t>(c_.lines->Count(c_.part));
  int32_t i = 0;
  // Line i is marked already: the end of the line before marked the next one. Marking it
  // again would only repeat the same event once per line.
  bool marked = false;
  bool stepping = false;
  while (i < n && Running()) {
    if (i == 0) {
      CommandResult notice = r;
      SetText(notice, kTextStarting);
      AddTrace(notice, nullptr, -1);
    }
    while (c_.flags->State() == RS_PAUSED && Running()) {
      Mark(i, true);
      marked = true;
      c_.clock->SleepMs(kPauseHoldMs);
    }
    if (!marked) Mark(i, true);
    marked = false;
    if (!Fetch(i)) break;
    const CommandLine& line = line_;
    if (i == 0) side_generator_ = line.bGenerator != 0;
    if (IsComment(line.nCommand)) {
      ++i;
      Mark(i, true);
      marked = true;
      continue;
    }
    // A breakpoint here or in the other part turns the run into steps.
    if (c_.flags->State() == RS_STEP || BreakHere(i)) {
      stepping = true;
      break;
    }
    int32_t index = i;
    RpcStatus link_status = 0;
    const Outcome outcome = Dispatch(index, r, &link_status);
    if (!Handle(outcome, i, r, link_status)) break;
    i = index + 1;
    Mark(i, true);
    marked = true;
  }
  if (stepping) Steps(i, n, r);
  End(n, r);
  if (n > 0) {
    CommandResult notice;
    FillResult(notice, "1", side_generator_ ? kTextGeneratorStopped : kTextAnsweringStopped);
    AddTrace(notice, nullptr, -1);
  }
  diag::Trace(diag::TRACE_WORKER, "End of thread 2 (x%x)", ThreadId());
}

void PartRunner::StepMode() {
  diag::Trace(diag::TRACE_WORKER, "Start of Thread (x%x)", ThreadId());
  CommandResult r;
  FillResult(r, "0", "");
  const int32_t n = static_cast<int32_t>(c_.lines->Count(c_.part));
  Steps(0, n, r);
  End(n, r);
  diag::Trace(diag::TRACE_WORKER, "End of Thread 4 (x%x)", ThreadId());
  if (n > 0) {
    CommandResult notice;
    FillResult(notice, "1", side_generator_ ? kTextGeneratorStopped : kTextAnsweringStopped);
    AddTrace(notice, nullptr, -1);
  }
}

void PartRunner::Steps(int32_t i, int32_t n, CommandResult& r) {
  PartFlags& pf = *c_.part_flags;
  while (i < n && Running()) {
    bool held = false;
    while (!pf.bGo.load() && Running()) {
      held = true;
      c_.reports->Notify(c_.part, MSG_WAIT_NEXT_STEP, c_.run);
      c_.clock->SleepMs(kStepHoldMs);
    }
    if (!Running()) break;
    // A line the part waited before runs when let go, whether by F11 or by Go.
    if (held) held_at_ = i;
    if (c_.flags->State() != RS_RUNNING) pf.bGo.store(false);
    Mark(i, true);
    if (!Fetch(i)) break;
    const CommandLine& line = line_;
    if (i == 0) side_generator_ = line.bGenerator != 0;
    if (IsComment(line.nCommand)) {
      ++i;
      Mark(i, true);
      continue;
    }
    if (BreakHere(i)) continue;
    int32_t index = i;
    RpcStatus link_status = 0;
    const Outcome outcome = Dispatch(index, r, &link_status);
    if (!Handle(outcome, i, r, link_status)) break;
    i = index + 1;
    Mark(i, true);
    // The next step lands on a command: the comments after this line are passed over.
    while (i < n && Fetch(i) && IsComment(line_.nCommand)) {
      ++i;
      Mark(i, true);
    }
  }
}

}  // namespace orc::execution
