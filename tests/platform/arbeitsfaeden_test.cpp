#include "platform/arbeitsfaeden.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace quorvel::platform {
namespace {

using std::chrono_literals::operator""s;

TEST(Arbeitsfaeden, GriffFolgtDemFadenUndWartenEndetMitIhm) {
  Arbeitsfaeden faeden;
  EXPECT_FALSE(Arbeitsfaeden::Griff().laeuft());
  std::promise<void> los;
  auto freigabe = los.get_future().share();
  const Arbeitsfaeden::Griff griff = faeden.starten([freigabe] { freigabe.wait(); });
  ASSERT_TRUE(griff);
  EXPECT_TRUE(griff.laeuft());
  // Bounded: a thread that still runs makes the wait answer false.
  EXPECT_FALSE(faeden.warten(Micros{0}));
  los.set_value();
  EXPECT_TRUE(faeden.warten(std::chrono::duration_cast<Micros>(60s)));
  EXPECT_FALSE(griff.laeuft());
  faeden.ernten();
}

TEST(Arbeitsfaeden, WartenSchliesstEinenFadenEinDenEinFadenZuletztStartet) {
  Arbeitsfaeden faeden;
  std::promise<void> los;
  auto freigabe = los.get_future().share();
  std::promise<Arbeitsfaeden::Griff> zweiter;
  faeden.starten([&, freigabe] { zweiter.set_value(faeden.starten([freigabe] { freigabe.wait(); })); });
  const Arbeitsfaeden::Griff nachfolger = zweiter.get_future().get();
  EXPECT_TRUE(nachfolger.laeuft());
  EXPECT_FALSE(faeden.warten(Micros{0}));
  los.set_value();
  EXPECT_TRUE(faeden.warten(std::chrono::duration_cast<Micros>(60s)));
}

TEST(Arbeitsfaeden, EinFadenDerStartetOderErntetVerbindetSichNichtMitSichSelbst) {
  Arbeitsfaeden faeden;
  std::promise<void> fertig;
  // The first worker ends; the second starts a third and reaps from inside
  // itself: the ended one is joined, the running caller is left alone.
  faeden.starten([] {});
  ASSERT_TRUE(faeden.warten(std::chrono::duration_cast<Micros>(60s)));
  faeden.starten([&] {
    faeden.ernten();
    faeden.starten([] {});
    fertig.set_value();
  });
  fertig.get_future().get();
  EXPECT_TRUE(faeden.warten(std::chrono::duration_cast<Micros>(60s)));
}

TEST(Arbeitsfaeden, BeendenVerbindetAuchFaedenDieWaehrenddessenStarten) {
  std::atomic<int> gelaufen{0};
  {
    Arbeitsfaeden faeden;
    faeden.starten([&] {
      faeden.starten([&] { ++gelaufen; });
      ++gelaufen;
    });
    faeden.beenden();
    // Everything joined: both ran to their end before `beenden` returned.
    EXPECT_EQ(gelaufen.load(), 2);
  }
}

}  // namespace
}  // namespace quorvel::platform
