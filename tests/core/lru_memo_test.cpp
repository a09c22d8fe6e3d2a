#include "core/lru_memo.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace quorvel {
namespace {

TEST(LruMemo, KeepsTheLastUsedAndDropsTheOldest) {
  LruMemo<std::string, int, 3> memo;
  int berechnet = 0;
  const auto hole = [&](const std::string& key) {
    return memo.hole(key, [&] { return ++berechnet; });
  };
  EXPECT_EQ(hole("a"), 1);
  EXPECT_EQ(hole("a"), 1);
  hole("b");
  hole("c");
  hole("a");  // a is the most recently used again
  hole("d");  // drops b
  EXPECT_EQ(berechnet, 4);
  hole("a");
  hole("c");
  EXPECT_EQ(berechnet, 4);
  hole("b");
  EXPECT_EQ(berechnet, 5);
}

TEST(LruMemo, AKeyStoredWhileComputingKeepsOneEntry) {
  LruMemo<std::string, int, 2> memo;
  // The inner call stands for another thread that stored "a" meanwhile.
  const int aussen = memo.hole("a", [&] { return memo.hole("a", [] { return 1; }) + 1; });
  EXPECT_EQ(aussen, 1);
  int berechnet = 0;
  memo.hole("b", [&] { return ++berechnet; });
  EXPECT_EQ(memo.hole("a", [&] { return ++berechnet; }), 1);
  EXPECT_EQ(berechnet, 1);
}

TEST(LruMemo, ConcurrentCallersGetEqualValues) {
  LruMemo<int, int, 4> memo;
  std::vector<std::jthread> threads;
  std::vector<int> werte(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i) werte[t] += memo.hole(i % 6, [i] { return (i % 6) * 10; });
    });
  }
  threads.clear();
  for (int t = 1; t < 8; ++t) EXPECT_EQ(werte[t], werte[0]);
}

}  // namespace
}  // namespace quorvel
