#include "sessions/sitzungsende.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quorvel::sitzungsende {
namespace {
using namespace std::chrono_literals;

TEST(Sitzungsende, MessageTable) {
  const std::intptr_t abmelden = static_cast<std::intptr_t>(0x80000000u);
  struct Fall {
    std::uint32_t nachricht;
    std::uintptr_t wparam;
    std::intptr_t lparam;
    std::string grund;
    bool zurueck;
  } faelle[] = {
      {WM_QUERYENDSESSION, 0, abmelden, "abmelden", false},
      {WM_QUERYENDSESSION, 0, 0, "herunterfahren", false},
      {WM_QUERYENDSESSION, 1, 0x1, "herunterfahren", false},  // other bits do not matter
      {WM_ENDSESSION, 1, abmelden | 0x40000000, "abmelden", false},
      {WM_ENDSESSION, 1, 0, "herunterfahren", false},
      {WM_ENDSESSION, 0, abmelden, "", true},
      {WM_POWERBROADCAST, PBT_APMSUSPEND, 123, "schlafmodus", false},
      {WM_POWERBROADCAST, 7, 0, "", false},  // resume and other power events
      {0x0010, 0, 0, "", false},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(grund_aus_meldung(f.nachricht, f.wparam, f.lparam), f.grund) << f.nachricht << "/" << f.wparam;
    EXPECT_EQ(ende_abgebrochen(f.nachricht, f.wparam), f.zurueck) << f.nachricht << "/" << f.wparam;
  }
}

// Backups that take the time they are given (or `dauer_s`), on a virtual clock.
struct Lauf {
  std::chrono::steady_clock::time_point jetzt{};
  std::vector<double> gegeben;
  std::vector<std::string> gruende;
  int zurueck = 0;

  Ziel ziel(double dauer_s, bool bestaetigt = true, bool wirft = false) {
    return {[this, dauer_s, bestaetigt, wirft](const std::string& grund, double zeit_s) {
              gegeben.push_back(zeit_s);
              gruende.push_back(grund);
              jetzt += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                  std::chrono::duration<double>(std::min(dauer_s, zeit_s)));
              if (wirft) throw std::runtime_error("kaputt");
              return bestaetigt;
            },
            [this, wirft] {
              if (wirft) throw std::runtime_error("kaputt");
              ++zurueck;
              return true;
            }};
  }
  Uhr uhr() {
    return [this] { return jetzt; };
  }
};

TEST(Sitzungsende, SlowBackupsLeaveLaterOnesTheirMinimum) {
  Lauf l;
  const std::vector<Ziel> ziele = {l.ziel(9.0), l.ziel(9.0), l.ziel(9.0, false), l.ziel(0.0)};
  const int n = sichern("schlafmodus", [&] { return ziele; }, l.uhr());
  EXPECT_EQ(n, 3);
  ASSERT_EQ(l.gegeben.size(), 4u);
  EXPECT_DOUBLE_EQ(l.gegeben[0], 1.5);
  EXPECT_DOUBLE_EQ(l.gegeben[1], 1.0);
  EXPECT_DOUBLE_EQ(l.gegeben[2], 0.05);
  EXPECT_DOUBLE_EQ(l.gegeben[3], 0.05);
  EXPECT_EQ(l.gruende, std::vector<std::string>(4, "schlafmodus"));
  const Zuletzt z = zuletzt();
  EXPECT_EQ(z.grund, "schlafmodus");
  EXPECT_EQ(z.n, 3);
}

TEST(Sitzungsende, ThrowingBackupIsSkippedAndAFailingListEndsTheRun) {
  Lauf l;
  const std::vector<Ziel> ziele = {l.ziel(0.1), l.ziel(0.1, true, true), l.ziel(0.1)};
  EXPECT_EQ(sichern("abmelden", [&] { return ziele; }, l.uhr()), 2);
  EXPECT_EQ(l.gegeben.size(), 3u);
  EXPECT_EQ(abgebrochen([&] { return ziele; }), 2);

  EXPECT_EQ(sichern("herunterfahren", []() -> std::vector<Ziel> { throw std::runtime_error("Liste"); }, l.uhr()), 0);
  EXPECT_EQ(zuletzt().grund, "herunterfahren");
  EXPECT_EQ(zuletzt().n, 0);
  EXPECT_EQ(abgebrochen([]() -> std::vector<Ziel> { throw std::runtime_error("Liste"); }), 0);
}

TEST(Sitzungsende, MessagesStartTheMatchingRun) {
  Lauf l;
  const std::vector<Ziel> ziele = {l.ziel(0.0), l.ziel(0.0)};
  const Quelle q = [&] { return ziele; };
  melde(WM_POWERBROADCAST, 10, 0, q);  // resume: nothing
  EXPECT_TRUE(l.gegeben.empty());
  melde(WM_QUERYENDSESSION, 0, static_cast<std::intptr_t>(0x80000000u), q);
  EXPECT_EQ(l.gruende, (std::vector<std::string>{"abmelden", "abmelden"}));
  EXPECT_EQ(zuletzt().n, 2);
  melde(WM_ENDSESSION, 0, 0, q);
  EXPECT_EQ(l.zurueck, 2);
  EXPECT_EQ(zuletzt().grund, "abmelden");  // a withdrawal leaves the last run alone
}

}  // namespace
}  // namespace quorvel::sitzungsende
