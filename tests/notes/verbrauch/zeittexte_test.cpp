#include "notes/verbrauch/zeittexte.h"

#include <gtest/gtest.h>

#include "berlin_zeit.h"

namespace quorvel::sprachnotizen::verbrauch {
namespace {

using Zeittexte = testbau::BerlinZeit;
using testbau::MONTAG_14_05_09;

TEST_F(Zeittexte, ClockTimeWithAndWithoutSeconds) {
  EXPECT_EQ(uhrzeit(MONTAG_14_05_09, true), "14:05:09");
  EXPECT_EQ(uhrzeit(MONTAG_14_05_09), "14:05");
  EXPECT_EQ(uhrzeit(MONTAG_14_05_09 + 0.999, true), "14:05:09");
}

TEST_F(Zeittexte, DayRelativeTimeAgainstTheDayOfNow) {
  const double mittwoch_mittag = 1762340400.0;  // 5 November 12:00
  const double mittwoch_frueh = 1762297800.0;   // 5 November 00:10
  const struct {
    double unix, jetzt;
    const char* text;
  } faelle[] = {
      {1762347900.0, mittwoch_mittag, "Heute 14:05"},
      {1762296600.0, mittwoch_mittag, "Gestern 23:50"},
      {1762296600.0, mittwoch_frueh, "Gestern 23:50"},
      {1762175100.0, mittwoch_mittag, "03.11. 14:05"},
      {1762416000.0, mittwoch_mittag, "06.11. 09:00"},
      // The night the clocks went back: 26 October is still yesterday.
      {1761433200.0, 1761521400.0, "Gestern 01:00"},
  };
  for (const auto& f : faelle) EXPECT_EQ(wann(f.unix, f.jetzt), f.text);
}

TEST_F(Zeittexte, TimeMarksFollowTheSpanAndTheSectionWidth) {
  const struct {
    double spanne, breite;
    bool abschnitt;
    const char* text;
  } faelle[] = {
      {172800.0, 0.0, false, "Mo 14:05"},
      {172801.0, 0.0, false, "Mo 03.11."},
      {172801.0, 3600.0, true, "Mo 03.11. 14:05"},
      {172801.0, 86400.0, true, "Mo 03.11."},
      {3456000.0, 3600.0, false, "Mo 03.11."},
      {3456001.0, 3600.0, true, "03.11.2025"},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(intern::zeitmarke(MONTAG_14_05_09, f.spanne, f.breite, f.abschnitt), f.text) << f.spanne;
  }
  const char* tage[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
  for (int t = 0; t < 7; ++t) {
    EXPECT_EQ(intern::zeitmarke(MONTAG_14_05_09 + t * 86400.0, 3600.0), std::string(tage[t]) + " 14:05");
  }
}

}  // namespace
}  // namespace quorvel::sprachnotizen::verbrauch
