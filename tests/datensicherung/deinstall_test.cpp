#include <gtest/gtest.h>

#include "fixture.h"
#include "platform/registry.h"
#include "update/deinstall/deinstall.h"
#include "update/deinstall/raeumen.h"

namespace quorvel::deinstall {
namespace {

namespace fs = std::filesystem;
using platform::Hive;

class Kasten : public datensicherung::testing::Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    platform::clear_registry();
    platform::registry_accept_writes(true);
    wurzel = lokal();
    schreiben(wurzel / "Update.exe", "MZ");
    schreiben(wurzel / "current" / "Quorvel-Daza.exe", "MZ");
    schreiben(wurzel / "current" / "sq.version", "<package><id> quorvel-app </id></package>");
    key = std::string(UNINSTALL_PREFIX) + "quorvel-app";
  }
  void TearDown() override {
    platform::clear_registry();
    Fixture::TearDown();
  }
  std::string wert(const char* name) {
    auto r = platform::registry_read_string(Hive::CurrentUser, key, name);
    return r.ok() ? r.value : "-";
  }
  fs::path wurzel;
  std::string key;
};

TEST_F(Kasten, OnlyThisInstallationsEntryIsMadeQuiet) {
  EXPECT_EQ(eigene_wurzel(wurzel / "current" / "Quorvel-Daza.exe"), wurzel.string());
  EXPECT_EQ(eigene_wurzel(wurzel / "anders" / "Quorvel-Daza.exe"), "");
  EXPECT_EQ(paket_kennung(wurzel), "quorvel-app");
  EXPECT_TRUE(ist_installation(wurzel));

  const std::string befehl = "\"" + (wurzel / "Update.exe").string() + "\" --uninstall  ";
  EXPECT_EQ(kasten_abstellen(""), "keine Installation");
  EXPECT_EQ(kasten_abstellen(wurzel.string()), "kein Eintrag");
  platform::registry_set_value(Hive::CurrentUser, key, "UninstallString", std::string("\"/x/Update.exe\" --uninstall"));
  EXPECT_EQ(kasten_abstellen(wurzel.string()), "der Eintrag gehört einer anderen Installation");
  EXPECT_EQ(wert("QuietUninstallString"), "-");

  platform::registry_set_value(Hive::CurrentUser, key, "UninstallString", befehl);
  EXPECT_EQ(kasten_abstellen(wurzel.string()), "still gestellt");
  const std::string still = "\"" + (wurzel / "Update.exe").string() + "\" --uninstall --silent";
  EXPECT_EQ(wert("UninstallString"), still);
  EXPECT_EQ(wert("QuietUninstallString"), still);
  EXPECT_EQ(kasten_abstellen(wurzel.string()), "war schon still");

  platform::registry_set_value(Hive::CurrentUser, key, "QuietUninstallString", std::string("alt"));
  platform::registry_deny(Hive::CurrentUser, key, false, true);
  EXPECT_TRUE(kasten_abstellen(wurzel.string()).starts_with("nicht möglich (")) << kasten_abstellen(wurzel.string());
}

TEST_F(Kasten, TheRegistryLayerCreatesNoKeyAndDeletesOnlyLeaves) {
  Registry reg;
  EXPECT_THROW(reg.schreiben("Software\\Fehlt", "UninstallString", "x"), std::system_error);
  EXPECT_FALSE(platform::registry_open_key(Hive::CurrentUser, "Software\\Fehlt").ok());
  EXPECT_FALSE(reg.lesen("Software\\Fehlt", "x").has_value());
  platform::registry_set_value(Hive::CurrentUser, key + "\\unten", "a", std::string("b"));
  EXPECT_FALSE(reg.schluessel_weg(key));
  EXPECT_TRUE(reg.schluessel_weg(key + "\\unten"));
  EXPECT_FALSE(reg.schluessel_weg(key + "\\unten"));

  // A handed-in layer is the one used.
  struct Fest : Registry {
    std::optional<std::string> lesen(const std::string&, const std::string&) override {
      return "\"" + wurzel + "/Update.exe\" --uninstall";
    }
    void schreiben(const std::string&, const std::string&, const std::string&) override {
      throw std::runtime_error("schreibgeschützt");
    }
    std::string wurzel;
  } fest;
  fest.wurzel = wurzel.string();
  EXPECT_EQ(kasten_abstellen(wurzel.string(), &fest), "nicht möglich (std::runtime_error)");
}

}  // namespace
}  // namespace quorvel::deinstall
