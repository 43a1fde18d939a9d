#include "cli/console_events.h"

#include <chrono>
#include <utility>

namespace orc::cli {

using execution::RunEvent;
using execution::RunEventKind;

void ConsoleEvents::Follow(const execution::TraceList* generator, const execution::TraceList* answering) {
  std::lock_guard<std::mutex> lock(mutex_);
  traces_ = {generator, answering};
  next_ = {};
}

void ConsoleEvents::Emit(RunEvent event) {
  switch (event.kind) {
    case RunEventKind::LineMarked:
    case RunEventKind::WaitTick:
    case RunEventKind::StepAwaited:
    case RunEventKind::Title:
    case RunEventKind::ResultsRefresh:
    case RunEventKind::ActivateScenario:
      return;
    default:
      break;
  }
  Item item;
  item.run = event.run;
  item.part = static_cast<int8_t>(execution::Index(event.part));
  item.line = event.line;
  item.code = static_cast<int8_t>(event.code);
  item.entry = event.kind == RunEventKind::TraceAdded;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Entries wait for the consumer's next look (it looks every few tens of milliseconds)
    // unless many are waiting: waking it for each one cost the runner a system call per
    // line. Everything else wakes it at once.
    wake = !item.entry || items_.size() == kWakeAt;
    items_.push_back(item);
    if (!item.entry) others_.push_back(std::move(event));
  }
  if (wake) wake_.notify_one();
}

std::vector<ConsoleEvent> ConsoleEvents::Take(int ms, size_t limit) {
  // Only the items are moved out under the lock: the runners emit meanwhile, and the events
  // are made up after.
  std::vector<Item> items;
  std::vector<RunEvent> others;
  std::array<const execution::TraceList*, execution::kPartCount> traces{};
  {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !others_.empty() || items_.size() >= kWakeAt; });
    traces = traces_;
    const size_t n = std::min(limit, items_.size());
    items.assign(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(n));
    items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(n));
    for (const Item& item : items) {
      if (item.entry) continue;
      others.push_back(std::move(others_.front()));
      others_.pop_front();
    }
  }
  struct Entry {
    size_t at;     // in the batch
    int part;
    size_t index;  // in the part's trace
  };
  std::vector<ConsoleEvent> batch;
  std::vector<Entry> entries;
  batch.reserve(items.size());
  size_t other = 0;
  for (const Item& item : items) {
    if (!item.entry) {
      batch.push_back(ConsoleEvent{std::move(others[other++]), {}});
      if (batch.back().kind == RunEventKind::TraceCleared) next_[static_cast<size_t>(item.part)] = 0;
      continue;
    }
    ConsoleEvent e;
    e.kind = RunEventKind::TraceAdded;
    e.run = item.run;
    e.part = static_cast<execution::PartId>(item.part);
    e.line = item.line;
    e.code = item.code;
    entries.push_back(Entry{batch.size(), item.part, next_[static_cast<size_t>(item.part)]++});
    batch.push_back(std::move(e));
  }
  // The entries are read outside the queue's lock (the runners keep emitting meanwhile),
  // each part's in one read: its entries of a batch follow one another.
  for (int part = 0; part < execution::kPartCount; ++part) {
    const execution::TraceList* trace = traces[static_cast<size_t>(part)];
    size_t first = 0, count = 0;
    for (const Entry& e : entries) {
      if (e.part != part) continue;
      if (count == 0) first = e.index;
      ++count;
    }
    if (trace == nullptr || count == 0) continue;
    std::vector<execution::TraceLine> read;
    read.reserve(count);
    trace->Read(first, count, &read);
    size_t k = 0;
    for (const Entry& e : entries) {
      if (e.part != part) continue;
      if (k < read.size() && e.index == first + k) batch[e.at].entry = read[k];
      ++k;
    }
  }
  return batch;
}

}  // namespace orc::cli
