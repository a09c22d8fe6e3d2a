#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJSEngine>
#include <QSignalSpy>

#include <filesystem>
#include <memory>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/logging.h"
#include "core/schreibsperre.h"
#include "data_folders.h"
#include "log_fang.h"
#include "qt_app.h"
#include "test_files.h"
#include "ui/startseite/anordnung/anordnung.h"
#include "ui/startseite/qt/startseite_bruecke.h"
#include "ui/startseite/raster/raster.h"

namespace quorvel::startseite {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

class StartseiteBrueckeTest : public quorvel::testing::DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    quorvel::testing::qt_app<QCoreApplication>();
    js_ = std::make_unique<QJSEngine>();
    fs::create_directories(work());
    bruecke_ = std::make_unique<StartseiteBruecke>(work());
    QJSEngine::setObjectOwnership(bruecke_.get(), QJSEngine::CppOwnership);
    js_->globalObject().setProperty("Startseite", js_->newQObject(bruecke_.get()));
    spy_ = std::make_unique<QSignalSpy>(bruecke_.get(), &StartseiteBruecke::geaendert);
    fang_ = std::make_shared<quorvel::testing::LogFang>();
    logging::get("quorvel.startseite").add_handler(fang_);
  }
  void TearDown() override {
    atomic_file::set_fault_injector({});
    file_ops::set_fault_injector({});
    logging::get("quorvel.startseite").remove_handler(fang_);
    spy_.reset();
    js_.reset();
    bruecke_.reset();
    DataFolderTest::TearDown();
  }
  QJSValue js(const char* code) {
    QJSValue wert = js_->evaluate(QString::fromUtf8(code));
    EXPECT_FALSE(wert.isError()) << code << ": " << wert.toString().toStdString();
    return wert;
  }
  fs::path datei() const { return work() / "startseite.json"; }
  Json auf_platte() const { return Json::parse(quorvel::testing::read_file(datei())); }
  void schreiben_scheitert() {
    atomic_file::set_fault_injector([](atomic_file::Step s, const fs::path&) {
      return s == atomic_file::Step::Write ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
    });
  }

  std::unique_ptr<QJSEngine> js_;
  std::unique_ptr<StartseiteBruecke> bruecke_;
  std::unique_ptr<QSignalSpy> spy_;
  std::shared_ptr<quorvel::testing::LogFang> fang_;
};

TEST_F(StartseiteBrueckeTest, OhneDateiLiestStandardUndSchreibtNichts) {
  // QML's maps keep their keys sorted; the values are what counts.
  EXPECT_EQ(nlohmann::json::parse(js("JSON.stringify(Startseite.holen('mittel'))").toString().toStdString()),
            nlohmann::json(anordnung::standard_liste()));
  EXPECT_EQ(js("Startseite.rasterHolen('mittel').length").toInt(), 0);
  EXPECT_EQ(js("Startseite.stand").toInt(), 0);
  EXPECT_FALSE(js("Startseite.angepasst('mittel')").toBool());
  EXPECT_EQ(js("Startseite.rasterZeilen('mittel')").toInt(), 16);
  EXPECT_EQ(js("Startseite.katalog().length").toInt(), 9);
  EXPECT_EQ(js("Startseite.rasterKatalog()[0].id").toString(), "kugel");
  EXPECT_EQ(js("Startseite.rasterStandard('schmal')[0].w").toInt(), 10);
  EXPECT_EQ(js("[Startseite.klasseFuer(1023.5), Startseite.klasseFuer(1024), Startseite.klasseFuer(0), "
               "Startseite.klasseFuer(1440)].join()").toString(), "schmal,mittel,mittel,breit");
  EXPECT_EQ(js("Startseite.dockHolen(['umwandler', 'vorlagen']).join()").toString(), "vorlagen,umwandler");
  EXPECT_FALSE(fs::exists(datei()));
  EXPECT_EQ(spy_->count(), 0);
}

TEST_F(StartseiteBrueckeTest, AngenommeneAenderungWirdGespeichert) {
  EXPECT_TRUE(js("Startseite.verschieben('mittel', 'rang', 'links', 0)").toBool());
  EXPECT_EQ(spy_->count(), 1);
  EXPECT_EQ(js("Startseite.stand").toInt(), 1);
  EXPECT_FALSE(js("Startseite.speicherFehler").toBool());
  const Json gespeichert = auf_platte();
  EXPECT_EQ(gespeichert["klassen"]["mittel"], anordnung::verschieben(anordnung::standard_liste(), "rang", "links", 0));
  EXPECT_TRUE(anordnung::migriert(gespeichert));
  EXPECT_TRUE(js("Startseite.angepasst('mittel')").toBool());

  // The page's undo hands back the earlier list as a script array.
  const std::string zurueck = "Startseite.setzen('mittel', " + anordnung::standard_liste().dump() + ")";
  EXPECT_TRUE(js(zurueck.c_str()).toBool());
  EXPECT_FALSE(js("Startseite.angepasst('mittel')").toBool());
  EXPECT_EQ(auf_platte()["klassen"]["mittel"], anordnung::standard_liste());
  EXPECT_EQ(spy_->count(), 2);
}

TEST_F(StartseiteBrueckeTest, AbgelehntesAendertNichts) {
  EXPECT_FALSE(js("Startseite.verschieben('riesig', 'rang', 'links', 0)").toBool());
  EXPECT_EQ(fang_->zeilen().back(), "Startseite: abgelehnt: unbekannte Größenklasse: 'riesig'");
  EXPECT_FALSE(js("Startseite.entfernen('mittel', 'woerter')").toBool());
  EXPECT_EQ(fang_->zeilen().back(), "Startseite: abgelehnt: woerter bleibt immer auf der Startseite");
  EXPECT_FALSE(js("Startseite.groesseSetzen('mittel', 'woerter', 'gross')").toBool());
  EXPECT_FALSE(js("Startseite.setzen('mittel', 5)").toBool());
  EXPECT_FALSE(js("Startseite.rasterSetzen('mittel', 'text')").toBool());
  EXPECT_FALSE(js("Startseite.rasterSetzen('riesig', [])").toBool());
  EXPECT_FALSE(js("Startseite.zuruecksetzen('riesig')").toBool());
  EXPECT_FALSE(js("Startseite.rasterEntfernen('riesig')").toBool());
  EXPECT_TRUE(js("Startseite.rasterEntfernen('mittel')").toBool());
  EXPECT_EQ(js("Startseite.dockAnheften('spiel', ['vorlagen'])").toString(), "unbekannt");
  EXPECT_EQ(js("Startseite.stand").toInt(), 0);
  EXPECT_EQ(spy_->count(), 0);
  EXPECT_FALSE(fs::exists(datei()));
}

TEST_F(StartseiteBrueckeTest, RasterMitZeilenzahl) {
  const std::string liste = raster::standard_raster("mittel", 24).dump();
  EXPECT_TRUE(js(("Startseite.rasterSetzenZ('mittel', " + liste + ", 24)").c_str()).toBool());
  EXPECT_EQ(js("Startseite.rasterZeilen('mittel')").toInt(), 24);
  EXPECT_EQ(auf_platte()["raster_zeilen"], Json::parse(R"({"mittel": 24})"));
  EXPECT_EQ(js("JSON.stringify(Startseite.rasterHolen('mittel')[0])").toString().toStdString(),
            R"({"h":18,"id":"kugel","sichtbar":true,"w":12,"x":6,"y":0})");
  // Two hundred rows are no valid count: the grid is stored as 16 rows.
  EXPECT_TRUE(js("Startseite.rasterSetzenZ('breit', [], 200)").toBool());
  EXPECT_EQ(js("Startseite.rasterZeilen('breit')").toInt(), 16);
  EXPECT_EQ(auf_platte()["raster"]["breit"], raster::standard_raster("breit"));
  EXPECT_TRUE(js("Startseite.rasterEntfernen('mittel')").toBool());
  EXPECT_FALSE(auf_platte().contains("raster_zeilen"));
  EXPECT_EQ(spy_->count(), 3);
}

TEST_F(StartseiteBrueckeTest, SpeicherfehlerBehaeltAenderungBisZumNaechstenErfolg) {
  schreiben_scheitert();
  EXPECT_TRUE(js("Startseite.entfernen('mittel', 'handy')").toBool());
  EXPECT_TRUE(js("Startseite.speicherFehler").toBool());
  EXPECT_EQ(js("Startseite.stand").toInt(), 1);
  EXPECT_EQ(spy_->count(), 1);
  EXPECT_EQ(fang_->zeilen().back(), "Startseite: Anordnung nicht gespeichert");

  EXPECT_FALSE(js("Startseite.rasterSetzen('mittel', [{id: 'kugel', x: 0, y: 0, w: 4, h: 3}])").toBool());
  EXPECT_EQ(js("Startseite.rasterHolen('mittel')[0].w").toInt(), 4);
  EXPECT_EQ(js("Startseite.dockAnheften('uhr', ['vorlagen', 'uhr'])").toString(), "fehler");
  EXPECT_FALSE(fs::exists(datei()));
  EXPECT_EQ(js("Startseite.stand").toInt(), 3);

  atomic_file::set_fault_injector({});
  EXPECT_EQ(js("Startseite.dockLoesen('rechner', ['vorlagen', 'uhr'])").toString(), "ok");
  EXPECT_FALSE(js("Startseite.speicherFehler").toBool());
  const Json d = auf_platte();
  EXPECT_EQ(d["klassen"]["mittel"], anordnung::entfernen(anordnung::standard_liste(), "handy"));
  EXPECT_EQ(d["raster"]["mittel"][0]["w"], 4);
  EXPECT_EQ(d["werkzeug_dock"]["liste"], Json::array({"vorlagen", "uhr"}));
  EXPECT_EQ(spy_->count(), 4);
}

TEST_F(StartseiteBrueckeTest, DockSchritte) {
  const char* alle = "['vorlagen', 'dolmetscher', 'umwandler', 'uhr', 'rechner']";
  EXPECT_EQ(js((std::string("Startseite.dockAnheften('uhr', ") + alle + ")").c_str()).toString(), "ok");
  EXPECT_EQ(js((std::string("Startseite.dockAnheften('rechner', ") + alle + ")").c_str()).toString(), "voll");
  EXPECT_EQ(js((std::string("Startseite.dockUmschalten('uhr', ") + alle + ")").c_str()).toString(), "ok");
  EXPECT_EQ(js((std::string("Startseite.dockHolen(") + alle + ").join()").c_str()).toString(),
            "vorlagen,dolmetscher,umwandler");
  EXPECT_EQ(auf_platte()["werkzeug_dock"]["liste"], Json::array({"vorlagen", "dolmetscher", "umwandler"}));
}

TEST_F(StartseiteBrueckeTest, ZuruecksetzenSpeichert) {
  EXPECT_TRUE(js("Startseite.entfernen('schmal', 'handy')").toBool());
  schreiben_scheitert();
  EXPECT_TRUE(js("Startseite.zuruecksetzen('schmal')").toBool());
  EXPECT_TRUE(js("Startseite.speicherFehler").toBool());
  EXPECT_FALSE(js("Startseite.angepasst('schmal')").toBool());
}

TEST_F(StartseiteBrueckeTest, KaputteDateiWirdNieUeberschrieben) {
  quorvel::testing::write_file(datei(), "kaputt");
  file_ops::set_fault_injector([](file_ops::Op op, const fs::path&) {
    return op == file_ops::Op::Rename ? std::make_error_code(std::errc::permission_denied) : std::error_code{};
  });
  EXPECT_EQ(js("Startseite.holen('mittel').length").toInt(), 9);
  EXPECT_TRUE(js("Startseite.entfernen('mittel', 'handy')").toBool());
  EXPECT_TRUE(js("Startseite.speicherFehler").toBool());
  EXPECT_EQ(quorvel::testing::read_file(datei()), "kaputt");

  file_ops::set_fault_injector({});
  EXPECT_TRUE(js("Startseite.entfernen('mittel', 'rang')").toBool());
  EXPECT_FALSE(js("Startseite.speicherFehler").toBool());
  std::vector<std::string> beiseite;
  for (const auto& e : fs::directory_iterator(work())) {
    const std::string name = e.path().filename().string();
    if (name.rfind("startseite.json.defekt-", 0) == 0) beiseite.push_back(name);
  }
  ASSERT_EQ(beiseite.size(), 1u);
  EXPECT_EQ(quorvel::testing::read_file(work() / beiseite[0]), "kaputt");
  const Json liste = auf_platte()["klassen"]["mittel"];
  EXPECT_EQ(liste, anordnung::entfernen(anordnung::entfernen(anordnung::standard_liste(), "handy"), "rang"));
}

TEST_F(StartseiteBrueckeTest, SchreibsperreZaehltAlsFehlgeschlagenesSpeichern) {
  const auto echte = schreibsperre::geschuetzte();
  if (echte.empty()) GTEST_SKIP() << "write lock not armed";
  StartseiteBruecke gesperrt(echte.front() / "quorvel-startseite-test");
  QSignalSpy spy(&gesperrt, &StartseiteBruecke::geaendert);
  EXPECT_TRUE(gesperrt.entfernen("mittel", "handy"));
  EXPECT_TRUE(gesperrt._get_fehler());
  EXPECT_EQ(gesperrt._get_stand(), 1);
  EXPECT_EQ(spy.count(), 1);
  EXPECT_FALSE(fs::exists(echte.front() / "quorvel-startseite-test"));
}

TEST_F(StartseiteBrueckeTest, EineBrueckeJeBesitzer) {
  QObject besitzer;
  StartseiteBruecke* erste = bruecke_anhaengen(besitzer);
  erste->entfernen("mittel", "handy");
  EXPECT_EQ(bruecke_anhaengen(besitzer), erste);
  EXPECT_EQ(bruecke_anhaengen(besitzer)->_get_stand(), 1);
  QObject anderer;
  EXPECT_NE(bruecke_anhaengen(anderer), erste);
}

}  // namespace
}  // namespace quorvel::startseite
