#include "notes/sprachnotizen/hoeren/pruefer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

namespace quorvel::sprachnotizen::hoeren {
namespace {

using namespace std::chrono_literals;

Auftrag auftrag(std::size_t mikro) { return Auftrag{"weck", Audio(4, 0.5f), 4, true, mikro, 2.5, 0.25}; }

bool bis(const std::function<bool()>& bedingung) {
  const auto ende = std::chrono::steady_clock::now() + 60s;
  while (!bedingung()) {
    if (std::chrono::steady_clock::now() > ende) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

struct LeereMeldung : std::runtime_error {
  LeereMeldung() : std::runtime_error("") {}
};

TEST(NotizPruefer, FailuresBecomeAnswersInBothCheckers) {
  int n = 0;
  const Erkennen erkennen = [&n](const Audio& a) -> std::string {
    ++n;
    if (n == 2) throw std::runtime_error("Server weg");
    if (n == 3) throw LeereMeldung();
    return n == 4 ? "" : "hey " + std::to_string(a.size());
  };
  SofortPruefer sofort(erkennen);
  for (std::size_t i = 0; i < 4; ++i) sofort.anstossen(auftrag(i));
  const auto a = sofort.antworten();
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0].text, "hey 4");
  EXPECT_EQ(a[0].fehler, std::nullopt);
  EXPECT_EQ(a[1].fehler, "Server weg");
  EXPECT_EQ(a[1].text, "");
  EXPECT_EQ(a[1].mikro, 1u);
  EXPECT_EQ(a[1].gestellt, 2.5);
  EXPECT_EQ(a[1].still_s, 0.25);
  EXPECT_TRUE(a[1].nach_pause);
  EXPECT_EQ(a[1].fenster, 4);
  ASSERT_TRUE(a[2].fehler);
  EXPECT_FALSE(a[2].fehler->empty());
  EXPECT_EQ(a[3].text, "");
  EXPECT_EQ(a[3].fehler, std::nullopt);
  EXPECT_TRUE(sofort.antworten().empty());
  EXPECT_EQ(sofort.anzahl(), 4u);

  n = 0;
  FadenPruefer faden(erkennen);
  std::vector<Antwort> alle;
  for (std::size_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(bis([&] { return faden.frei(); }));
    faden.anstossen(auftrag(i));
    ASSERT_TRUE(bis([&] { return faden.frei(); }));
    for (auto& x : faden.antworten()) alle.push_back(x);
  }
  ASSERT_EQ(alle.size(), 4u);
  EXPECT_EQ(alle[0].text, "hey 4");
  EXPECT_EQ(alle[1].fehler, "Server weg");
  EXPECT_EQ(alle[3].mikro, 3u);
  EXPECT_TRUE(faden.antworten().empty());
  faden.schliessen();
}

TEST(NotizPruefer, BusyUntilTheAnswerIsQueued) {
  std::promise<void> los;
  auto los_f = los.get_future().share();
  FadenPruefer p([los_f](const Audio&) {
    los_f.wait();
    return std::string("Quorvel stopp");
  });
  EXPECT_TRUE(p.frei());
  EXPECT_TRUE(p.antworten().empty());
  p.schliessen();  // never started: returns at once
  p.anstossen(auftrag(0));
  EXPECT_FALSE(p.frei());
  EXPECT_TRUE(p.antworten().empty());
  los.set_value();
  ASSERT_TRUE(bis([&] { return p.frei(); }));
  const auto a = p.antworten();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].text, "Quorvel stopp");
}

TEST(NotizPruefer, AHungRecogniserDoesNotHoldUpTheClose) {
  auto los = std::make_shared<std::promise<void>>();
  auto los_f = los->get_future().share();
  auto zurueck = std::make_shared<std::atomic<int>>(0);
  {
    FadenPruefer p([los_f, zurueck](const Audio&) {
      los_f.wait();
      ++*zurueck;
      return std::string();
    });
    p.anstossen(auftrag(0));
    p.schliessen(0.01);
    // A new job after the close gets a worker of its own.
    p.anstossen(auftrag(1));
    EXPECT_EQ(p.anzahl(), 2u);
    p.schliessen(0.01);
  }
  // The checker is gone; its workers finish on their own state.
  los->set_value();
  EXPECT_TRUE(bis([&] { return *zurueck >= 2; }));
}

TEST(NotizPruefer, ThreadNamesFitTheSystem) {
  EXPECT_EQ(kurzer_fadenname("sprachnotizen-pruefer"), "sn-pruefer");
  EXPECT_EQ(kurzer_fadenname("sprachnotizen-hoeren"), "sn-hoeren");
  EXPECT_EQ(kurzer_fadenname("ein-sehr-langer-name"), "ein-sehr-langer");
}

}  // namespace
}  // namespace quorvel::sprachnotizen::hoeren
