#include <gtest/gtest.h>

#include <chrono>

#include "platform/presence.h"
#include "update/update_schonend.h"

namespace quorvel::update_schonend {
namespace {

double in_einer_stunde() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() + 3600;
}

Stromlage akku(int prozent, bool sparen = false) { return {true, prozent, sparen, false}; }
const Stromlage NETZ{false, 100, false, false};

TEST(UpdateSchonend, TheFirstReasonAgainstFetching) {
  struct Fall {
    const char* modus;
    Stromlage strom;
    Vorbehalt vorbehalt;
    const char* grund;
  };
  const std::vector<Fall> faelle{
      {"auto", NETZ, {}, ""},
      {"auto", NETZ, {.pause_bis = in_einer_stunde()}, "pause"},
      {"manuell", NETZ, {.pause_bis = in_einer_stunde()}, "pause"},
      {"manuell", NETZ, {}, "laden-manuell"},
      {"netzstrom", akku(90), {}, "nur-netzstrom"},
      {"netzstrom", NETZ, {}, ""},
      {"irgendwas", akku(90, true), {}, "energiesparen"},
      {"auto", akku(29), {}, "akku-schwach"},
      {"auto", akku(30), {}, ""},
      {"auto", akku(49), {.akku_min_pct = 50}, "akku-schwach"},
      {"auto", akku(0), {.akku_min_pct = -5}, ""},
      {"auto", {true, std::nullopt, std::nullopt, std::nullopt}, {}, ""},
      {"auto", {false, 100, false, true}, {}, "getaktet"},
      {"manuell", akku(5, true), {.pause_bis = in_einer_stunde(), .kritisch = true}, ""},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(std::string(f.modus) + " -> " + f.grund);
    EXPECT_EQ(warum_nicht_laden(f.modus, f.strom, f.vorbehalt), f.grund);
  }
}

TEST(UpdateSchonend, TheFirstReasonAgainstApplying) {
  EXPECT_EQ(warum_nicht_einspielen(akku(14), {}), "akku-schwach");
  EXPECT_EQ(warum_nicht_einspielen(akku(15), {}), "");
  EXPECT_EQ(warum_nicht_einspielen(NETZ, {.pause_bis = in_einer_stunde()}), "pause");
  EXPECT_EQ(warum_nicht_einspielen(akku(3), {.pause_bis = in_einer_stunde(), .kritisch = true}), "");
}

TEST(UpdateSchonend, AnUnreadablePowerStateHoldsNothingBack) {
  platform::set_simulated_power_status(std::nullopt);
  const Stromlage s = stromlage();
  EXPECT_FALSE(s.auf_akku || s.prozent || s.sparmodus || s.getaktet);
  EXPECT_EQ(warum_nicht_laden("auto", s, {}), "");
  platform::set_simulated_power_status(platform::PowerStatus{true, 12, false});
  EXPECT_EQ(warum_nicht_einspielen(stromlage(), {}), "akku-schwach");
  platform::set_simulated_power_status(std::nullopt);
}

}  // namespace
}  // namespace quorvel::update_schonend
