#include "dictation/injection/systemgrenzen.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "sim_desktop.h"

namespace quorvel::systemgrenzen {
namespace {

class SystemgrenzenTest : public testing::SimDesktopTest {};

TEST_F(SystemgrenzenTest, RealChecksOnTheDesktop) {
  const auto erhoeht = desk.add_window({.pid = desk.add_process({.integrity = 0x3000})});
  const auto normal = desk.add_window({});
  EXPECT_EQ(ziel_grenze(erhoeht), "admin");
  EXPECT_EQ(ziel_grenze(normal), "");
  EXPECT_EQ(ziel_grenze(std::nullopt), "");
  desk.set_locked(true);
  EXPECT_EQ(ziel_grenze(std::nullopt), "gesperrt");
  EXPECT_FALSE(_eingabe_desktop_offen());
}

TEST(Systemgrenzen, ReplacedChecksAndTheirFailures) {
  int gefragt = 0;
  auto hoeher = [&](platform::Hwnd) { return ++gefragt, true; };
  EXPECT_EQ(ziel_grenze(7, {hoeher, [] { return true; }}), "admin");
  EXPECT_EQ(ziel_grenze(std::nullopt, {hoeher, [] { return true; }}), "");
  EXPECT_EQ(ziel_grenze(7, {hoeher, []() -> bool { throw std::runtime_error("x"); }}), "");
  EXPECT_EQ(gefragt, 1);
  EXPECT_EQ(ziel_grenze(7, {[](platform::Hwnd) -> bool { throw std::runtime_error("x"); },
                            [] { return true; }}),
            "");
  EXPECT_EQ(ziel_grenze(7, {[](platform::Hwnd) { return false; }, [] { return true; }}), "");
}

TEST(Systemgrenzen, WithoutWindowsTheDesktopCountsAsOpen) {
  platform::use_simulated_desktop(nullptr);
  EXPECT_TRUE(_eingabe_desktop_offen());
  EXPECT_EQ(ziel_grenze(7), "");
}

TEST(Systemgrenzen, SentenceKeys) {
  EXPECT_EQ(satz_schluessel("admin"), "main.grenze.admin");
  EXPECT_EQ(satz_schluessel("gesperrt"), "main.grenze.gesperrt");
  EXPECT_EQ(satz_schluessel(""), "");
  EXPECT_EQ(satz_schluessel("root"), "");
}

TEST(Systemgrenzen, OnceWithinTheQuietPeriodPerLimitAndWindow) {
  double jetzt = 0;
  Einmalig einmal(RUHE_S, [&] { return jetzt; });
  EXPECT_TRUE(einmal.neu("admin", 42));
  jetzt = 299.9;
  EXPECT_FALSE(einmal.neu("admin", 42));
  EXPECT_TRUE(einmal.neu("gesperrt", 42));
  EXPECT_TRUE(einmal.neu("admin", 43));
  jetzt = 300.0;
  EXPECT_TRUE(einmal.neu("admin", 42));
  EXPECT_FALSE(einmal.neu("", 42));
  EXPECT_FALSE(einmal.neu("root", 42));
  EXPECT_TRUE(einmal.neu("gesperrt", std::nullopt));
}

}  // namespace
}  // namespace quorvel::systemgrenzen
