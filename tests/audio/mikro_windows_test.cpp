#include "audio/mikro_windows.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "platform/registry.h"

namespace quorvel::mikro_windows {
namespace {

constexpr const char* ZWEIG =
    "Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\microphone";

TEST(MikroWindows, OneDenyingSwitchBlocksWhateverTheOthersSay) {
  struct Fall {
    const char* geraet;
    const char* nutzer;
    const char* desktop;
    const char* antwort;
  };
  // nullptr: unreadable; "!": the reader raises.
  const Fall faelle[] = {
      {"Allow", "allow", " Deny ", GESPERRT}, {"deny", nullptr, "Allow", GESPERRT}, {nullptr, "!", "allow", ERLAUBT},
      {nullptr, nullptr, nullptr, UNBEKANNT}, {"Prompt", "", nullptr, UNBEKANNT},    {"!", "!", "!", UNBEKANNT},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(std::string(f.geraet ? f.geraet : "-") + "|" + (f.nutzer ? f.nutzer : "-") + "|" +
                 (f.desktop ? f.desktop : "-"));
    const std::map<std::string, const char*> werte = {{std::string("HKLM|") + ZWEIG, f.geraet},
                                                      {std::string("HKCU|") + ZWEIG, f.nutzer},
                                                      {std::string("HKCU|") + ZWEIG + "\\NonPackaged", f.desktop}};
    const auto antwort = zugriff([&](const std::string& wurzel, const std::string& pfad,
                                     const std::string& name) -> std::optional<std::string> {
      EXPECT_EQ(name, "Value");
      const char* w = werte.at(wurzel + "|" + pfad);
      if (w && std::string(w) == "!") throw std::runtime_error("kaputt");
      return w ? std::optional<std::string>(w) : std::nullopt;
    });
    EXPECT_EQ(antwort, f.antwort);
  }
}

TEST(MikroWindows, ReadsTheSwitchesFromTheRegistry) {
  platform::clear_registry();
  EXPECT_EQ(zugriff(), UNBEKANNT);
  platform::registry_set_value(platform::Hive::LocalMachine, ZWEIG, "Value", std::string("Allow"));
  EXPECT_EQ(zugriff(), ERLAUBT);
  platform::registry_set_value(platform::Hive::CurrentUser, std::string(ZWEIG) + "\\NonPackaged", "Value",
                               std::string("Deny"));
  EXPECT_EQ(zugriff(), GESPERRT);
  platform::clear_registry();
}

}  // namespace
}  // namespace quorvel::mikro_windows
