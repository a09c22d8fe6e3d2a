#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>

#include "platform/linux/desktop_power.h"
#include "platform/presence.h"
#include "test_bus.h"

namespace quorvel::platform::linux_desktop {
namespace {

using testing::TestBus;
using testing::TestService;

using Wert = std::variant<bool, double, std::uint32_t, std::string>;
// "interface.property" -> value; what is missing answers an error.
using Eigenschaften = std::map<std::string, Wert>;

// A service answering org.freedesktop.DBus.Properties.Get from a table.
TestService::Handler eigenschaften(Eigenschaften tafel) {
  return [tafel](DBusMessage* m) -> DBusMessage* {
    const char* schnittstelle = nullptr;
    const char* name = nullptr;
    if (!dbus_message_is_method_call(m, DBUS_INTERFACE_PROPERTIES, "Get") ||
        !dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &schnittstelle, DBUS_TYPE_STRING, &name,
                               DBUS_TYPE_INVALID)) {
      return dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_METHOD, "no");
    }
    const auto it = tafel.find(std::string(schnittstelle) + "." + name);
    if (it == tafel.end()) return dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_PROPERTY, "no");
    DBusMessage* a = dbus_message_new_method_return(m);
    DBusMessageIter aussen, variante;
    dbus_message_iter_init_append(a, &aussen);
    std::visit(
        [&](const auto& w) {
          using T = std::decay_t<decltype(w)>;
          if constexpr (std::is_same_v<T, bool>) {
            dbus_bool_t b = w ? TRUE : FALSE;
            dbus_message_iter_open_container(&aussen, DBUS_TYPE_VARIANT, "b", &variante);
            dbus_message_iter_append_basic(&variante, DBUS_TYPE_BOOLEAN, &b);
          } else if constexpr (std::is_same_v<T, double>) {
            dbus_message_iter_open_container(&aussen, DBUS_TYPE_VARIANT, "d", &variante);
            dbus_message_iter_append_basic(&variante, DBUS_TYPE_DOUBLE, &w);
          } else if constexpr (std::is_same_v<T, std::uint32_t>) {
            dbus_message_iter_open_container(&aussen, DBUS_TYPE_VARIANT, "u", &variante);
            dbus_message_iter_append_basic(&variante, DBUS_TYPE_UINT32, &w);
          } else {
            const char* t = w.c_str();
            dbus_message_iter_open_container(&aussen, DBUS_TYPE_VARIANT, "s", &variante);
            dbus_message_iter_append_basic(&variante, DBUS_TYPE_STRING, &t);
          }
        },
        it->second);
    dbus_message_iter_close_container(&aussen, &variante);
    return a;
  };
}

class UPowerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string warum;
    bus = TestBus::start(warum);
    QUORVEL_SKIP_WITHOUT_TEST_BUS(bus, warum);
  }
  std::unique_ptr<TestBus> bus;
};

TEST_F(UPowerTest, BatteryChargeAndSaverAreReadAsUPowerTellsThem) {
  struct Fall {
    const char* name;
    Eigenschaften upower;
    std::optional<std::string> profil;  // the power-profiles daemon's
    std::optional<bool> akku;
    std::optional<int> prozent;
    std::optional<bool> sparen;
  };
  const Eigenschaften laptop = {{"org.freedesktop.UPower.OnBattery", true},
                                {"org.freedesktop.UPower.Device.IsPresent", true},
                                {"org.freedesktop.UPower.Device.Type", std::uint32_t{2}},
                                {"org.freedesktop.UPower.Device.Percentage", 14.6}};
  const Fall faelle[] = {
      {"laptop on battery, saver on", laptop, "power-saver", true, 15, true},
      {"laptop, balanced profile", laptop, "balanced", true, 15, false},
      {"no profiles daemon", laptop, std::nullopt, true, 15, std::nullopt},
      {"desktop: the display device is no battery",
       {{"org.freedesktop.UPower.OnBattery", false},
        {"org.freedesktop.UPower.Device.IsPresent", false},
        {"org.freedesktop.UPower.Device.Type", std::uint32_t{0}},
        {"org.freedesktop.UPower.Device.Percentage", 0.0}},
       std::nullopt, false, std::nullopt, std::nullopt},
      {"a charge beyond 100 is none",
       {{"org.freedesktop.UPower.OnBattery", false},
        {"org.freedesktop.UPower.Device.IsPresent", true},
        {"org.freedesktop.UPower.Device.Type", std::uint32_t{2}},
        {"org.freedesktop.UPower.Device.Percentage", 180.0}},
       std::nullopt, false, std::nullopt, std::nullopt},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    auto upower = TestService::start(bus->address(), "org.freedesktop.UPower", eigenschaften(f.upower));
    ASSERT_TRUE(upower);
    std::unique_ptr<TestService> profile;
    if (f.profil) {
      profile = TestService::start(bus->address(), "net.hadess.PowerProfiles",
                                   eigenschaften({{"net.hadess.PowerProfiles.ActiveProfile", *f.profil}}));
      ASSERT_TRUE(profile);
    }
    const auto status = upower_status(bus->address());
    ASSERT_TRUE(status);
    EXPECT_EQ(status->on_battery, f.akku);
    EXPECT_EQ(status->battery_percent, f.prozent);
    EXPECT_EQ(status->saver_on, f.sparen);
  }
}

TEST_F(UPowerTest, WithoutUPowerThereIsNoAnswerFromIt) {
  EXPECT_FALSE(upower_status(bus->address()));
  EXPECT_FALSE(upower_status(""));
  auto stumm = TestService::start(bus->address(), "org.freedesktop.UPower", eigenschaften({}));
  ASSERT_TRUE(stumm);
  EXPECT_FALSE(upower_status(bus->address()));
}

TEST(PresenceTest, TheNotificationStateFollowsWhatTheDesktopTells) {
  const std::optional<bool> unbekannt;
  struct Fall {
    std::optional<bool> voll, gehemmt;
    std::optional<int> lage;
  };
  const Fall faelle[] = {
      {true, unbekannt, QUNS_BUSY},  {unbekannt, true, QUNS_BUSY},
      {false, false, QUNS_ACCEPTS_NOTIFICATIONS},
      {false, unbekannt, unbekannt}, {unbekannt, false, unbekannt},
      {unbekannt, unbekannt, unbekannt},
  };
  for (std::size_t i = 0; i < std::size(faelle); ++i) {
    EXPECT_EQ(notification_state_from(faelle[i].voll, faelle[i].gehemmt), faelle[i].lage) << "case " << i;
  }
}

}  // namespace
}  // namespace quorvel::platform::linux_desktop
