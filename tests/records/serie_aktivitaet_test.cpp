// The moments of speech of a recognised piece, the activity report and the
// PC's zone.
#include "records/serie_aktivitaet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/backend.h"
#include "platform/registry.h"
#include "platform/sim/desktop.h"
#include "records/serie_windows_zonen.h"

namespace quorvel::serie_aktivitaet {
namespace {

using Json = nlohmann::ordered_json;
using platform::Hive;
constexpr const char* SCHLUESSEL = "SYSTEM\\CurrentControlSet\\Control\\TimeZoneInformation";

class Aktivitaet : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* alt = std::getenv("TZ");
    alt_ = alt ? std::optional<std::string>(alt) : std::nullopt;
    zone("Europe/Berlin");
    platform::clear_registry();
  }
  void TearDown() override {
    platform::clear_registry();
    if (alt_) {
      ::setenv("TZ", alt_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  static void zone(const char* tz) {
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  static double um(int jahr, int monat, int tag, int stunde, int minute, double sekunde) {
    std::tm tm{};
    tm.tm_year = jahr - 1900;
    tm.tm_mon = monat - 1;
    tm.tm_mday = tag;
    tm.tm_hour = stunde;
    tm.tm_min = minute;
    tm.tm_isdst = -1;
    return static_cast<double>(std::mktime(&tm)) + sekunde;
  }
  std::optional<std::string> alt_;
};

Json segment(double a, double e, const char* text) { return Json{{"start", a}, {"end", e}, {"text", text}}; }

TEST_F(Aktivitaet, PointsComeFromCountedSegmentsInActiveBlocks) {
  const double mitternacht = um(2026, 3, 11, 0, 0, 0);
  const double start = mitternacht - 10.0;
  const Json an = Json{{"ton_bloecke", {true, true}}, {"block_s", 10.0}};
  struct Fall {
    const char* wie;
    Json probe;
    Json segmente;
    Json offset;
    std::vector<double> punkte;
  };
  const Fall faelle[] = {
      {"across midnight", an, Json::array({segment(9.5, 10.5, "Hallo Welt")}), 0.0,
       {start + 0.0 + 9.5, start + 0.0 + 10.0}},
      {"ending at midnight", an, Json::array({segment(2.0, 10.0, "Hallo")}), 0.0, {start + 2.0}},
      {"all blocks silent", Json{{"ton_bloecke", {false, 0}}, {"block_s", 10.0}},
       Json::array({segment(1.0, 2.0, "Hallo")}), 0.0, {}},
      {"words that left the text", an, Json::array({segment(1.0, 2.0, "weg")}), 0.0, {}},
      {"left the text, no probe", nullptr, Json::array({segment(1.0, 2.0, "weg")}), 0.0, {}},
      {"no segments, no probe", nullptr, nullptr, 3.0, {start + 3.0}},
      {"no segments, active blocks", Json{{"ton_bloecke", {0, "x"}}, {"block_s", 10.0}}, Json::array(), 0.0,
       {start + 10.0}},
      {"block_s 0 counts as no probe", Json{{"ton_bloecke", {true}}, {"block_s", 0}}, nullptr, 0.0, {start}},
      {"block_s true", Json{{"ton_bloecke", {true}}, {"block_s", true}}, nullptr, 0.0, {start}},
      {"block_s text", Json{{"ton_bloecke", {true}}, {"block_s", "lang"}}, nullptr, 0.0, {start}},
      {"segments without probe", nullptr, Json::array({segment(1.0, 2.0, "HALLO"), "kein", segment(3, 2, "hallo")}),
       0.0, {start + 1.0}},
      {"negative offset", nullptr, nullptr, -1.0, {}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.wie);
    EXPECT_EQ(activity_points(start, "Hallo Welt", f.probe, f.segmente, f.offset), f.punkte);
  }
  EXPECT_EQ(activity_points(0, "Hallo"), std::vector<double>{});
  EXPECT_EQ(activity_points(start, "   "), std::vector<double>{});
}

TEST_F(Aktivitaet, TheReportTakesDayAndOffsetFromOneConversion) {
  struct Fall {
    const char* tz;
    int offset;
  };
  const double sommer = 1781172060.0;  // 2026-06-11 10:01 UTC
  for (const Fall f : {Fall{"Europe/Berlin", 120}, Fall{"America/St_Johns", -150}, Fall{"Asia/Kathmandu", 345},
                       Fall{"NST3:30", -210}}) {
    SCOPED_TRACE(f.tz);
    zone(f.tz);
    EXPECT_EQ(activity_report(sommer).zeit_offset, f.offset);
  }
  zone("Europe/Berlin");
  const Bericht b = activity_report(Json("1781172060"));
  EXPECT_EQ(b.day, "2026-06-11");
  EXPECT_EQ(b.zeit_zone, "Europe/Berlin");
  for (const Json& falsch : {Json(0), Json(-3), Json(nullptr), Json("nie"), Json(true)}) {
    SCOPED_TRACE(falsch.dump());
    EXPECT_THROW(activity_report(falsch), UngueltigeZeit);
  }
}

TEST_F(Aktivitaet, TheZoneComesFromTzOrTheWindowsSetting) {
  platform::use_simulated_desktop(std::make_shared<platform::sim::Desktop>());
  zone(":Europe/Berlin");
  EXPECT_EQ(local_zone(), "Europe/Berlin");
  zone("UTC");
  EXPECT_EQ(local_zone(), "UTC");
  zone("CET");
  EXPECT_EQ(local_zone(), std::nullopt);
  platform::registry_set_value(Hive::LocalMachine, SCHLUESSEL, "TimeZoneKeyName",
                               std::string("W. Europe Standard Time\0\0", 25));
  EXPECT_EQ(local_zone(), "Europe/Berlin");
  platform::registry_set_value(Hive::LocalMachine, SCHLUESSEL, "DynamicDaylightTimeDisabled",
                               std::vector<std::uint8_t>{1, 0, 0, 0});
  EXPECT_EQ(local_zone(), std::nullopt);
  EXPECT_EQ(als_json(activity_report(1781172060.0)).contains("zeit_zone"), false);
  platform::registry_set_value(Hive::LocalMachine, SCHLUESSEL, "DynamicDaylightTimeDisabled",
                               std::vector<std::uint8_t>{0, 0, 0, 0});
  platform::registry_set_value(Hive::LocalMachine, SCHLUESSEL, "TimeZoneKeyName", std::string("Mars Standard Time"));
  EXPECT_EQ(local_zone(), std::nullopt);
  // The switch as the typed number Windows stores.
  platform::registry_set_value(Hive::LocalMachine, SCHLUESSEL, "TimeZoneKeyName", std::string("Tokyo Standard Time"));
  platform::registry_set_value(Hive::LocalMachine, SCHLUESSEL, "DynamicDaylightTimeDisabled", std::uint32_t{1});
  EXPECT_EQ(local_zone(), std::nullopt);
  platform::registry_set_value(Hive::LocalMachine, SCHLUESSEL, "DynamicDaylightTimeDisabled", std::uint32_t{0});
  EXPECT_EQ(local_zone(), "Asia/Tokyo");
  platform::use_simulated_desktop(nullptr);
}

TEST_F(Aktivitaet, OnARealDesktopWithoutTheSettingTheSystemZoneIsNamed) {
  platform::use_simulated_desktop(nullptr);
  // A TZ the table cannot take as it stands is read as the system reads it.
  zone("Japan");
  EXPECT_EQ(local_zone(), "Asia/Tokyo");
  zone("JST-9");
  EXPECT_EQ(local_zone(), std::nullopt);  // no zone the system can name
}

TEST(WindowsZonen, TheTableHoldsTheDefaultZoneOfEveryWindowsZone) {
  const auto& t = serie_windows_zonen::WINDOWS_ZONES();
  EXPECT_EQ(t.size(), 139u);
  const std::pair<const char*, const char*> zeilen[] = {
      {"W. Europe Standard Time", "Europe/Berlin"}, {"GMT Standard Time", "Europe/London"},
      {"UTC", "Etc/UTC"},                           {"Dateline Standard Time", "Etc/GMT+12"},
      {"UTC-11", "Etc/GMT+11"},                     {"UTC+12", "Etc/GMT-12"},
      {"Pacific Standard Time (Mexico)", "America/Tijuana"},
      {"US Eastern Standard Time", "America/Indianapolis"},
      {"India Standard Time", "Asia/Calcutta"},    {"Nepal Standard Time", "Asia/Katmandu"},
      {"FLE Standard Time", "Europe/Kiev"},        {"Line Islands Standard Time", "Pacific/Kiritimati"},
  };
  for (const auto& [windows, iana] : zeilen) {
    ASSERT_TRUE(t.count(windows)) << windows;
    EXPECT_EQ(t.at(windows), iana);
  }
}

}  // namespace
}  // namespace quorvel::serie_aktivitaet
