#include "core/daten_start.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "test_einstellungen.h"

namespace quorvel::daten_start {
namespace {

namespace fs = std::filesystem;
using J = nlohmann::ordered_json;
using testing::TestEinstellungen;

// Services that record how they were called.
class DatenStart : public ::testing::Test {
 protected:
  void SetUp() override {
    Datensicherung s;
    s.vor_update_sichern = [this](const std::string& v, const Ordner& a, const Ordner& l) -> Ordner {
      aufrufe.push_back("vor_update:" + v + ":" + (a ? a->string() : "none") + ":" + (l ? l->string() : "none"));
      if (vor_update_scheitert) throw std::runtime_error("voll");
      return fs::path("/sicher/vor-update.zip");
    };
    s.ausstehendes_anwenden = [this](const Ordner&, const std::string&, const Ordner&) {
      aufrufe.push_back("ausstehend");
      return J{{"art", "umzug"}};
    };
    s.regelmaessig_sichern = [this](config::Einstellungen& cfg, const std::string&, const Ordner&,
                                    const Ordner&) -> Ordner {
      aufrufe.push_back("regelmaessig");
      sicherung_wirkt(cfg);
      return ergebnis;
    };
    DeinstallWahl w;
    w.nach_neuinstallation_zurueck = [this](const fs::path& lad, const fs::path& appdata) {
      aufrufe.push_back("zurueck:" + lad.string() + ":" + appdata.string());
      return std::vector<std::string>{"woerter.json"};
    };
    set_dienste({[this, s] {
                   if (sicherung_fehlt) throw std::runtime_error("nicht ladbar");
                   return s;
                 },
                 [w] { return w; },
                 [this] {
                   aufrufe.push_back("_ordner");
                   return fs::path("/daten");
                 },
                 [this] {
                   aufrufe.push_back("_lad");
                   return fs::path("/lokal");
                 }});
  }
  void TearDown() override { set_dienste({}); }

  std::vector<std::string> aufrufe;
  bool sicherung_fehlt = false;
  bool vor_update_scheitert = false;
  std::function<void(config::Einstellungen&)> sicherung_wirkt = [](config::Einstellungen&) {};
  Ordner ergebnis;
};

TEST_F(DatenStart, ReihenfolgeUndVorgaben) {
  J bericht = vor_dem_laden("1.0.68");
  EXPECT_EQ(bericht, J::parse(R"({"update_sicherung": "/sicher/vor-update.zip", "zurueck": ["woerter.json"],
                                  "eingespielt": {"art": "umzug"}})"));
  EXPECT_EQ(aufrufe, (std::vector<std::string>{"vor_update:1.0.68:none:none", "ausstehend", "_lad", "_ordner",
                                               "zurueck:/lokal:/daten"}));
  aufrufe.clear();
  vor_dem_laden("1.0.68", std::nullopt, fs::path("/l"));
  EXPECT_EQ(aufrufe.at(2), "_ordner");
  aufrufe.clear();
  vor_dem_laden("1.0.68", fs::path("/a"), fs::path("/l"));
  EXPECT_EQ(aufrufe, (std::vector<std::string>{"vor_update:1.0.68:/a:/l", "ausstehend", "zurueck:/l:/a"}));
}

TEST_F(DatenStart, FehlendeSicherungLaesstDieRueckkopieLaufen) {
  sicherung_fehlt = true;
  J bericht = vor_dem_laden("1.0.68");
  EXPECT_TRUE(bericht["update_sicherung"].is_null());
  EXPECT_TRUE(bericht["eingespielt"].is_null());
  EXPECT_EQ(bericht["zurueck"], J({"woerter.json"}));
}

TEST_F(DatenStart, ScheiternderVorUpdateSchrittStopptDieGruppe) {
  vor_update_scheitert = true;
  J bericht = vor_dem_laden("1.0.68");
  EXPECT_TRUE(bericht["eingespielt"].is_null());
  EXPECT_EQ(std::count(aufrufe.begin(), aufrufe.end(), "ausstehend"), 0);
}

TEST_F(DatenStart, KeinOrtFuerDieRueckkopie) {
  set_dienste({nullptr, [] { return DeinstallWahl{}; }, nullptr,
               [] () -> fs::path { throw std::system_error(std::make_error_code(std::errc::io_error), "kein Ordner"); }});
  EXPECT_EQ(vor_dem_laden("1.0.68")["zurueck"], J::array());
}

TEST_F(DatenStart, SpeichernNurBeiGeaenderterBuchfuehrung) {
  TestEinstellungen cfg(J{{"sicherung_letzte_zeit", 5}, {"sicherung_hash", "h"}, {"sicherung_fehler", ""}});
  EXPECT_EQ(nach_dem_laden(cfg, "1.0.68"), std::nullopt);
  EXPECT_EQ(cfg.saves, 0);
  sicherung_wirkt = [](config::Einstellungen& c) { c.set("sicherung_fehler", "Ordner fehlt"); };
  ergebnis = fs::path("/sicher/regel.zip");
  EXPECT_EQ(nach_dem_laden(cfg, "1.0.68"), fs::path("/sicher/regel.zip"));
  EXPECT_EQ(cfg.saves, 1);
}

TEST_F(DatenStart, FehlendeSchluesselZaehlenAlsNichts) {
  TestEinstellungen cfg;
  sicherung_wirkt = [](config::Einstellungen& c) { c.set("sicherung_fehler", ""); };
  nach_dem_laden(cfg, "1.0.68");
  EXPECT_EQ(cfg.saves, 1);
}

TEST_F(DatenStart, SpeicherfehlerGibtNichts) {
  TestEinstellungen cfg;
  cfg.save_scheitert = true;
  sicherung_wirkt = [](config::Einstellungen& c) { c.set("sicherung_hash", "neu"); };
  ergebnis = fs::path("/sicher/regel.zip");
  EXPECT_EQ(nach_dem_laden(cfg, "1.0.68"), std::nullopt);
  EXPECT_EQ(cfg.daten["sicherung_hash"], "neu");
  sicherung_fehlt = true;
  EXPECT_EQ(nach_dem_laden(cfg, "1.0.68"), std::nullopt);
}

}  // namespace
}  // namespace quorvel::daten_start
