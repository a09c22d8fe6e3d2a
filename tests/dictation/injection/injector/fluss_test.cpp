#include "dictation/injection/injector/fluss.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "dictation/injection/injector/erreichbarkeit.h"
#include "dictation/injection/injector/tastatur_eingabe.h"
#include "sim_desktop.h"

namespace quorvel::injector {
namespace {

using platform::Micros;

class FlussTest : public testing::SimDesktopTest {
 protected:
  void SetUp() override {
    desk.clock().advance(Micros(1'000'000));
    _strom_merker() = {};
    _fluss_merker().plan.reset();
  }
  void TearDown() override {
    setze_sende_roh({});
    _strom_merker() = {};
  }
  // Virtual seconds since `start`.
  double seit(Micros start) { return std::chrono::duration<double>(elapsed_since(start)).count(); }
  platform::Hwnd vorn(const std::string& bild, const std::string& klasse = "Edit") {
    const auto w = desk.add_window({.pid = desk.add_process({.image = bild}), .class_name = klasse});
    desk.user_activates(w);
    return w;
  }
};

TEST(Fluss, BudgetAndGroupSize) {
  struct Fall {
    std::int64_t n, gespeichert, gruppe;
    double budget;
  };
  const Fall faelle[] = {{0, 1, 1, 0.004},   {1, 1, 1, 0.004},    {2, 2, 1, 0.008},
                         {18, 18, 1, 0.072}, {19, 19, 2, 0.076},  {20, 20, 2, 0.08},
                         {45, 45, 3, 0.18},  {100, 100, 6, 0.18}, {500, 500, 28, 0.18}};
  for (const auto& f : faelle) {
    const Fluss plan(f.n);
    EXPECT_EQ(plan.n, f.gespeichert) << f.n;
    EXPECT_EQ(plan.gruppe(), f.gruppe) << f.n;
    EXPECT_DOUBLE_EQ(plan.budget, f.budget) << f.n;
  }
}

TEST_F(FlussTest, AStepWaitsOnlyWhenAheadAndNeverAfterTheEnd) {
  const Micros start = desk.clock().now();
  Fluss zwei(2);
  zwei.schritt(1, U'a');
  EXPECT_NEAR(seit(start), 0.004, 1e-6);
  EXPECT_NEAR(zwei.gewartet, 0.004, 1e-6);
  zwei.schritt(1, U'b');
  EXPECT_NEAR(seit(start), 0.004, 1e-6);

  // Less than half a millisecond ahead: no sleep, nothing counted.
  Fluss hundert(100);
  desk.clock().advance(Micros(1'500));
  const Micros vorher = desk.clock().now();
  hundert.schritt(1, U'a');
  EXPECT_EQ(desk.clock().now(), vorher);
  EXPECT_EQ(hundert.gewartet, 0.0);
  // Behind the plan: never made to wait.
  desk.clock().advance(Micros(100'000));
  hundert.schritt(10, U'a');
  EXPECT_EQ(hundert.gewartet, 0.0);
  // More than what is left ends the plan without a wait.
  const Micros jetzt = desk.clock().now();
  Fluss kurz(10);
  kurz.schritt(25, U'a');
  EXPECT_EQ(desk.clock().now(), jetzt);
}

TEST_F(FlussTest, HundredCharactersInGroupsOfSixAppearOverTheBudget) {
  const Micros start = desk.clock().now();
  Fluss plan(100);
  plan.schritt(6, U'x');
  EXPECT_NEAR(seit(start), 0.0108, 1e-6);
  plan.schritt(6, U'x');
  EXPECT_NEAR(seit(start), 0.0216, 1e-6);
  while (plan.raus < 100) plan.schritt(std::min<std::int64_t>(6, 100 - plan.raus), U'x');
  EXPECT_NEAR(seit(start), 0.1728, 1e-6);  // the last piece goes without a wait
}

TEST_F(FlussTest, WordWiseWaitsOnlyAtWordEndsForTheWholeShare) {
  const Micros start = desk.clock().now();
  Fluss plan(20, true);
  for (int i = 0; i < 4; ++i) plan.schritt(1, U'w');
  EXPECT_EQ(desk.clock().now(), start);
  plan.schritt(1, U' ');
  EXPECT_NEAR(seit(start), 0.02, 1e-6);
  plan.schritt(1, U'\n');
  EXPECT_NEAR(seit(start), 0.024, 1e-6);
}

TEST(Fluss, PiecesGrowWhileProbesAreExpensiveAndFallBackAtOnce) {
  EXPECT_EQ(_naechstes_stueck(16, 0.0001), 16u);
  EXPECT_EQ(_naechstes_stueck(16, 0.0002), 32u);
  EXPECT_EQ(_naechstes_stueck(128, 0.003), 256u);
  EXPECT_EQ(_naechstes_stueck(256, 0.5), 256u);
  EXPECT_EQ(_naechstes_stueck(64, 0.0), 16u);
  const std::u32string text(100, U'a');
  auto stuecke = [&](double dauer) {
    std::vector<std::size_t> laengen;
    std::size_t groesse = _STUECK;
    for (std::size_t fertig = 0; fertig < text.size();) {
      const std::size_t ende = _stueck_ende(text, fertig, groesse, nullptr);
      laengen.push_back(ende - fertig);
      fertig = ende;
      groesse = _naechstes_stueck(groesse, dauer);
    }
    return laengen;
  };
  EXPECT_EQ(stuecke(0.0002), (std::vector<std::size_t>{16, 32, 52}));
  EXPECT_EQ(stuecke(0.0001), (std::vector<std::size_t>{16, 16, 16, 16, 16, 16, 4}));
}

TEST_F(FlussTest, APlanCutsPiecesToItsGroupAndWordWiseJustAfterABlank) {
  const std::u32string text = U"abcdefgh ijklmnopqrstuvwxyz";
  const Fluss gruppe_vier(72);  // group 4
  EXPECT_EQ(gruppe_vier.gruppe(), 4);
  EXPECT_EQ(_stueck_ende(text, 0, 16, &gruppe_vier), 4u);
  const Fluss wortweise(72, true);
  EXPECT_EQ(_stueck_ende(text, 0, 16, &wortweise), 9u);  // just after the blank
  EXPECT_EQ(_stueck_ende(text, 9, 16, &wortweise), 13u);  // no blank: the group
  EXPECT_EQ(_stueck_ende(U"abc defghijklmnopqrst", 0, 16, &wortweise), 4u);  // blank at the 4th
  EXPECT_EQ(_stueck_ende(U"abcdefghijklmnop qrst", 0, 16, &wortweise), 4u);  // 17th is too far
  const Fluss gruppe_acht(144, true);
  EXPECT_EQ(_stueck_ende(U"abcdefghijklmnopq rst", 0, 16, &gruppe_acht), 16u);  // never past the piece
  EXPECT_EQ(_stueck_ende(U"ab", 0, 16, &wortweise), 2u);
}

TEST_F(FlussTest, AStreamJamsBackToBackOrOnceItHasWaitedEnough) {
  auto& m = _strom_merker();
  EXPECT_FALSE(_strom_staut());
  m.an = true;
  EXPECT_FALSE(_strom_staut());
  const double jetzt = _uhr();
  struct Fall {
    double vor_s;
    double gewartet;
    bool staut;
  };
  const Fall faelle[] = {{0.03, 0.0, true}, {0.05, 0.0, false}, {-0.01, 0.0, false},
                         {0.05, 0.4, true}, {0.05, 0.39, false}};
  for (const auto& f : faelle) {
    m.ende = jetzt - f.vor_s;
    m.gewartet = f.gewartet;
    EXPECT_EQ(_strom_staut(), f.staut) << f.vor_s << " " << f.gewartet;
  }
  m.ende = jetzt - 0.03;
  m.an = false;
  EXPECT_FALSE(_strom_staut());
  _strom_merker_zuruecksetzen();
  EXPECT_FALSE(m.ende.has_value());
  EXPECT_EQ(m.gewartet, 0.0);
}

TEST_F(FlussTest, AnOutputIsPacedOnlyWherePacingPays) {
  const auto editor = "C:\\Program Files\\Editor\\editor.exe";
  struct Fall {
    const char* name;
    std::string bild, klasse;
    std::size_t n;
    bool ersatz_sender, stau, plan;
  };
  const Fall faelle[] = {
      {"normal", editor, "Edit", 2, false, false, true},
      {"ein Zeichen", editor, "Edit", 1, false, false, false},
      {"Windows-Editor", "C:\\Program Files\\WindowsApps\\Notepad\\notepad.exe", "RichEditD2DPT",
       50, false, false, false},
      {"Layouttasten", "C:\\Program Files\\VMware\\vmware.exe", "Edit", 50, false, false, false},
      {"Ersatzsender", editor, "Edit", 50, true, false, false},
      {"Stau", editor, "Edit", 50, false, true, false},
  };
  for (const auto& f : faelle) {
    vorn(f.bild, f.klasse);
    if (f.ersatz_sender) setze_sende_roh([](const Ereignisse& e) {
      return SendeErgebnis{static_cast<std::uint32_t>(e.size()), 0};
    });
    _strom_merker() = {};
    if (f.stau) _strom_merker() = {true, _uhr(), 0.0, 0};
    {
      Flussrahmen rahmen(f.n);
      ASSERT_EQ(_fluss_jetzt() != nullptr, f.plan) << f.name;
      if (f.plan) {
        EXPECT_EQ(_fluss_jetzt()->n, static_cast<std::int64_t>(f.n));
        EXPECT_FALSE(_fluss_jetzt()->wortweise);
      }
    }
    EXPECT_EQ(_fluss_jetzt(), nullptr) << f.name;
    setze_sende_roh({});
  }
}

TEST_F(FlussTest, InAStreamThePlanIsWordWiseAndItsWaitsCountEvenWhenTheOutputFails) {
  vorn("C:\\Program Files\\Editor\\editor.exe");
  _strom_merker().an = true;
  _strom_merker().gewartet = 0.1;
  EXPECT_THROW(
      {
        Flussrahmen rahmen(10);
        ASSERT_NE(_fluss_jetzt(), nullptr);
        EXPECT_TRUE(_fluss_jetzt()->wortweise);
        _fluss_jetzt()->schritt(5, U' ');
        throw std::runtime_error("SendInput");
      },
      std::runtime_error);
  EXPECT_EQ(_fluss_jetzt(), nullptr);
  EXPECT_NEAR(_strom_merker().gewartet, 0.12, 1e-6);
}

}  // namespace
}  // namespace quorvel::injector
