#include <QSignalSpy>

#include <cstdlib>
#include <filesystem>

#include "bruecke_fixture.h"
#include "data_folders.h"
#include "platform/laufwerke.h"
#include "platform/verzeichnis.h"
#include "scoped_env.h"
#include "test_files.h"

namespace quorvel::konverter_bruecke {
namespace {

namespace fs = std::filesystem;
namespace vz = platform::verzeichnis;
namespace lw = platform::laufwerke;
using platform::PathRules;

vz::Eintrag datei(const std::string& name, std::uint32_t attribute = 0, std::uint64_t groesse = 1500) {
  return {name, true, attribute, groesse, 1741338300.0};
}
vz::Eintrag ordner(const std::string& name) { return {name, true, vz::FILE_ATTRIBUTE_DIRECTORY, 0, 0}; }

QStringList namen(const QVariantMap& l) {
  QStringList out;
  for (const auto& e : l["eintraege"].toList()) out << e.toMap()["name"].toString();
  return out;
}

class OrdnerTest : public BrueckeTest {
 protected:
  void SetUp() override {
    BrueckeTest::SetUp();
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    lw::simulieren(std::vector<lw::SimLaufwerk>{{'C', lw::DRIVE_FIXED, "", false}, {'N', lw::DRIVE_REMOTE, "", false}});
  }
  void TearDown() override {
    vz::sim_loslassen();
    vz::simulieren({});
    lw::simulieren(std::nullopt);
    BrueckeTest::TearDown();
  }
  testing::EnvRestore env{{"TZ"}};
};

TEST_F(OrdnerTest, PfadElternUndBrotkrumenNachDenWindowsRegeln) {
  vz::simulieren({{"c:\\users\\nutzer", {{datei("a.txt")}, 0, false}}, {"C:\\", {{}, 0, false}}});
  QVariantMap l = ordner_lesen("c:/users//nutzer/./", "", PathRules::Windows);
  EXPECT_EQ(l["pfad"].toString(), "c:\\users\\nutzer");
  EXPECT_EQ(l["eltern"].toString(), "c:\\users");
  QStringList kette;
  for (const auto& t : l["teile"].toList()) kette << t.toMap()["name"].toString() + "=" + t.toMap()["pfad"].toString();
  EXPECT_EQ(kette, (QStringList{"c:=c:\\", "users=c:\\users", "nutzer=c:\\users\\nutzer"}));
  EXPECT_EQ(l["eintraege"].toList()[0].toMap()["pfad"].toString(), "c:\\users\\nutzer\\a.txt");
  l = ordner_lesen("C:\\", "", PathRules::Windows);
  EXPECT_EQ(l["eltern"].toString(), "");
  EXPECT_EQ(l["teile"].toList().size(), 1);
  EXPECT_EQ(ordner_lesen("C:\\Users", "", PathRules::Windows)["eltern"].toString(), "C:\\");
  const QVariantList share = teile("\\\\srv\\daten\\fotos", PathRules::Windows);
  ASSERT_EQ(share.size(), 2);
  EXPECT_EQ(share[0].toMap()["name"].toString(), "\\\\srv\\daten");
  EXPECT_EQ(share[0].toMap()["pfad"].toString(), "\\\\srv\\daten\\");
}

TEST_F(OrdnerTest, OrdnerVorDateienNatuerlichSortiertVersteckteNichtGezaehlt) {
  vz::simulieren({{"C:\\x",
                   {{datei("Teil 10.mp3"), datei("aaa"), ordner("zzz"), datei("teil 2.mp3"), datei("Teil 1.mp3"),
                     datei("geheim.txt", vz::FILE_ATTRIBUTE_HIDDEN), {"System", true, vz::FILE_ATTRIBUTE_DIRECTORY | vz::FILE_ATTRIBUTE_SYSTEM, 0, 0},
                     {"kaputt", false, 0, 0, 0}, datei("FILM.MP4"), datei("archiv.zip"), datei("Notiz")},
                    0, false}}});
  const QVariantMap l = ordner_lesen("C:\\x", "", PathRules::Windows);
  EXPECT_EQ(namen(l), (QStringList{"zzz", "aaa", "archiv.zip", "FILM.MP4", "Notiz", "Teil 1.mp3", "teil 2.mp3", "Teil 10.mp3"}));
  EXPECT_EQ(l["gesamt"].toInt(), 8);
  EXPECT_FALSE(l["begrenzt"].toBool());
  QStringList typen;
  for (const auto& e : l["eintraege"].toList()) typen << e.toMap()["typ"].toString();
  EXPECT_EQ(typen, (QStringList{"ordner", "unbekannt", "unbekannt", "video", "unbekannt", "audio", "audio", "audio"}));
  const QVariantMap aaa = l["eintraege"].toList()[1].toMap();
  EXPECT_EQ(aaa["groesseText"].toString(), "1,5 KB");
  EXPECT_EQ(aaa["geaendertText"].toString(), "07.03.2025 09:05");
}

TEST_F(OrdnerTest, FilterFaltetUndGiltFuerOrdnerUndDateien) {
  vz::simulieren({{"C:\\f", {{datei("Urlaubsfoto.jpg"), ordner("Fotos"), datei("Bild.png"), datei("Straße.txt")}, 0, false}}});
  EXPECT_EQ(namen(ordner_lesen("C:\\f", "  FOTO ", PathRules::Windows)), (QStringList{"Fotos", "Urlaubsfoto.jpg"}));
  EXPECT_EQ(namen(ordner_lesen("C:\\f", "STRASSE", PathRules::Windows)), (QStringList{"Straße.txt"}));
  EXPECT_EQ(ordner_lesen("C:\\f", "   ", PathRules::Windows)["gesamt"].toInt(), 4);
}

TEST_F(OrdnerTest, GrenzenDerListe) {
  std::vector<vz::Eintrag> viele;
  for (int i = 0; i < 10; ++i) viele.push_back(ordner("o" + std::to_string(i)));
  for (int i = 0; i < 2500; ++i) viele.push_back(datei("d" + std::to_string(i)));
  std::vector<vz::Eintrag> riesig(120000, datei("x"));
  for (std::size_t i = 0; i < riesig.size(); i += 2) riesig[i].attribute = vz::FILE_ATTRIBUTE_HIDDEN;
  vz::simulieren({{"C:\\viele", {viele, 0, false}}, {"C:\\riesig", {riesig, 0, false}}});
  QVariantMap l = ordner_lesen("C:\\viele", "", PathRules::Windows);
  EXPECT_EQ(l["gesamt"].toInt(), 2510);
  EXPECT_TRUE(l["begrenzt"].toBool());
  const QVariantList e = l["eintraege"].toList();
  ASSERT_EQ(e.size(), 2000);
  EXPECT_TRUE(e[9].toMap()["istOrdner"].toBool());
  EXPECT_EQ(e[1999].toMap()["name"].toString(), "d1989");
  l = ordner_lesen("C:\\riesig", "", PathRules::Windows);
  EXPECT_TRUE(l["begrenzt"].toBool());
  EXPECT_EQ(l["gesamt"].toInt(), 50000);  // the kept half of the first 100000
}

TEST_F(OrdnerTest, FehlerDesOrdnersInTabellenfolge) {
  struct Fall {
    const char* pfad;
    unsigned code;
    const char* fehler;
  };
  const Fall faelle[] = {{"C:\\a", 5, "zugriff"},      {"C:\\b", 3, "fehlt"},  {"N:\\b", 3, "netz"},
                         {"C:\\c", 267, "keinOrdner"}, {"C:\\d", 64, "netz"},  {"C:\\e", 1222, "netz"},
                         {"N:\\e", 31, "netz"},        {"C:\\f", 31, "unbekannt"}};
  std::map<std::string, vz::SimOrdner> sim;
  for (const Fall& f : faelle) sim[f.pfad] = {{}, f.code, false};
  vz::simulieren(sim);
  for (const Fall& f : faelle) {
    const QVariantMap l = ordner_lesen(f.pfad, "", PathRules::Windows);
    EXPECT_EQ(l["fehlerCode"].toString(), f.fehler) << f.pfad << " " << f.code;
    EXPECT_FALSE(l["fehler"].toString().isEmpty());
    EXPECT_EQ(l["gesamt"].toInt(), 0);
  }
}

TEST_F(OrdnerTest, EchterOrdnerMitVerknuepfungenUndPunktnamen) {
  const fs::path d = testing::fresh_directory("liste");
  fs::create_directories(d / "ziel");
  testing::write_file(d / ".versteckt", "x");
  testing::write_file(d / "datei.txt", "hallo");
  fs::create_directory_symlink(d / "ziel", d / "verweis");
  fs::create_symlink(d / "weg", d / "tot");
  const QVariantMap l = ordner_lesen(d.string(), "");
  EXPECT_EQ(namen(l), (QStringList{"verweis", "ziel", "datei.txt"}));
  EXPECT_EQ(l["eltern"].toString().toStdString(), d.parent_path().string());
  EXPECT_EQ(l["teile"].toList()[0].toMap()["pfad"].toString(), "/");
  EXPECT_EQ(ordner_lesen((d / "datei.txt").string(), "")["fehlerCode"].toString(), "keinOrdner");
  EXPECT_EQ(ordner_lesen((d / "fehlt").string(), "")["fehlerCode"].toString(), "fehlt");
}

TEST_F(OrdnerTest, NurDieNeuesteAnforderungWirdBeantwortet) {
  const fs::path d = testing::fresh_directory("anfordern");
  fs::create_directories(d / "langsam");
  vz::simulieren({{(d / "langsam").string(), {{datei("a")}, 0, true}}});
  auto b = neue_bruecke();
  QSignalSpy spy(b.get(), &KonverterBruecke::ordnerGeladen);
  const QString alt = b->ordnerAnfordern(QString::fromStdString((d / "langsam").string()), "");
  const QString neu = b->ordnerAnfordern(QString::fromStdString((d / "langsam").string()), "");
  EXPECT_NE(alt, neu);
  vz::sim_loslassen();
  ASSERT_TRUE(spy.wait(20000));
  EXPECT_EQ(spy[0][0].toString(), neu);
  EXPECT_EQ(namen(spy[0][1].toMap()), QStringList{"a"});
  // The one read served both requests: nothing more comes for the old one.
  const QString danach = b->ordnerAnfordern(QString::fromStdString(d.string()), "");
  ASSERT_TRUE(spy.wait(20000));
  EXPECT_EQ(spy.count(), 2);
  EXPECT_EQ(spy[1][0].toString(), danach);
}

}  // namespace
}  // namespace quorvel::konverter_bruecke
