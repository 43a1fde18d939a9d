#include <gtest/gtest.h>

#include "editor/my_edit.h"

namespace orc::editor {
namespace {

constexpr MyEditConfig kPort{true, false, 1, 65535, true, true, 5};
constexpr MyEditConfig kCounter{true, false, 1, 9999, false, true, 4};
constexpr MyEditConfig kHex{false, true, 0, 0, true, true, 2};

TEST(LeadingIntTest, ReadsTheLeadingDecimalNumber) {
  EXPECT_EQ(LeadingInt("8080x"), 8080);
  EXPECT_EQ(LeadingInt("x12"), 0);
  EXPECT_EQ(LeadingInt("-5"), 0);
  EXPECT_EQ(LeadingInt(""), 0);
  EXPECT_EQ(LeadingInt(" 7"), 0);
  // Absurdly long digit strings saturate instead of overflowing.
  EXPECT_GT(LeadingInt("99999999999999999999999999"), 999999999);
  EXPECT_EQ(ToInt32(LeadingInt("99999999999999999999999999")), INT32_MAX);
}

TEST(CMyEditTest, TypingRules) {
  OkState ok;
  CMyEdit port;
  port.Create(kPort, &ok);
  EXPECT_FALSE(port.TypeChar('a'));
  EXPECT_FALSE(port.TypeChar('-'));
  EXPECT_TRUE(port.TypeText("65535"));
  EXPECT_FALSE(port.TypeChar('1')) << "a sixth character cannot be typed";
  EXPECT_EQ(port.Text(), "65535");
  EXPECT_FALSE(port.Paste("1"));
  EXPECT_FALSE(port.Edit("12a"));
  EXPECT_EQ(port.Text(), "65535");
  EXPECT_TRUE(port.Backspace());
  EXPECT_EQ(port.Text(), "6553");

  CMyEdit dscp;
  dscp.Create(kHex, &ok);
  EXPECT_TRUE(dscp.TypeText("3f"));
  EXPECT_FALSE(dscp.TypeChar('g'));
  EXPECT_EQ(dscp.Text(), "3f");
  EXPECT_TRUE(dscp.Edit("A0"));

  CMyEdit counter;
  counter.Create(kCounter, &ok, "1");
  EXPECT_TRUE(counter.Edit("9999"));
  EXPECT_FALSE(counter.Edit("10000")) << "10000 needs five characters";

  // A loaded value may hold more, or other, characters than can be typed: it can still be
  // shortened, but nothing can be added to it.
  counter.SetText("123456");
  EXPECT_TRUE(counter.Backspace());
  EXPECT_EQ(counter.Text(), "12345");
  EXPECT_FALSE(counter.TypeChar('7'));
  counter.SetText("-5");
  EXPECT_TRUE(counter.Backspace());
  EXPECT_EQ(counter.Text(), "-");
  EXPECT_TRUE(counter.Edit("")) << "deleting the rest";
  EXPECT_FALSE(counter.Edit("-")) << "the minus sign cannot be typed back";
}

TEST(CMyEditTest, HexFieldLeftEmptyBecomes00AndIsNeverCounted) {
  OkState ok;
  CMyEdit dscp;
  dscp.Create(kHex, &ok);
  dscp.KillFocus();
  EXPECT_EQ(dscp.Text(), "00");
  dscp.Edit("ff");
  dscp.KillFocus();
  EXPECT_EQ(dscp.Text(), "ff");
  EXPECT_TRUE(ok.Enabled());
  EXPECT_EQ(ok.OutOfRangeCount(), 0);
}

TEST(CMyEditTest, RangeCheckCountsEachFieldOnceAndOkFollowsTheCount) {
  OkState ok;
  CMyEdit a, b;
  a.Create(kCounter, &ok, "1");
  b.Create(kPort, &ok);

  a.Edit("");  // empty not allowed
  a.KillFocus();
  a.KillFocus();  // failing again does not count twice
  EXPECT_TRUE(a.IsRed());
  EXPECT_EQ(ok.OutOfRangeCount(), 1);
  EXPECT_FALSE(ok.Enabled());

  b.Edit("0");
  b.KillFocus();
  EXPECT_EQ(ok.OutOfRangeCount(), 2);

  // Typing removes the red mark at once; the count waits for the next check.
  a.TypeChar('5');
  EXPECT_FALSE(a.IsRed());
  EXPECT_EQ(ok.OutOfRangeCount(), 2);
  a.KillFocus();
  EXPECT_EQ(ok.OutOfRangeCount(), 1);
  EXPECT_FALSE(ok.Enabled()) << "the other field is still out of range";

  b.Edit("");  // empty allowed for the port
  b.KillFocus();
  EXPECT_EQ(ok.OutOfRangeCount(), 0);
  EXPECT_TRUE(ok.Enabled());

  // A field that is already valid does not take the count below zero.
  b.KillFocus();
  EXPECT_EQ(ok.OutOfRangeCount(), 0);
}

TEST(CMyEditTest, EnterChecksAndTellsWhetherTheFocusMoves) {
  OkState ok;
  CMyEdit counter;
  counter.Create(kCounter, &ok, "12");
  EXPECT_TRUE(counter.PressEnter());
  counter.Edit("0");
  EXPECT_FALSE(counter.PressEnter());
  EXPECT_FALSE(ok.Enabled());
  EXPECT_TRUE(counter.IsRed());
}

TEST(CMyEditTest, UnmarkedFieldIsCountedButNotRed) {
  OkState ok;
  CMyEdit f;
  MyEditConfig config = kCounter;
  config.markInvalid = false;
  f.Create(config, &ok, "0");
  f.KillFocus();
  EXPECT_FALSE(f.IsRed());
  EXPECT_EQ(ok.OutOfRangeCount(), 1);
}

}  // namespace
}  // namespace orc::editor
