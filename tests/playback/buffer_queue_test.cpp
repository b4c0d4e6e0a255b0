// The queue the output backends play from: when a buffer comes back done. A backend whose
// server holds seconds of sound gives a buffer back only once it has been heard, so that its
// owner still has it when the server is lost with it unplayed.
#include "playback/output/buffer_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace orvane {
namespace {

struct Case {
  const char* name;
  BufferQueue::DoneWhen done;
  std::uint64_t taken;  // bytes copied out of the two 8-byte buffers
  std::uint64_t heard;  // told by GiveBackHeard
  bool firstDone, secondDone;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class BufferQueueTest : public testing::TestWithParam<Case> {};

TEST_P(BufferQueueTest, GivesBuffersBackDoneWhenTakenOrWhenHeard) {
  const Case& c = GetParam();
  const std::vector<std::uint8_t> bytes(8, 7);
  WaveHeader first, second;
  for (WaveHeader* h : {&first, &second}) {
    h->lpData = bytes.data();
    h->dwBufferLength = bytes.size();
  }
  BufferQueue queue(c.done);
  queue.Push(first);
  queue.Push(second);
  std::vector<std::uint8_t> into(16, 0);
  EXPECT_EQ(queue.Fill(into.data(), c.taken), c.taken);
  queue.GiveBackHeard(c.heard);
  EXPECT_EQ(first.IsDone(), c.firstDone);
  EXPECT_EQ(second.IsDone(), c.secondDone);
  // A reset gives back everything, heard or not.
  queue.GiveBackAll();
  EXPECT_TRUE(first.IsDone());
  EXPECT_TRUE(second.IsDone());
  EXPECT_EQ(queue.Taken(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BufferQueueTest,
    testing::Values(
        Case{"TakenIsDoneAtOnce", BufferQueue::DoneWhen::kTaken, 12, 0, true, false},
        Case{"TakenWholeIsNotDoneUnheard", BufferQueue::DoneWhen::kHeard, 16, 0, false, false},
        Case{"HeardPartlyIsNotDone", BufferQueue::DoneWhen::kHeard, 16, 7, false, false},
        Case{"HeardThroughIsDone", BufferQueue::DoneWhen::kHeard, 16, 8, true, false},
        Case{"HeardButNotTakenWholeIsNotDone", BufferQueue::DoneWhen::kHeard, 12, 12, true, false},
        Case{"AllHeardIsAllDone", BufferQueue::DoneWhen::kHeard, 16, 16, true, true}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace orvane
