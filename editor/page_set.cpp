#include "editor/page_set.h"

namespace orc::editor {

using namespace scenario;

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

std::array<ParameterPage*, PageSet::kPageCount> PageSet::All() {
  return {&startCnx,     &setCnx,         &stopCnx,          &selectInterface, &wait,
          &repeat,       &loadContext,    &ipExtra,          &downRemote,      &noParameters,
          &regStatsSender, &regStatsReceiver, &selectColumns, &setDelay,        &setGps,
          &setKairo,     &setSniffer,     &setFileMode};
}

ParameterPage& PageSet::PageForCode(int32_t code) {
  switch (code) {
    case G_DOWNLOAD_REMOTE:
    case A_DOWNLOAD_REMOTE:
      return downRemote;
    case G_LOAD_CONTEXT:
    case A_LOAD_CONTEXT:
      return loadContext;
    case G_REGISTER_STATS:
      return regStatsSender;
    case A_REGISTER_STATS:
      return regStatsReceiver;
    case G_REPEAT:
    case A_REPEAT:
      return repeat;
    case G_SELECT_COLUMNS:
    case A_SELECT_COLUMNS:
      return selectColumns;
    case G_SELECT_INTERFACE:
    case A_SELECT_INTERFACE:
      return selectInterface;
    case G_SET_FILE_MODE:
    case A_SET_FILE_MODE:
      return setFileMode;
    case G_SET_TIME_DEVICE:
    case A_SET_TIME_DEVICE:
      return setGps;
    case G_SET_SNIFFER:
    case A_SET_SNIFFER:
      return setSniffer;
    case G_SET_SPECIFIC:
    case A_SET_SPECIFIC:
      return setDelay;
    case G_SET_KAIRO:
    case A_SET_KAIRO:
      return setKairo;
    case G_SET_AND_START:
      return startCnx;
    case G_STOP_CONNECTIONS:
      return stopCnx;
    case G_WAIT:
    case A_WAIT:
      return wait;
    case G_LAUNCH_APPLICATION:
    case A_LAUNCH_APPLICATION:
      return ipExtra;
    case A_SET_CONNECTIONS:
      return setCnx;
    default:
      return noParameters;
  }
}

}  // namespace orc::editor
