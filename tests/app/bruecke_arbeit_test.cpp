#include <gtest/gtest.h>

#include <QCoreApplication>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "app/fenster/arbeiterpool.h"
#include "app/fenster/hauptbruecke.h"
#include "app_test_support.h"
#include "warten.h"

namespace quorvel::start {
namespace {

using namespace std::chrono_literals;

// A worker that waits until the test lets it go.
struct Schranke {
  std::binary_semaphore auf{0};
  std::atomic<bool> drin{false};
  std::atomic<bool> fertig{false};
};

TEST(Arbeiterpool, EachKindRunsUpToItsBoundOnANamedThread) {
  fenster::Arbeiterpool pool({{"lb_seite", 2}});
  auto s = std::make_shared<Schranke>();
  std::string name;
  auto halten = [s](std::stop_token) {
    s->auf.acquire();
    s->auf.release();
  };
  ASSERT_TRUE(pool.starten("battle_suche_lang", [&name, halten](std::stop_token stopp) {
    char puffer[16] = {};
    pthread_getname_np(pthread_self(), puffer, sizeof puffer);
    name = puffer;
    halten(stopp);
  }));
  // A kind not named runs one at a time; a named one up to its bound.
  EXPECT_FALSE(pool.starten("battle_suche_lang", halten));
  EXPECT_TRUE(pool.starten("lb_seite", halten));
  EXPECT_TRUE(pool.starten("lb_seite", halten));
  EXPECT_FALSE(pool.starten("lb_seite", halten));
  EXPECT_EQ(pool.laufend("lb_seite"), 2);
  EXPECT_EQ(pool.laufend(), 3);
  s->auf.release();
  ASSERT_TRUE(testing::warte_bis([&] { return pool.laufend() == 0; }));
  EXPECT_EQ(name, "battle_suche_la");
  // A worker that failed frees its place too.
  ASSERT_TRUE(pool.starten("battle_suche_lang", [](std::stop_token) { throw std::runtime_error("x"); }));
  ASSERT_TRUE(testing::warte_bis([&] { return pool.laufend() == 0; }));
  EXPECT_TRUE(pool.starten("battle_suche_lang", [](std::stop_token) {}));
}

TEST(Arbeiterpool, TheEndStopsAndJoinsAndLetsAHungWorkerGo) {
  fenster::Arbeiterpool pool;
  std::atomic<bool> gestoppt{false};
  ASSERT_TRUE(pool.starten("lb_start", [&](std::stop_token stopp) {
    while (!stopp.stop_requested()) std::this_thread::yield();
    gestoppt = true;
  }));
  auto s = std::make_shared<Schranke>();
  // Holds only what it owns, as a worker in a hung renewal does.
  ASSERT_TRUE(pool.starten("battle", [s](std::stop_token) {
    s->drin = true;
    s->auf.acquire();
    s->fertig = true;
  }));
  ASSERT_TRUE(testing::warte_bis([&] { return s->drin.load(); }));
  EXPECT_FALSE(pool.beenden(20ms));
  EXPECT_TRUE(gestoppt);
  EXPECT_EQ(pool.laufend("lb_start"), 0);
  EXPECT_EQ(pool.laufend("battle"), 1);
  EXPECT_FALSE(pool.starten("lb_start", [](std::stop_token) {}));
  s->auf.release();
  ASSERT_TRUE(testing::warte_bis([&] { return pool.laufend() == 0 && s->fertig; }));
}

class BrueckeArbeit : public ::testing::Test {
 protected:
  void SetUp() override { testing::widget_app(); }
  static void abarbeiten() { QCoreApplication::processEvents(); }
};

TEST_F(BrueckeArbeit, ResultsAreAppliedOnTheBridgeThreadAndAFailedOneStaysContained) {
  auto b = std::make_unique<fenster::Hauptbruecke>();
  std::atomic<int> gesendet{0};
  std::vector<std::string> angewandt;
  const auto ui = std::this_thread::get_id();
  ASSERT_TRUE(b->im_hintergrund("lb_start", [&](std::stop_token, const fenster::Hauptbruecke::Zurueck& zurueck) {
    zurueck([](fenster::Hauptbruecke&) { throw std::runtime_error("kaputt"); });
    zurueck([&, ui, ziel = b.get()](fenster::Hauptbruecke& bruecke) {
      angewandt.push_back(std::this_thread::get_id() == ui && &bruecke == ziel ? "ui" : "fremd");
    });
    gesendet = 2;
  }));
  ASSERT_TRUE(testing::warte_bis([&] { return gesendet == 2 && b->arbeit_laufend() == 0; }));
  EXPECT_TRUE(angewandt.empty());
  abarbeiten();
  EXPECT_EQ(angewandt, std::vector<std::string>{"ui"});
}

TEST_F(BrueckeArbeit, NothingReachesABridgeThatIsGone) {
  auto b = std::make_unique<fenster::Hauptbruecke>();
  auto angewandt = std::make_shared<std::atomic<int>>(0);
  auto s = std::make_shared<Schranke>();
  auto spaet = std::make_shared<std::atomic<int>>(-1);
  // One result waits in the queue when the bridge goes; the other worker
  // is still hung then and reports afterwards.
  ASSERT_TRUE(b->im_hintergrund("lb_start", [angewandt](std::stop_token, const fenster::Hauptbruecke::Zurueck& zurueck) {
    zurueck([angewandt](fenster::Hauptbruecke&) { ++*angewandt; });
  }));
  ASSERT_TRUE(b->im_hintergrund("battle", [s, spaet, angewandt](std::stop_token, const fenster::Hauptbruecke::Zurueck& zurueck) {
    s->drin = true;
    s->auf.acquire();
    *spaet = zurueck([angewandt](fenster::Hauptbruecke&) { ++*angewandt; }) ? 1 : 0;
  }));
  ASSERT_TRUE(testing::warte_bis([&] { return s->drin && b->arbeit_laufend() == 1; }));
  EXPECT_FALSE(b->arbeit_beenden(20ms));
  b.reset();
  s->auf.release();
  ASSERT_TRUE(testing::warte_bis([&] { return *spaet != -1; }));
  abarbeiten();
  EXPECT_EQ(*spaet, 0);
  EXPECT_EQ(*angewandt, 0);
}

TEST_F(BrueckeArbeit, TheBridgeEndsItsWorkersWhenItGoes) {
  auto b = std::make_unique<fenster::Hauptbruecke>();
  auto gestoppt = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(b->im_hintergrund("lb_seite", [gestoppt](std::stop_token stopp, const fenster::Hauptbruecke::Zurueck&) {
    while (!stopp.stop_requested()) std::this_thread::yield();
    *gestoppt = true;
  }));
  b.reset();
  EXPECT_TRUE(*gestoppt);
}

// Workers of several kinds hand their results over while the interface
// thread keeps reading the bridge and applying what arrived: every result
// is applied once, in each worker's order, and only on the interface
// thread. Under the thread sanitizer (tools/tsan.sh) this is the run of
// workers delivering while the interface reads.
TEST_F(BrueckeArbeit, WorkersDeliverWhileTheInterfaceThreadReads) {
  auto b = std::make_unique<fenster::Hauptbruecke>();
  constexpr int PRO_ARBEITER = 300;
  const std::vector<std::string> arten = {"lb_start", "battle", "lb_seite", "devices"};
  std::vector<std::vector<int>> angewandt(arten.size());
  const auto ui = std::this_thread::get_id();
  int fremd = 0;
  std::atomic<int> fertig{0};
  for (std::size_t n = 0; n < arten.size(); ++n) {
    ASSERT_TRUE(b->im_hintergrund(arten[n], [&, n, ui](std::stop_token, const fenster::Hauptbruecke::Zurueck& zurueck) {
      for (int i = 0; i < PRO_ARBEITER; ++i) {
        // Each result carries a copy of what the worker made.
        auto wert = std::make_shared<std::vector<int>>(8, i);
        zurueck([&, n, ui, wert](fenster::Hauptbruecke&) {
          if (std::this_thread::get_id() != ui) ++fremd;
          angewandt[n].push_back(wert->back());
        });
      }
      ++fertig;
    })) << arten[n];
  }
  std::size_t gelesen = 0;
  ASSERT_TRUE(testing::warte_bis([&] {
    QCoreApplication::processEvents();
    gelesen += static_cast<std::size_t>(b->arbeit_laufend()) + b->loginState().toMap().size();
    std::size_t summe = 0;
    for (const auto& a : angewandt) summe += a.size();
    return fertig == static_cast<int>(arten.size()) && summe == arten.size() * PRO_ARBEITER;
  }));
  EXPECT_GT(gelesen, 0u);
  EXPECT_EQ(fremd, 0);
  for (std::size_t n = 0; n < arten.size(); ++n) {
    ASSERT_EQ(angewandt[n].size(), static_cast<std::size_t>(PRO_ARBEITER)) << n;
    EXPECT_TRUE(std::is_sorted(angewandt[n].begin(), angewandt[n].end())) << "in the worker's order: " << n;
  }
  EXPECT_TRUE(b->arbeit_beenden(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace quorvel::start
