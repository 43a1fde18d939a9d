/*
 * Tests the pages for registering statistics, selecting columns and setting a refresh or sampling
 * period. Each page is created, filled in the way a user would, checked for the messages it
 * reports, and stored into a zeroed line whose bytes are compared with a line built by offset.
 * Create puts a page back to its starting state, so some tests call it again to reuse a page. For
 * the column page SetGenerator comes before Create, because the part decides which names are
 * listed and how many may be chosen.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <strings.h>

#include "editor/statistics_pages.h"
#include "editor_test_util.h"

namespace orc::editor {
namespace {

using namespace scenario;
using test::Bytes;
using test::Msg;
using test::RecordingSink;
using test::RunCheckCases;
using test::SameBytes;

const Msg k61250{61250,
                 "You must specify a filename and select at least one connection and data types "
                 "to export."};
const Msg k337{337,
               "The maximum number of columns handled by Excel is 255. The number of statistics "
               "and connections you have selected exceeds this limit of Excel.\nYou have to "
               "restrict to the most important statistics that you need, or to reduce the number "
               "of connections."};

// Connections count from 1 and statistics from 0. The RTT box is set even on a page that does not
// show it, which a test below makes use of.
void Fill(CComRegStats& p, int connections, int stats, bool rtt, bool activity) {
  p.fileName.Type("stats.csv");
  for (int n = 1; n <= connections; ++n) p.connections.Set(n, true);
  for (int i = 0; i < stats; ++i) p.stats[static_cast<size_t>(i)] = true;
  p.rttSummary.checked = rtt;
  p.activity.checked = activity;
}

TEST(RegisterStatsTest, ChecksAndColumnCounts) {
  using S = CComRegStatsSender;
  using R = CComRegStatsReceiver;
  // A row gives a name, the input, the messages expected in order, and the result of the check.
  // With 16 connections the count is 16 times the statistics plus 17: 15 statistics give 257, over
  // the limit of 255, and 14 give 241. RTT and activity together add 5, so 14 statistics still
  // pass at 246.
  RunCheckCases<S>({
      {"defaults", [](S&) {}, {k61250}, false},
      {"16 x 15 with RTT and activity: 262 columns",
       [](S& p) { Fill(p, 16, 15, true, true); }, {k337}, false},
      {"16 x 15 alone: 257 columns", [](S& p) { Fill(p, 16, 15, false, false); }, {k337}, false},
      {"16 x 14: 241 columns", [](S& p) { Fill(p, 16, 14, false, false); }, {}, true},
      {"16 x 14 with RTT and activity: 246 columns",
       [](S& p) { Fill(p, 16, 14, true, true); }, {}, true},
      {"no statistics box", [](S& p) { Fill(p, 1, 0, false, false); }, {k61250}, false},
      {"no connection", [](S& p) { Fill(p, 0, 3, false, false); }, {k61250}, false},
      {"no file name, too many columns",
       [](S& p) { Fill(p, 16, 15, false, false); p.fileName.text.clear(); }, {k61250, k337},
       false},
      {"file name too long",
       [](S& p) { Fill(p, 1, 1, false, false); p.BrowseResult(std::string(255, 'f')); },
       {{0, "The statistics file name is too long: at most 254 characters can be stored."}},
       false},
  });
  // 16 times 13 is 208; the same 17 and 2 for activity make 227. All the receiver's statistics
  // therefore fit even with every connection.
  RunCheckCases<R>({
      {"16 x 13 with activity: 227 columns", [](R& p) { Fill(p, 16, 13, false, true); }, {},
       true},
      {"file name only", [](R& p) { p.fileName.Type("x"); }, {k61250}, false},
  });
  RecordingSink sink;
  S p(&sink);
  p.Create();
  Fill(p, 16, 15, true, true);
  // 257 columns plus 5 for RTT and activity.
  EXPECT_EQ(p.ColumnCount(), 262);
  EXPECT_FALSE(p.CheckParams());
  ASSERT_EQ(sink.all.size(), 1u);
  EXPECT_EQ(sink.all[0].icon, MessageIcon::Error);
}

TEST(RegisterStatsTest, PagesAndStoredBytes) {
  CComRegStatsSender s(nullptr);
  s.Create();
  ASSERT_EQ(s.statLabels.size(), 15u);
  EXPECT_EQ(s.statLabels[1], "Tx Pkts Throughput");
  // Index 10 is Mean RTT here but Volume To Send on the receiver page, so a stored index has a
  // meaning only together with its part.
  EXPECT_EQ(s.statLabels[10], "Mean RTT");
  EXPECT_EQ(s.statLabels[11], "Jitter   ");
  EXPECT_TRUE(s.rttSummary.visible);
  EXPECT_EQ(s.activityLabel.text, "Include the IP Generator Activity statistics.");
  // Fill ticks no statistic here, so that the last one can be set alone. Its slot is at 4 + 14 * 4
  // = 60, directly before the connections at 64.
  Fill(s, 2, 0, true, false);
  s.stats[14] = true;
  CommandLine line = test::ZeroLine();
  ASSERT_TRUE(s.StoreParams(line));
  // Offsets: statistics 4, connections 64, file 128, RTT 384, activity 386.
  EXPECT_TRUE(SameBytes(
      line,
      Bytes().I32(4 + 14 * 4, 1).Connections(64, {1, 2}).Str(128, "stats.csv").I16(384, 1).Line()));

  CComRegStatsReceiver r(nullptr);
  r.Create();
  ASSERT_EQ(r.statLabels.size(), 13u);
  EXPECT_EQ(r.statLabels[10], "Volume To Send");
  EXPECT_FALSE(r.rttSummary.visible);
  EXPECT_EQ(r.activityLabel.text, "Include the IP Answering Activity statistics.");
  Fill(r, 1, 13, true, true);  // an RTT box the receiver page does not have
  line = test::ZeroLine();
  ASSERT_TRUE(r.StoreParams(line));
  Bytes expected;
  // Thirteen slots, at offsets 4 to 52. Nothing is expected at 384: a ticked RTT box must not be
  // stored by a page that does not show it.
  for (int i = 0; i < 13; ++i) expected.I32(4 + static_cast<size_t>(i) * 4, 1);
  expected.Connections(64, {1}).Str(128, "stats.csv").I16(386, 1);
  EXPECT_TRUE(SameBytes(line, expected.Line()));
}

TEST(SelectColumnsTest, ListsButtonsAndOk) {
  RecordingSink sink;
  CComSelectColumns p(&sink);
  p.SetGenerator(true);
  p.Create();
  ASSERT_EQ(p.available.size(), 15u);
  // The names are listed alphabetically, not in the order of their stored indexes.
  EXPECT_EQ(std::vector<std::string>(p.available.begin(), p.available.begin() + 5),
            (std::vector<std::string>{"Jitter   ", "Max RTT", "Mean RTT", "Min RTT",
                                      "Remaining Volume"}));
  EXPECT_EQ(p.available.back(), "Volume To Send");
  EXPECT_EQ(p.noteStringId, 229);
  EXPECT_EQ(p.note,
            "Up to 7 columns can be selected in the \"IP Generator Traffic + Statistics\" tab.");
  // With nothing selected no button is enabled, and Add called anyway must refuse.
  EXPECT_FALSE(p.addEnabled || p.removeEnabled || p.upEnabled || p.downEnabled);
  EXPECT_FALSE(p.Add());

  // Index 0 is a new name each time, because Add takes the selected one out of the list. It also
  // drops the selection, so the button goes off until another name is selected.
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(p.SelectAvailable(0));
    EXPECT_TRUE(p.addEnabled);
    ASSERT_TRUE(p.Add());
    EXPECT_FALSE(p.addEnabled);
    EXPECT_TRUE(p.Ok().Enabled());
  }
  // Adding does not enforce the limit: the eighth column goes in, and the page then turns the list
  // red, disables OK and fails the check.
  ASSERT_TRUE(p.SelectAvailable(0));
  ASSERT_TRUE(p.Add());
  EXPECT_EQ(p.chosen.size(), 8u);
  EXPECT_FALSE(p.Ok().Enabled());
  EXPECT_TRUE(p.ChosenListRed());
  EXPECT_FALSE(p.CheckParams());
  EXPECT_EQ(sink.Messages(), (std::vector<Msg>{{61217, "You can't specify more than 7 items."}}));

  // The first entry cannot go up and the last of the eight, at index 7, cannot go down; an entry
  // between them can do both.
  ASSERT_TRUE(p.SelectChosen(0));
  EXPECT_TRUE(p.removeEnabled);
  EXPECT_FALSE(p.upEnabled);
  EXPECT_TRUE(p.downEnabled);
  ASSERT_TRUE(p.SelectChosen(7));
  EXPECT_TRUE(p.upEnabled);
  EXPECT_FALSE(p.downEnabled);
  ASSERT_TRUE(p.SelectChosen(3));
  EXPECT_TRUE(p.upEnabled && p.downEnabled && p.removeEnabled);
  // Copied, as the list is about to be reordered. The name starts at index 3, goes up to 2 and
  // then down twice to 4, with the selection following it.
  const std::string third = p.chosen[3];
  ASSERT_TRUE(p.MoveUp());
  EXPECT_EQ(p.chosen[2], third);
  EXPECT_EQ(p.chosenSel, 2);
  ASSERT_TRUE(p.MoveDown());
  ASSERT_TRUE(p.MoveDown());
  EXPECT_EQ(p.chosen[4], third);

  // Back at seven columns the page is valid again. The removed entry was the selected one, so its
  // three buttons go off.
  ASSERT_TRUE(p.Remove());
  EXPECT_EQ(p.chosen.size(), 7u);
  EXPECT_TRUE(p.Ok().Enabled());
  EXPECT_FALSE(p.ChosenListRed());
  EXPECT_FALSE(p.removeEnabled || p.upEnabled || p.downEnabled);
  EXPECT_TRUE(std::is_sorted(p.available.begin(), p.available.end(),
                             [](const std::string& a, const std::string& b) {
                               // Ignores case, as the page's own order must for this to hold.
                               return strcasecmp(a.c_str(), b.c_str()) < 0;
                             }))
      << "a removed column goes back to its alphabetical place";

  // Selecting in one list clears the other.
  ASSERT_TRUE(p.SelectChosen(1));
  ASSERT_TRUE(p.SelectAvailable(0));
  EXPECT_EQ(p.chosenSel, -1);
  EXPECT_FALSE(p.removeEnabled);
  ASSERT_TRUE(p.SelectChosen(1));
  EXPECT_EQ(p.availableSel, -1);
  EXPECT_FALSE(p.addEnabled);
}

TEST(SelectColumnsTest, StoredIndexesPerPart) {
  // Selects by name, because an index changes whenever a column is added. A name that is missing
  // ends only this helper, not the test that called it.
  auto choose = [](CComSelectColumns& p, const std::vector<std::string>& names) {
    for (const auto& n : names) {
      const auto it = std::find(p.available.begin(), p.available.end(), n);
      ASSERT_NE(it, p.available.end()) << n;
      p.SelectAvailable(static_cast<int>(it - p.available.begin()));
      p.Add();
    }
  };
  CComSelectColumns p(nullptr);
  p.SetGenerator(true);
  p.Create();
  CommandLine line = test::ZeroLine();
  ASSERT_TRUE(p.StoreParams(line));
  Bytes none;
  // An unused slot holds -1, since 0 is the index of a real statistic.
  for (int i = 0; i < 7; ++i) none.I32(4 + static_cast<size_t>(i) * 4, -1);
  EXPECT_TRUE(SameBytes(line, none.Line())) << "an empty selection stores seven -1";

  choose(p, {"Mean RTT", "Tx Throughput"});
  line = test::ZeroLine();
  ASSERT_TRUE(p.StoreParams(line));
  // The slots keep the order of choosing: Mean RTT, index 10, comes before Tx Throughput, index 0.
  // The base line is copied so that later checks can start from it again.
  EXPECT_TRUE(SameBytes(line, Bytes(none).I32(4, 10).I32(8, 0).Line()));

  // Create after the change of part lists the receiver's names and forgets the two columns chosen
  // before.
  p.SetGenerator(false);
  p.Create();
  EXPECT_EQ(p.available.size(), 13u);
  EXPECT_EQ(p.noteStringId, 230);
  choose(p, {"Volume To Send", "Data Not Echoed", "Jitter   ", "Rx Volume", "Tx Packets"});
  line = test::ZeroLine();
  ASSERT_TRUE(p.StoreParams(line));
  // Five columns use the slots at offsets 4 to 20; the last two of the seven stay at -1.
  EXPECT_TRUE(SameBytes(line, Bytes(none).I32(4, 10).I32(8, 8).I32(12, 11).I32(16, 6).I32(20, 3).Line()));
  // A sixth column goes over the limit of this part, which has its own message and number.
  choose(p, {"Tx Volume"});
  RecordingSink sink;
  p.SetSink(&sink);
  EXPECT_FALSE(p.CheckParams());
  EXPECT_EQ(sink.Messages(), (std::vector<Msg>{{61216, "You can't specify more than 5 items."}}));

  // Loading: slots outside the table or past the part's limit, and repeats, are unused.
  p.SetGenerator(false);
  p.Create();
  // 12 is the last valid index and is kept, 13 lies outside the table, the second 12 is a repeat,
  // 0 is kept, and the 1 at offset 24 sits in the sixth slot, past the limit of five. Two columns
  // remain, so 11 of 13 are still available.
  p.LoadParams(Bytes(none).I32(4, 12).I32(8, 13).I32(12, 12).I32(16, 0).I32(24, 1).Line());
  EXPECT_EQ(p.chosen, (std::vector<std::string>{"Seq. Num. Errors", "Tx Throughput"}));
  EXPECT_EQ(p.available.size(), 11u);
}

TEST(SetDelayTest, ChecksAndBytes) {
  const Msg refresh{61257, "Use an integer between 1 and 60 to specify the refresh time."};
  const Msg sampling{61258,
                     "Use an integer between 1 and 60 to specify the throughput sampling period."};
  using P = CComSetDelay;
  // Only the chosen period is checked: a refresh time of 99 brings no message once sampling is
  // chosen, but the empty sampling period does.
  RunCheckCases<P>({
      {"defaults: empty refresh time", [](P&) {}, {refresh}, false},
      {"refresh 61", [](P& p) { p.refreshTime.Edit("61"); }, {refresh}, false},
      {"sampling chosen, refresh ignored",
       [](P& p) { p.refreshTime.Edit("99"); p.ChooseSamplingPeriod(); }, {sampling}, false},
      {"sampling 60", [](P& p) { p.ChooseSamplingPeriod(); p.samplingPeriod.Edit("60"); }, {},
       true},
  });
  P p(nullptr);
  p.Create();
  EXPECT_TRUE(p.refreshTime.enabled);
  EXPECT_FALSE(p.samplingPeriod.enabled);
  p.refreshTime.Edit("5");
  p.ChooseSamplingPeriod();
  EXPECT_FALSE(p.refreshTime.enabled);
  p.samplingPeriod.Edit("30");
  CommandLine line = test::ZeroLine();
  ASSERT_TRUE(p.StoreParams(line));
  // Refresh time is stored at offset 4 and sampling period at 8. The 5 typed earlier stays out of
  // the line while sampling is chosen.
  EXPECT_TRUE(SameBytes(line, Bytes().I32(8, 30).Line()));
  p.ChooseRefreshTime();
  line = test::ZeroLine();
  ASSERT_TRUE(p.StoreParams(line));
  // The 5 was kept in its disabled field and is stored once refresh is chosen again, while offset
  // 8 stays zero.
  EXPECT_TRUE(SameBytes(line, Bytes().I32(4, 5).Line()));

  P q(nullptr);
  q.Create();
  // The line has no field for the choice itself: a value at offset 8 makes the page choose
  // sampling.
  q.LoadParams(Bytes().I32(8, 12).Line());
  EXPECT_TRUE(q.sampling);
  EXPECT_EQ(q.samplingPeriod.Text(), "12");
  q.Create();
  // With both values zero the page falls back to refresh time and shows an empty field, not a 0.
  q.LoadParams(test::ZeroLine());
  EXPECT_FALSE(q.sampling);
  EXPECT_EQ(q.refreshTime.Text(), "");
}

}  // namespace
}  // namespace orc::editor
