// The page's store: the ring that reconnecting streams are replayed from, and the
// bounded, thinned history of each board that the chart is drawn from.
#include "logger/web/live_store.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrin_log {
namespace {

Record Reading(std::int64_t time_ms, const std::string& port, std::int32_t millivolts) {
  return Record{time_ms, port, RecordKind::Reading, millivolts, 2};
}

// Events carry no measured value, so the last two fields are zero.
Record Event(std::int64_t time_ms, const std::string& port, RecordKind kind) {
  return Record{time_ms, port, kind, 0, 0};
}

TEST(LiveStoreTest, ReplaysWhatIsStillInTheRingAndTellsWhenSomeIsGone) {
  // The first limit is the length of the ring, the second that of each board's history. Records
  // are numbered from 1, so after 20 of them a ring of 8 holds 13 to 20.
  LiveStore store(StoreLimits{8, 64});
  for (int i = 1; i <= 20; ++i) store.OnRecord(Reading(i, i % 2 ? "a" : "b", i));

  // Since gives the records after the number passed: 15 to 20, six in all.
  const ReplayBatch recent = store.Since(14, 100);
  EXPECT_FALSE(recent.missed);
  ASSERT_EQ(recent.records.size(), 6u);
  EXPECT_EQ(recent.records.front().seq, 15u);
  EXPECT_EQ(recent.records.back().millivolts, 20);
  // A record names its board by an index into port_json, whose entries are already quoted. Record
  // 20 is even, so it belongs to "b".
  EXPECT_EQ((*recent.port_json)[recent.records.back().board], "\"b\"");

  const ReplayBatch oldest_kept = store.Since(12, 100);  // 13..20: exactly the ring
  EXPECT_FALSE(oldest_kept.missed);
  EXPECT_EQ(oldest_kept.records.size(), 8u);

  // The next record wanted is 12, which has just dropped out of the ring.
  const ReplayBatch gone = store.Since(11, 100);
  EXPECT_TRUE(gone.missed);
  EXPECT_EQ(gone.last_seq, 20u);

  const ReplayBatch limited = store.Since(14, 4);
  EXPECT_EQ(limited.records.size(), 4u);
  // The last number handed out, not the newest stored, so that a client can ask again from 18 and
  // lose nothing.
  EXPECT_EQ(limited.last_seq, 18u);

  EXPECT_TRUE(store.Since(20, 100).records.empty());
  EXPECT_TRUE(store.Since(99, 100).records.empty());  // a client ahead of the run starts from now
}

TEST(LiveStoreTest, AFullHistoryIsThinnedButKeepsEveryGapAndTheWholeRun) {
  LiveStore store(StoreLimits{16, 100});
  store.OnRecord(Event(0, "a", RecordKind::Start));
  for (int i = 1; i <= 1000; ++i) {
    store.OnRecord(Reading(i, "a", i));
    // Falls at 50, 150 and so on up to 950: ten events, which with the start and 1000 readings
    // make 1011 records.
    if (i % 100 == 50) store.OnRecord(Event(i, "a", RecordKind::PortLost));
  }
  BoardHistory history;
  ASSERT_TRUE(store.History("a", history));
  EXPECT_LE(history.records.size(), 100u);
  // A lower bound as well, so that thinning which throws away nearly everything fails.
  EXPECT_GE(history.records.size(), 40u);
  EXPECT_EQ(history.records.front().kind, RecordKind::Start);
  EXPECT_EQ(history.records.back().millivolts, 1000);
  int lost = 0;
  for (std::size_t i = 1; i < history.records.size(); ++i) {
    EXPECT_LE(history.records[i - 1].seq, history.records[i].seq);
    lost += history.records[i].kind == RecordKind::PortLost;
  }
  EXPECT_EQ(lost, 10);
  EXPECT_EQ(history.last_seq, 1011u);
}

TEST(LiveStoreTest, APortThatOnlyComesAndGoesStaysBounded) {
  LiveStore store(StoreLimits{16, 10});
  for (int i = 0; i < 1000; ++i) {
    // Here every record is an event and 1000 of them cannot fit in 10, so the limit wins over
    // keeping each gap. The newest must still survive.
    store.OnRecord(Event(i, "a", i % 2 ? RecordKind::PortBack : RecordKind::PortLost));
  }
  BoardHistory history;
  ASSERT_TRUE(store.History("a", history));
  EXPECT_LE(history.records.size(), 10u);
  EXPECT_EQ(history.records.back().seq, 1000u);
}

TEST(LiveStoreTest, BoardsOnlyThroughTheirRecordsAndTheRecoveredFileNone) {
  LiveStore store;
  // A record without a port makes no board and takes no number: four records are stored, yet
  // last_seq is 3.
  store.OnRecord(Event(1, "", RecordKind::Recovered));
  store.OnRecord(Event(2, "a", RecordKind::Start));
  store.OnRecord(Event(3, "b", RecordKind::Start));
  store.OnRecord(Reading(4, "b", -5));
  std::uint64_t last_seq = 0;
  EXPECT_EQ(store.Boards(last_seq).size(), 2u);
  EXPECT_EQ(last_seq, 3u);
  // Board "a" last changed at 1 and "b" at 3, so only "b" is newer than 2.
  const std::vector<BoardState> changed = store.ChangedSince(2, last_seq);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].port, "b");
  EXPECT_EQ(changed[0].min_millivolts, -5);
  BoardHistory history;
  EXPECT_FALSE(store.History("", history));
  EXPECT_FALSE(store.History("c", history));
}

// More boards than a 16-bit index holds, each kept apart, with its name in the
// batches; a name that is not UTF-8 is sent mended.
TEST(LiveStoreTest, ManyBoardsEachKeepTheirOwnRecords) {
  constexpr int kBoards = 70000;
  LiveStore store(StoreLimits{kBoards + 1, 4});
  store.OnRecord(Reading(0, "tty\xff", -1));
  for (int i = 1; i <= kBoards; ++i) store.OnRecord(Reading(i, "p" + std::to_string(i), i));
  // Cut to 16 bits, 65536 and 65537 would become 0 and 1 and fall on boards already there.
  for (const int board : {1, 65536, 65537, kBoards}) {
    BoardHistory history;
    ASSERT_TRUE(store.History("p" + std::to_string(board), history));
    ASSERT_EQ(history.records.size(), 1u);
    EXPECT_EQ(history.records[0].millivolts, board);
  }
  const ReplayBatch batch = store.Since(0, kBoards + 1);
  ASSERT_EQ(batch.records.size(), kBoards + 1u);
  // The byte 0xFF can never occur in UTF-8; it is replaced by U+FFFD, which is EF BF BD.
  EXPECT_EQ((*batch.port_json)[batch.records[0].board], "\"tty\xEF\xBF\xBD\"");
  EXPECT_EQ((*batch.port_json)[batch.records.back().board], "\"p70000\"");
  std::uint64_t last_seq = 0;
  // With the odd name first, the last board's only record is number 70001, the one record after
  // 70000.
  EXPECT_EQ(store.ChangedSince(kBoards, last_seq).size(), 1u);
}

}  // namespace
}  // namespace tavrin_log
