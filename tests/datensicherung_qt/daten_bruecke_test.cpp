#include "update/datensicherung/qt/daten_bruecke.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "../core/test_einstellungen.h"
#include "../datensicherung/fixture.h"
#include "core/atomic_file.h"
#include "platform/papierkorb.h"
#include "qt_app.h"

namespace quorvel::daten_bruecke {
namespace {

namespace fs = std::filesystem;
namespace ds = datensicherung;
using Json = nlohmann::ordered_json;
using quorvel::testing::TestEinstellungen;

class Bruecke : public ds::testing::Fixture {
 protected:
  void SetUp() override {
    quorvel::testing::qt_app<QGuiApplication>();
    Fixture::SetUp();
    schreiben(daten() / "config.json", R"({"a": 1})");
    korb.ablage = work() / "Papierkorb";
    platform::papierkorb::simulieren(korb);
  }
  void TearDown() override {
    bruecke.reset();
    platform::papierkorb::simulieren(std::nullopt);
    atomic_file::set_fault_injector(nullptr);
    Fixture::TearDown();
  }
  DatenBruecke& machen(Sprache sprache = {}) {
    bruecke = std::make_unique<DatenBruecke>(
        cfg, nullptr,
        DatenBruecke::Optionen{.appdata = daten(), .version = "2.0", .suchorte = [this] { return suchorte; },
                               .sprache = std::move(sprache)});
    ergebnisse = std::make_unique<QSignalSpy>(bruecke.get(), &DatenBruecke::ergebnis);
    beschaeftigt = std::make_unique<QSignalSpy>(bruecke.get(), &DatenBruecke::beschaeftigtChanged);
    return *bruecke;
  }
  // The reports, once `n` have arrived.
  std::vector<std::tuple<std::string, bool, std::string>> warten(int n) {
    while (ergebnisse->count() < n) {
      if (!ergebnisse->wait(120000)) break;
    }
    std::vector<std::tuple<std::string, bool, std::string>> out;
    for (const auto& e : *ergebnisse) {
      out.emplace_back(e[0].toString().toStdString(), e[1].toBool(), e[2].toString().toStdString());
    }
    return out;
  }

  TestEinstellungen cfg;
  platform::papierkorb::Simulation korb;
  std::vector<fs::path> suchorte;
  std::unique_ptr<DatenBruecke> bruecke;
  std::unique_ptr<QSignalSpy> ergebnisse, beschaeftigt;
};

TEST_F(Bruecke, EachCallEndsInOneReportInOrderAndTheBridgeIsBusyUntilTheLast) {
  auto& b = machen({.hat = [](const std::string& k) { return k == "daten.msg.leer"; },
                    .t = [](const std::string& k, const auto&) { return "übersetzt:" + k; }});
  const fs::path paket = work() / "umzug.qvu";
  schreiben(paket, ds::verpacken_umzug_mit(ds::paket_bauen("", daten()), "Umzug-2026!", ds::SCRYPT_EXP_MIN));
  b.umzugExportieren(QString::fromStdString((work() / "neu").string()), "kurz");
  b.umzugEinlesen(QString::fromStdString(paket.string()), "Falsch-2026!");
  b.zurueckholen(QString::fromStdString(paket.string()));
  b.zurueckholen(QString::fromStdString((work() / "fehlt.qvs").string()));
  b.umzugEinlesen(QString::fromStdString(paket.string()), "Umzug-2026!");
  EXPECT_TRUE(b.beschaeftigt());
  const auto r = warten(5);
  using E = std::tuple<std::string, bool, std::string>;
  EXPECT_EQ(r, (std::vector<E>{
                   {"umzug_export", false, "Das Passwort braucht mindestens 8 Zeichen."},
                   {"umzug_import", false, "Das Passwort stimmt nicht, oder die Datei wurde verändert."},
                   {"zurueck", false, "Das Passwort stimmt nicht, oder die Datei wurde verändert."},
                   {"zurueck", false, "Das Zurückholen hat nicht geklappt. Es wurde nichts verändert."},
                   {"umzug_import", true, "Vorgemerkt. Starte Quorvel neu, dann ist alles da."},
               }));
  EXPECT_FALSE(b.beschaeftigt());
  EXPECT_EQ(beschaeftigt->count(), 2);
  EXPECT_FALSE(fs::exists(paket));
  EXPECT_TRUE(fs::exists(daten() / ds::AUSSTEHEND_MARKE));

  // A sentence the catalogue has is the catalogue's.
  fs::remove(daten() / "config.json");
  b.umzugExportieren(QString::fromStdString((work() / "neu").string()), "Umzug-2026!");
  EXPECT_EQ(warten(6).back(), (E{"umzug_export", false, "übersetzt:daten.msg.leer"}));
}

TEST_F(Bruecke, ABackupNowRunsWithoutConsentAndAFailureRestoresTimeAndHash) {
  auto& b = machen();
  cfg.daten["sicherung_ordner"] = (work() / "Sicherung").string();
  QSignalSpy letzte(&b, &DatenBruecke::letzteSicherungChanged);
  b.jetztSichern();
  b.jetztSichern();
  auto r = warten(2);
  EXPECT_EQ(std::get<2>(r[0]), "Gesichert.");
  EXPECT_EQ(std::get<2>(r[1]), "Gesichert.");
  EXPECT_EQ(ds::eigene(work() / "Sicherung", "regelmaessig").size(), 2u);
  EXPECT_EQ(cfg.daten["sicherung_aktiv"], false);
  EXPECT_EQ(letzte.count(), 2);
  EXPECT_EQ(b.letzteSicherung().toStdString(), "01.03.2026 09:00");
  EXPECT_EQ(cfg.saves, 2);

  const Json zeit = cfg.daten["sicherung_letzte_zeit"];
  const Json hash = cfg.daten["sicherung_hash"];
  atomic_file::set_fault_injector([](atomic_file::Step s, const fs::path&) {
    return s == atomic_file::Step::Write ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
  });
  b.jetztSichern();
  r = warten(3);
  EXPECT_EQ(r.back(), std::make_tuple(std::string("sichern"), false, std::string("Die Sicherung hat nicht geklappt.")));
  EXPECT_EQ(cfg.daten["sicherung_letzte_zeit"], zeit);
  EXPECT_EQ(cfg.daten["sicherung_hash"], hash);
  atomic_file::set_fault_injector(nullptr);

  TestEinstellungen leer_cfg;
  DatenBruecke leer(leer_cfg, nullptr, {.appdata = work() / "leer"});
  QSignalSpy spy(&leer, &DatenBruecke::ergebnis);
  leer.jetztSichern();
  ASSERT_TRUE(spy.wait(120000));
  EXPECT_EQ(spy[0][2].toString().toStdString(), "Es gibt noch nichts zu sichern.");
  EXPECT_EQ(leer.letzteSicherung(), QString());
}

TEST_F(Bruecke, MovePackagesAreFoundOnceNewestFirstAtMostTwenty) {
  auto& b = machen();
  const fs::path a = work() / "A";
  for (int i = 0; i < 25; ++i) {
    const fs::path p = a / ("p" + std::to_string(i) + ".qvu");
    schreiben(p, "x");
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(100 - i));
  }
  fs::create_directories(a / "ordner.qvu");
  schreiben(a / "tief" / "innen.qvu", "x");
  fs::create_directory_symlink(a, work() / "B");
  suchorte = {a, work() / "B", work() / "fehlt"};
  const QVariantList liste = b.umzugsPakete();
  ASSERT_EQ(liste.size(), 20);
  EXPECT_EQ(liste[0].toMap()["name"].toString(), "p24.qvu");
  EXPECT_EQ(liste[19].toMap()["name"].toString(), "p5.qvu");
  EXPECT_EQ(liste[0].toMap()["ort"].toString(), "A");

  EXPECT_TRUE(b.sicherungen().isEmpty());
  ASSERT_TRUE(ds::vor_update_sichern("2.0", daten()));
  const QVariantList s = b.sicherungen();
  ASSERT_EQ(s.size(), 1);
  EXPECT_EQ(s[0].toMap()["name"].toString(), "vor-update-unbekannt-zu-2.0-20260301-090000.qvs");
}

TEST_F(Bruecke, TheSettersWriteOnlyWhatChanged) {
  auto& b = machen();
  QSignalSpy wahl(&b, &DatenBruecke::deinstallDatenChanged);
  QSignalSpy aktiv(&b, &DatenBruecke::sicherungAktivChanged);
  b.setSicherungAktiv(false);
  EXPECT_EQ(cfg.saves, 0);
  b.setSicherungAktiv(true);
  EXPECT_EQ(cfg.daten["sicherung_aktiv"], true);
  EXPECT_EQ(aktiv.count(), 1);
  const std::vector<std::pair<QString, std::string>> faelle = {
      {"LOESCHEN", "behalten"}, {"loeschen", "loeschen"}, {"", "behalten"}, {"weg", "behalten"}};
  for (const auto& [eingabe, gespeichert] : faelle) {
    b.setDeinstallDaten(eingabe);
    EXPECT_EQ(cfg.daten["deinstall_daten"], gespeichert) << eingabe.toStdString();
    EXPECT_EQ(b.deinstallDaten().toStdString(), gespeichert);
  }
  EXPECT_EQ(wahl.count(), 3);
  const int gespeichert = cfg.saves;
  b.setDeinstallDaten("behalten");
  EXPECT_EQ(cfg.saves, gespeichert);
  cfg.daten["deinstall_daten"] = "Loeschen";
  b.setDeinstallDaten("behalten");
  EXPECT_EQ(cfg.daten["deinstall_daten"], "behalten");
  EXPECT_EQ(wahl.count(), 4);
  EXPECT_EQ(b.sicherungsOrdner().toStdString(), (ds::dokumente_ordner() / "Quorvel Sicherung").string());
}

}  // namespace
}  // namespace quorvel::daten_bruecke
