/*
 * Builds the parameter pages of one dialog around a shared message sink and finds the page that
 * edits a given command code. A code is first mapped to a CommandPage kind by PageOf, and the kind
 * then selects a member. Callers get references or pointers to the members themselves, so what
 * they change on a page stays there until the next use.
 */
#include "editor/page_set.h"

#include "scenario/commands.h"

namespace orc::editor {

using namespace scenario;

// The pages take the sink parameter rather than sink_, which is declared last and so is not yet
// set while they are built. Only the wait page also receives the clock.
PageSet::PageSet(MessageSink* sink, const Clock& clock)
    : startCnx(sink),
      setCnx(sink),
      stopCnx(sink),
      selectInterface(sink),
      wait(sink, clock),
      repeat(sink),
      loadContext(sink),
      ipExtra(sink),
      downRemote(sink),
      noParameters(sink),
      regStatsSender(sink),
      regStatsReceiver(sink),
      selectColumns(sink),
      setDelay(sink),
      setGps(sink),
      setKairo(sink),
      setSniffer(sink),
      setFileMode(sink),
      sink_(sink) {}

// The pointers refer to members, so they are valid only while this PageSet lives. A new page needs
// kPageCount raised and an entry here; with too few entries the array would end in null pointers.
std::array<ParameterPage*, PageSet::kPageCount> PageSet::All() {
  return {&startCnx,     &setCnx,         &stopCnx,          &selectInterface, &wait,
          &repeat,       &loadContext,    &ipExtra,          &downRemote,      &noParameters,
          &regStatsSender, &regStatsReceiver, &selectColumns, &setDelay,        &setGps,
          &setKairo,     &setSniffer,     &setFileMode};
}

ParameterPage& PageSet::PageForCode(int32_t code) {
  // There is no default case, so a compiler can warn when a new CommandPage kind has no page here.
  switch (PageOf(code)) {
    case CommandPage::NoParameters: return noParameters;
    case CommandPage::DownloadRemote: return downRemote;
    case CommandPage::LoadContext: return loadContext;
    case CommandPage::RegStatsSender: return regStatsSender;
    case CommandPage::RegStatsReceiver: return regStatsReceiver;
    case CommandPage::Repeat: return repeat;
    case CommandPage::SelectColumns: return selectColumns;
    case CommandPage::SelectInterface: return selectInterface;
    case CommandPage::FileMode: return setFileMode;
    case CommandPage::TimeDevice: return setGps;
    case CommandPage::Sniffer: return setSniffer;
    case CommandPage::Specific: return setDelay;
    case CommandPage::Kairo: return setKairo;
    case CommandPage::StartCnx: return startCnx;
    case CommandPage::StopCnx: return stopCnx;
    case CommandPage::Wait: return wait;
    case CommandPage::LaunchApp: return ipExtra;
    case CommandPage::SetCnx: return setCnx;
  }
  // Reached only for a value outside the cases above; it keeps the function returning a valid
  // page.
  return noParameters;
}

}  // namespace orc::editor
