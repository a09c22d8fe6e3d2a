#include "platform/power_status.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data_folders.h"
#include "test_files.h"

namespace quorvel::platform {
namespace {

using Geraete = std::map<std::string, std::map<std::string, std::string>>;

struct Fall {
  const char* name;
  Geraete geraete;
  std::optional<bool> am_netz;
};

TEST(PowerStatusTest, MainsBatteryOrUnknown) {
  const std::vector<Fall> faelle = {
      {"no supplies at all", {}, true},
      {"adapter only", {{"AC", {{"type", "Mains"}, {"online", "0"}}}}, true},
      {"on battery", {{"AC", {{"type", "Mains"}, {"online", "0"}}}, {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}},
       false},
      {"plugged in", {{"AC", {{"type", "Mains"}, {"online", "1"}}}, {"BAT0", {{"type", "Battery"}, {"status", "Unknown"}}}},
       true},
      {"one of two adapters online",
       {{"AC", {{"type", "Mains"}, {"online", "0"}}},
        {"USB", {{"type", "USB"}, {"online", "1"}}},
        {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}},
       true},
      {"battery says charging", {{"BAT0", {{"type", "Battery"}, {"status", "Charging"}}}}, true},
      {"battery says full", {{"BAT1", {{"type", "Battery"}, {"status", "Full\n"}}}}, true},
      {"battery says nothing", {{"BAT0", {{"type", "Battery"}, {"status", "Unknown"}}}}, std::nullopt},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const auto ordner = testing::fresh_directory("strom");
    std::filesystem::create_directories(ordner);
    for (const auto& [geraet, dateien] : f.geraete) {
      for (const auto& [datei, inhalt] : dateien) testing::write_file(ordner / geraet / datei, inhalt + "\n");
    }
    set_power_supply_folder(ordner);
    EXPECT_EQ(on_mains_power(), f.am_netz);
  }
  set_power_supply_folder({});
}

TEST(PowerStatusTest, TheChargeIsTheMeanOfTheBatteriesThatNameOne) {
  struct Ladung {
    const char* name;
    Geraete geraete;
    std::optional<int> prozent;
  };
  const std::vector<Ladung> faelle = {
      {"no battery", {{"AC", {{"type", "Mains"}, {"online", "1"}}}}, std::nullopt},
      {"one battery", {{"BAT0", {{"type", "Battery"}, {"capacity", "57"}}}}, 57},
      {"two batteries", {{"BAT0", {{"type", "Battery"}, {"capacity", "40"}}}, {"BAT1", {{"type", "Battery"}, {"capacity", "81"}}}},
       61},
      {"an absent battery does not count",
       {{"BAT0", {{"type", "Battery"}, {"capacity", "90"}}}, {"BAT1", {{"type", "Battery"}, {"present", "0"}, {"capacity", "0"}}}},
       90},
      {"no number, or beyond 100", {{"BAT0", {{"type", "Battery"}, {"capacity", "viel"}}}, {"BAT1", {{"type", "Battery"}, {"capacity", "250"}}}},
       std::nullopt},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const auto ordner = testing::fresh_directory("ladung");
    std::filesystem::create_directories(ordner);
    for (const auto& [geraet, dateien] : f.geraete) {
      for (const auto& [datei, inhalt] : dateien) testing::write_file(ordner / geraet / datei, inhalt + "\n");
    }
    set_power_supply_folder(ordner);
    EXPECT_EQ(battery_percent(), f.prozent);
  }
  set_power_supply_folder({});
}

}  // namespace
}  // namespace quorvel::platform
