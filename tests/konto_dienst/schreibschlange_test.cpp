#include "konto/speicher/schreibschlange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvel::konto::speicher {
namespace {

// The writes of a group are woken by each other, not by the writer: every
// one of a large group must still be answered, each with what its own
// write did, and none before the writer is done with the whole group.
TEST(Schreibschlange, EveryWriteOfALargeGroupIsAnsweredOnlyOnceTheGroupIsWritten) {
  for (const int n : {1, 2, 3, 7, 8, 64}) {
    std::mutex m;
    std::condition_variable cv;
    size_t wartend = 0;
    bool erste_halten = true;
    bool erste_laeuft = false;
    std::vector<size_t> groessen;
    std::atomic<int> beantwortet{0};
    int beantwortet_beim_schreiben = -1;

    auto schlange = std::make_unique<Warteschlange>(
        [&](const Warteschlange::Gruppe& g) {
          for (auto* a : g) a->arbeit();
          std::unique_lock lock(m);
          groessen.push_back(g.size());
          if (groessen.size() == 1) {
            erste_laeuft = true;
            cv.notify_all();
            // Bounded, so a queue that never wakes fails instead of hanging.
            cv.wait_for(lock, std::chrono::seconds(60), [&] { return !erste_halten; });
          } else {
            beantwortet_beim_schreiben = beantwortet;
          }
        },
        [&](size_t anzahl) {
          std::lock_guard lock(m);
          wartend = anzahl;
          cv.notify_all();
        });

    std::vector<int> getan(static_cast<size_t>(n) + 1, 0);
    std::vector<int> gesehen(static_cast<size_t>(n) + 1, -1);
    auto schreiben = [&](int i) {
      Warteschlange::Auftrag a;
      a.arbeit = [&, i] { getan[static_cast<size_t>(i)] = i + 100; };
      schlange->ausfuehren(a);
      gesehen[static_cast<size_t>(i)] = getan[static_cast<size_t>(i)];
      if (i > 0) ++beantwortet;
    };
    std::vector<std::jthread> faeden;
    // The first write holds the writer, so the others gather into one group.
    faeden.emplace_back(schreiben, 0);
    {
      std::unique_lock lock(m);
      ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return erste_laeuft; }));
    }
    for (int i = 1; i <= n; ++i) faeden.emplace_back(schreiben, i);
    {
      std::unique_lock lock(m);
      ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return wartend == static_cast<size_t>(n); }));
      erste_halten = false;
      cv.notify_all();
    }
    faeden.clear();
    schlange.reset();

    ASSERT_EQ(groessen.size(), 2u) << n;
    EXPECT_EQ(groessen[1], static_cast<size_t>(n));
    EXPECT_EQ(beantwortet_beim_schreiben, 0) << n;
    EXPECT_EQ(beantwortet, n);
    for (int i = 0; i <= n; ++i) EXPECT_EQ(gesehen[static_cast<size_t>(i)], i + 100) << n << " " << i;
  }
}

}  // namespace
}  // namespace quorvel::konto::speicher
