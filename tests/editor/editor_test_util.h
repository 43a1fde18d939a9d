/*
 * Lets the editor tests compare whole command records byte by byte and user messages in the order
 * they were shown. A test creates a page on a RecordingSink, stores it into a zeroed line and
 * compares that with a record built by Bytes. RunCheckCases does the message part for a table of
 * cases, with a new sink and page for each. The comparison covers every byte of a CommandLine, so
 * both sides have to start from zero.
 */
#pragma once
// Helpers shared by the editor tests: a sink that records messages and a builder for
// expected record bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "editor/clock.h"
#include "scenario/command_line.h"
#include "scenario/messages.h"
#include "scenario/scenario.h"

namespace orc::editor::test {

// The part of a UserMessage that tests compare: its string id and its text, both of which must be
// equal.
struct Msg {
  int id;
  std::string text;
  bool operator==(const Msg&) const = default;
};

// gtest finds this operator through the namespace of Msg and uses it to print readable messages
// when a comparison fails.
inline std::ostream& operator<<(std::ostream& os, const Msg& m) {
  return os << "{" << m.id << ", \"" << m.text << "\"}";
}

// Keeps copies of the messages in the order of the calls. Pages are given its address, so declare
// it before the page to make it outlive the page.
class RecordingSink : public MessageSink {
 public:
  void Show(const UserMessage& message) override { all.push_back(message); }
  std::vector<Msg> Messages() const {
    std::vector<Msg> out;
    for (const auto& m : all) out.push_back({m.nStringId, m.text});
    return out;
  }
  void Clear() { all.clear(); }
  std::vector<UserMessage> all;
};

// Expected bytes of a whole record: zero except where written.
class Bytes {
 public:
  // memset clears padding as well, which SameBytes compares like any other byte.
  Bytes() { std::memset(&line_, 0, sizeof line_); }
  Bytes& I32(size_t off, int32_t v) { return Put(off, &v, 4); }
  Bytes& I16(size_t off, int16_t v) { return Put(off, &v, 2); }
  Bytes& U8(size_t off, uint8_t v) { return Put(off, &v, 1); }
  Bytes& Str(size_t off, const std::string& s) { return Put(off, s.data(), s.size()); }
  // Connections are numbered from 1 and take a 4-byte flag each: with off 4, number 16 lands at 4
  // + 15 * 4 = 64. A number of 0 would write in front of off.
  Bytes& Connections(size_t off, std::initializer_list<int> numbers) {
    for (int n : numbers) I32(off + static_cast<size_t>(n - 1) * 4, 1);
    return *this;
  }
  const scenario::CommandLine& Line() const { return line_; }

 private:
  // memcpy works at any alignment, which odd offsets such as 349 need. The caller keeps off + n
  // within the record.
  Bytes& Put(size_t off, const void* p, size_t n) {
    std::memcpy(reinterpret_cast<uint8_t*>(&line_) + off, p, n);
    return *this;
  }
  scenario::CommandLine line_;
};

inline ::testing::AssertionResult SameBytes(const scenario::CommandLine& actual,
                                            const scenario::CommandLine& expected) {
  const auto* a = reinterpret_cast<const uint8_t*>(&actual);
  const auto* e = reinterpret_cast<const uint8_t*>(&expected);
  std::string diff;
  int shown = 0;
  for (size_t i = 0; i < sizeof(scenario::CommandLine); ++i) {
    // Only differing bytes are counted, and the first 12 are described. The first difference is
    // always among them, so an empty text means equal records.
    if (a[i] != e[i] && shown++ < 12) {
      diff += " @" + std::to_string(i) + ": " + std::to_string(a[i]) + " expected " +
              std::to_string(e[i]) + ";";
    }
  }
  if (diff.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "bytes differ:" << diff;
}

inline scenario::CommandLine ZeroLine() {
  scenario::CommandLine line;
  std::memset(&line, 0, sizeof line);
  return line;
}

inline int32_t I32At(const scenario::CommandLine& line, size_t off) {
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&line) + off, 4);
  return v;
}

// A page's check sequence: inputs set on a freshly created page, the messages in order
// and the result; a refused store writes nothing.
template <typename Page>
struct CheckCase {
  const char* name;
  std::function<void(Page&)> setup;
  std::vector<Msg> messages;
  bool result;
};

template <typename Page>
void RunCheckCases(const std::vector<CheckCase<Page>>& cases) {
  for (const auto& c : cases) {
    RecordingSink sink;
    Page page(&sink);
    page.Create();
    c.setup(page);
    scenario::CommandLine line = ZeroLine();
    EXPECT_EQ(page.StoreParams(line), c.result) << c.name;
    EXPECT_EQ(sink.Messages(), c.messages) << c.name;
    if (!c.result) {
      EXPECT_TRUE(SameBytes(line, ZeroLine())) << c.name << ": nothing stored";
    }
    // Checking leaves every input as typed.
    sink.Clear();
    // Only the result of this second run is compared, not its messages.
    EXPECT_EQ(page.CheckParams(), c.result) << c.name << " (again)";
  }
}

// A Wait line of the given kind whose date and time fields hold `t`.
inline scenario::CommandLine Wait(bool generator, int32_t kind, DateTime t) {
  scenario::CommandLine line = scenario::MakeLine(generator ? scenario::G_WAIT : scenario::A_WAIT, generator);
  // Fields that are not set below stay 0.
  scenario::WaitParams w{};
  w.nWaitKind = kind;
  w.nMonth = t.month;
  w.nYear = t.year;
  w.nDay = t.day;
  w.nHour = t.hour;
  w.nMinute = t.minute;
  w.nSecond = t.second;
  line.Set(w);
  return line;
}

}  // namespace orc::editor::test
