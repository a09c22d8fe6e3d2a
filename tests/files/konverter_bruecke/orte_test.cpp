#include <cstdlib>
#include <filesystem>
#include <thread>

#include "bruecke_fixture.h"
#include "data_folders.h"
#include "platform/laufwerke.h"
#include "scoped_env.h"
#include "watch/dialogwache.h"
#include "test_files.h"

namespace quorvel::konverter_bruecke {
namespace {

namespace fs = std::filesystem;
namespace lw = platform::laufwerke;

class OrteTest : public BrueckeTest {
 protected:
  void SetUp() override {
    BrueckeTest::SetUp();
    heim = testing::fresh_directory("heim");
    ::setenv("HOME", heim.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (heim / ".config").c_str(), 1);
    // No drives unless a test installs some.
    lw::simulieren(std::vector<lw::SimLaufwerk>{});
    bezeichnungen_vergessen();
    b = neue_bruecke();
  }
  void TearDown() override {
    lw::sim_loslassen();
    lw::simulieren(std::nullopt);
    BrueckeTest::TearDown();
  }
  static QStringList feld(const QVariantList& l, const char* k) {
    QStringList out;
    for (const auto& v : l) out << v.toMap()[k].toString();
    return out;
  }
  testing::EnvRestore env{{"HOME", "XDG_CONFIG_HOME"}};
  fs::path heim;
  std::unique_ptr<KonverterBruecke> b;
};

TEST_F(OrteTest, BekannteOrdnerAusDemDesktopOderUnterDemHeimordner) {
  fs::create_directories(heim / "Downloads");
  fs::create_directories(heim / "Cloud" / "Meine Dokumente");
  fs::create_directories(heim / "Music");
  testing::write_file(heim / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Cloud/Meine Dokumente\"\n");
  const QVariantList orte = bekannte_ordner();
  EXPECT_EQ(feld(orte, "schluessel"), (QStringList{"downloads", "dokumente", "musik"}));
  EXPECT_EQ(feld(orte, "name"), (QStringList{"Downloads", "Meine Dokumente", "Music"}));
  EXPECT_EQ(orte[1].toMap()["pfad"].toString().toStdString(), (heim / "Cloud" / "Meine Dokumente").string());
  EXPECT_EQ(orte[0].toMap()["symbol"].toString(), "download");
}

TEST_F(OrteTest, LaufwerkeMitNamenOhneNetzUndScheibeZuFragen) {
  lw::simulieren(std::vector<lw::SimLaufwerk>{
      {'C', lw::DRIVE_FIXED, "System", false},
      {'D', lw::DRIVE_REMOVABLE, std::nullopt, false},  // a card slot without a card
      {'E', lw::DRIVE_REMOTE, "Freigabe", false},
      {'F', lw::DRIVE_CDROM, "Film", false},
      {'G', lw::DRIVE_RAMDISK, "", false},
      {'H', lw::DRIVE_REMOVABLE, "Stick", true},  // its query hangs
      {'I', lw::DRIVE_UNKNOWN, "x", false},
      {'J', lw::DRIVE_FIXED, std::nullopt, false},
  });
  QVariantList l = laufwerke();
  EXPECT_EQ(feld(l, "laufwerk"), (QStringList{"C:", "E:", "F:", "G:", "H:", "J:"}));
  EXPECT_EQ(feld(l, "name"), (QStringList{"System", "", "", "", "", ""}));
  EXPECT_EQ(feld(l, "laufwerkArt"), (QStringList{"fest", "netz", "cd", "fest", "wechsel", "fest"}));
  EXPECT_EQ(feld(l, "symbol")[1], "cloud");
  EXPECT_EQ(feld(l, "pfad")[0], "C:\\");
  EXPECT_EQ(lw::sim_abfragen("E:"), 0);
  EXPECT_EQ(lw::sim_abfragen("F:"), 0);
  // A second list while H still hangs asks H no second time.
  laufwerke();
  EXPECT_EQ(lw::sim_abfragen("H:"), 1);
  lw::sim_loslassen();
  while (feld(laufwerke(), "name").value(4) != "Stick") std::this_thread::yield();
}

TEST_F(OrteTest, NetzErkanntOhneDenPfadZuBeruehren) {
  lw::simulieren(std::vector<lw::SimLaufwerk>{{'C', lw::DRIVE_FIXED, "", false}, {'N', lw::DRIVE_REMOTE, "", true}});
  for (const auto& [pfad, netz] : {std::pair{"\\\\server\\freigabe", true}, std::pair{"//server/freigabe", true},
                                   std::pair{"N:\\daten", true}, std::pair{"C:\\daten", false}, std::pair{"", false},
                                   std::pair{"C", false}, std::pair{"/home/x", false}}) {
    EXPECT_EQ(ist_netz(pfad), netz) << pfad;
  }
  EXPECT_EQ(lw::sim_abfragen("N:"), 0);
  const auto zeile = "36 35 0:40 / /mnt/archiv rw,relatime shared:1 - nfs4 nas:/archiv rw";
  const auto netz = lw::aus_mountinfo(zeile);
  ASSERT_TRUE(netz);
  EXPECT_EQ(netz->wurzel, "/mnt/archiv");
  EXPECT_EQ(netz->typ, lw::DRIVE_REMOTE);
  EXPECT_FALSE(lw::aus_mountinfo("22 1 0:21 / /proc rw - proc proc rw"));
  EXPECT_EQ(lw::aus_mountinfo("40 1 8:17 / /media/anna/USB\\040Stick rw - vfat /dev/sdb1 rw")->wurzel,
            "/media/anna/USB Stick");
  EXPECT_EQ(lw::aus_mountinfo("41 1 11:0 / /media/cd rw - iso9660 /dev/sr0 ro")->typ, lw::DRIVE_CDROM);
}

TEST_F(OrteTest, ZuletztNurNichtLeereTexteHoechstensSechs) {
  for (const nlohmann::ordered_json& wert : {nlohmann::ordered_json(), nlohmann::ordered_json("/x"), nlohmann::ordered_json(3)}) {
    cfg.objekt["konverter/zuletzt"] = wert;
    EXPECT_TRUE(neue_bruecke()->startOrdner().size() > 0);
  }
  fs::create_directories(heim / "a");
  cfg.objekt["konverter/zuletzt"] = {"", 5, "/gibtsnicht/1", (heim / "a").string() + "/", "/2", "/3", "/4", "/5", "/6"};
  // The seventh non-empty text is past the six kept.
  const auto orte = neue_bruecke()->schnellOrte();
  EXPECT_EQ(feld(orte, "art"), (QStringList{"zuletzt"}));
  EXPECT_EQ(orte[0].toMap()["pfad"].toString().toStdString(), (heim / "a").string());
}

TEST_F(OrteTest, SchnellOrteOhneDoppelteUndNetzUngeprueft) {
  fs::create_directories(heim / "Downloads");
  fs::create_directories(heim / "Projekt");
  cfg.objekt["konverter/zuletzt"] = {(heim / "Downloads").string() + "//", "//nas/aus/geschaltet", (heim / "weg").string(),
                                     (heim / "Projekt").string()};
  const auto orte = neue_bruecke()->schnellOrte();
  EXPECT_EQ(feld(orte, "art"), (QStringList{"ort", "zuletzt", "zuletzt"}));
  EXPECT_EQ(feld(orte, "name"), (QStringList{"Downloads", "geschaltet", "Projekt"}));
  EXPECT_EQ(orte[1].toMap()["symbol"].toString(), "history");
}

TEST_F(OrteTest, StartOrdnerZuletztDannDownloadsDannHeim) {
  fs::create_directories(heim / "da");
  cfg.objekt["konverter/zuletzt"] = {"//nas/freigabe", (heim / "weg").string(), (heim / "da").string() + "/./"};
  EXPECT_EQ(neue_bruecke()->startOrdner().toStdString(), (heim / "da").string());
  cfg.objekt["konverter/zuletzt"] = {"//nas/freigabe"};
  EXPECT_EQ(neue_bruecke()->startOrdner().toStdString(), heim.string());
  fs::create_directories(heim / "Downloads");
  EXPECT_EQ(neue_bruecke()->startOrdner().toStdString(), (heim / "Downloads").string());
}

TEST_F(OrteTest, OrdnerMerkenNormalisiertUndHaeltSechs) {
  const fs::path ordner = heim / "neu";
  fs::create_directories(ordner);
  testing::write_file(heim / "datei.txt", "x");
  for (const QString& nichts : {QString(), QString("."), QString::fromStdString((heim / "datei.txt").string()),
                                QString::fromStdString((heim / "fehlt").string())}) {
    b->ordnerMerken(nichts);
  }
  EXPECT_EQ(cfg.sets, 0);
  cfg.objekt["konverter/zuletzt"] = {ordner.string(), "/1", "/2", "/3", "/4", "/5"};
  b->ordnerMerken(QString::fromStdString(heim.string() + "//neu/"));
  EXPECT_EQ(cfg.objekt["konverter/zuletzt"],
            (nlohmann::ordered_json{ordner.string(), "/1", "/2", "/3", "/4", "/5"}));
  b->ordnerMerken(QString::fromStdString(heim.string()));
  EXPECT_EQ(cfg.objekt["konverter/zuletzt"], (nlohmann::ordered_json{heim.string(), ordner.string(), "/1", "/2", "/3", "/4"}));
}

TEST_F(OrteTest, DateienDialogMerktDenOrdnerDerErstenDatei) {
  const fs::path a = heim / "a", c = heim / "c";
  fs::create_directories(a);
  fs::create_directories(c);
  std::vector<std::pair<std::string, std::string>> gefragt;
  std::vector<std::string> antwort{(a / "1.mp3").string(), "", (c / "2.mp3").string()};
  bool scheitern = false;
  Zugaenge z;
  z.waehler = [&](const std::string& titel, const std::string& start) {
    gefragt.emplace_back(titel, start);
    if (scheitern) throw std::runtime_error("kein Fenster");
    return antwort;
  };
  KonverterBruecke br(nullptr, &cfg, std::move(z));
  EXPECT_EQ(br.dateienDialog(), (QVariantList{QString::fromStdString((a / "1.mp3").string()),
                                              QString::fromStdString((c / "2.mp3").string())}));
  ASSERT_EQ(gefragt.size(), 1u);
  EXPECT_EQ(gefragt[0].first, "Dateien zum Umwandeln auswählen");
  EXPECT_EQ(gefragt[0].second, heim.string());
  EXPECT_EQ(cfg.objekt["konverter/zuletzt"], (nlohmann::ordered_json{a.string()}));
  // The next dialog opens where the last files came from.
  antwort = {};
  EXPECT_TRUE(br.dateienDialog().isEmpty());
  EXPECT_EQ(gefragt[1].second, a.string());
  EXPECT_EQ(cfg.sets, 1);
  scheitern = true;
  const auto vorher = dialogwache::anzahl();
  EXPECT_TRUE(br.dateienDialog().isEmpty());
  EXPECT_EQ(dialogwache::anzahl(), vorher);
  const auto zeilen = fang->zeilen();
  EXPECT_EQ(std::count(zeilen.begin(), zeilen.end(), "Konverter: Dateifenster"), 1);
}

}  // namespace
}  // namespace quorvel::konverter_bruecke
