#pragma once
// One page object per page kind, owned by one dialog and reused each time it opens.

#include <array>
#include <cstddef>
#include <cstdint>

#include "editor/clock.h"
#include "editor/connection_pages.h"
#include "editor/device_pages.h"
#include "editor/flow_pages.h"
#include "editor/page_texts.h"
#include "editor/statistics_pages.h"

namespace orc::editor {

class PageSet {
 public:
  explicit PageSet(MessageSink* sink, const Clock& clock = DefaultClock());

  // The page of a command code; commands without parameters (and codes of no command)
  // get the no-parameter page.
  ParameterPage& PageForCode(int32_t code);
  MessageSink* Sink() const { return sink_; }
  // Every page, each once, in the order of the members below.
  static constexpr size_t kPageCount = 18;
  std::array<ParameterPage*, kPageCount> All();

  CComStartCnx startCnx;
  CComSetCnx setCnx;
  CComStopCnx stopCnx;
  CComSelectInterface selectInterface;
  CComWait wait;
  CComRepeat repeat;
  CComLoadContext loadContext;
  CComIPExtra ipExtra;
  CComDownRemote downRemote;
  CComNoParameters noParameters;
  CComRegStatsSender regStatsSender;
  CComRegStatsReceiver regStatsReceiver;
  CComSelectColumns selectColumns;
  CComSetDelay setDelay;
  CComSetGPS setGps;
  CComSetKairo setKairo;
  CComSetSniffer setSniffer;
  CComSetFileMode setFileMode;

 private:
  MessageSink* sink_;
};

}  // namespace orc::editor
