// File transcription as the wired program reaches it: the converter
// bridge's slots, the recognition the controller lends, the export's PDF
// beside the source and the library told of a finished run.
#include "app/verdrahtung/abschrift_anschluss.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>
#include <QVariant>

#include <thread>

#include "app/verdrahtung/verdrahtung.h"
#include "app_test_support.h"
#include "controller_fixture.h"
#include "files/abschrift/dienst.h"
#include "files/abschrift/export.h"
#include "files/abschrift/qt/verbindung.h"
#include "files/abschrift/sitzung_datei.h"
#include "files/konverter_bruecke/nachbarn.h"
#include "files/sprecher/konverter_ziel.h"
#include "platform/backend.h"
#include "platform/sim/desktop.h"
#include "test_engine.h"
#include "test_files.h"
#include "ui/shell/engine_bestuecken.h"

namespace quorvel::start {
namespace {

namespace fs = std::filesystem;
namespace aa = verdrahtung::abschrift_anschluss;
using Json = nlohmann::ordered_json;

// The library bridge's one slot the transcription calls, as an object of
// its own: a QML object whose function counts the calls.
std::unique_ptr<QObject> bibliothek(QQmlEngine& engine) {
  QQmlComponent c(&engine);
  c.setData("import QtQml\nQtObject { property int mal: 0; function aktualisieren() { mal += 1 } }", QUrl());
  return std::unique_ptr<QObject>(c.create());
}

class AbschriftAnschluss : public testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    testing::widget_app();
    aa::verleihen({});
    abschrift::dienst::dienst().setze({});
  }
  void TearDown() override {
    konverter_bruecke::nachbarn() = {};
    abschrift::export_::setze_pdf_schreiber({});
    sprecher::konverter_ziel::setze_saetze_quelle({});
    abschrift::dienst::dienst().setze({});
    aa::verleihen({});
    StartTest::TearDown();
  }
};

// Every slot the converter bridge uses of file transcription and speakers
// is filled once the program is wired; an empty one would silently drop
// the feature.
TEST_F(AbschriftAnschluss, TheWiredProgramFillsTheConverterBridgesSlots) {
  verdrahtung::dienste_verdrahten();
  const auto& n = konverter_bruecke::nachbarn();
  EXPECT_TRUE(n.abschrift_registriere_alle && n.abschrift_entferne_alle && n.abschrift_verbinde && n.abschrift_ziele &&
              n.abschrift_sortiere && n.sitzungen_ordner && n.abschrift_schaetzung_s && n.abschrift_pruefe_modell &&
              n.sprecher_registriere);
  EXPECT_EQ(n.abschrift_ziele(), (std::vector<std::string>{"v_text", "v_srt", "v_vtt", "v_word", "v_md"}));
  EXPECT_TRUE(sprecher::konverter_ziel::_saetze_quelle()) << "the speaker target takes the transcription's sentences";
}

// Before the controller lends its recognition the service is not ready with
// the engine's sentence; once wired to a main bridge, a finished run makes
// that bridge's library re-read its list on the interface thread, also when
// the library came after the wiring.
TEST_F(AbschriftAnschluss, AFinishedRunRefreshesTheLibraryOnTheInterfaceThread) {
  verdrahtung::dienste_verdrahten();
  QObject haupt;
  konverter_bruecke::nachbarn().abschrift_verbinde(haupt);
  const auto [ok, grund] = abschrift::dienst::dienst().pruefe_bereit();
  EXPECT_FALSE(ok);
  EXPECT_EQ(grund.k(), "abschrift.m.motorStartet");
  EXPECT_THROW(abschrift::dienst::dienst().anbieter()->weg(), std::runtime_error);

  QQmlEngine engine;
  const auto bib = bibliothek(engine);
  ASSERT_TRUE(bib);
  ui_qml::attribut_setzen(haupt, "sitzung_bibliothek", bib.get());
  std::thread([] { abschrift::dienst::dienst().melde_fertig("k1"); }).join();
  EXPECT_EQ(bib->property("mal").toInt(), 0) << "queued, not called on the worker";
  QCoreApplication::processEvents();
  EXPECT_EQ(bib->property("mal").toInt(), 1);
}

// A transcript exported as PDF lands beside the file it came from: the
// program hands the export the session export's writer.
TEST_F(AbschriftAnschluss, APdfExportLandsBesideTheSource) {
  const fs::path quelle = work() / "Ordner" / "Urlaub.mp4";
  ::quorvel::testing::write_file(quelle, "x");
  const fs::path o = work() / "sitzungen" / "k1";
  abschrift::sitzung_datei::schreibe(o, {{"version", 1},
                                         {"herkunft", "datei"},
                                         {"begonnen", "2026-03-14T09:05:00+01:00"},
                                         {"dauer_s", 12.0},
                                         {"datei", quelle.string()},
                                         {"original", {{"pfad", quelle.string()}}}});
  const Json satz = {{"spur", "datei"}, {"start_s", 0.0}, {"ende_s", 2.0}, {"text", "Guten Tag."}};
  ::quorvel::testing::write_file(o / "erkennung" / "ergebnis.json",
                                 Json({{"version", 1}, {"saetze", Json::array({satz})}}).dump());
  try {
    abschrift::export_::exportiere(o, "pdf");
    ADD_FAILURE() << "a PDF without the program's writer";
  } catch (const abschrift::fehler::AbschriftFehler& e) {
    EXPECT_EQ(e.code, "A-SPEICHERN");
  }

  verdrahtung::dienste_verdrahten();
  const auto e = abschrift::export_::exportiere(o, "pdf");
  EXPECT_EQ(e.pfad, quelle.parent_path() / "Urlaub.pdf");
  EXPECT_FALSE(e.ausgewichen);
  EXPECT_EQ(::quorvel::testing::read_file(e.pfad).substr(0, 5), "%PDF-");
}

// The controller lends file transcription the recognition it lends the
// session recording, behind the same door, and takes it back when it goes.
class AbschriftLeihe : public testing_ctl::ControllerFixture {
 protected:
  void SetUp() override {
    ControllerFixture::SetUp();
    aa::verleihen({});
    b.verwaltung.build_engine = [](const config::Quelle&) {
      struct Skript final : ::quorvel::testing::TestEngine {
        Skript() : TestEngine("Skript") {}
        std::pair<std::string, std::optional<std::string>> transcribe(std::span<const float>,
                                                                      const recogniser::Aufruf&) override {
          return {"Guten Morgen.", "de"};
        }
      };
      return std::make_unique<Skript>();
    };
  }
  void TearDown() override {
    aa::verleihen({});
    ControllerFixture::TearDown();
  }
  std::shared_ptr<platform::sim::Desktop> desk = std::make_shared<platform::sim::Desktop>();
  platform::SimulatedDesktopScope scope{desk};
};

TEST_F(AbschriftLeihe, TheControllerLendsItsRecognitionWhileItLives) {
  {
    auto c = bauen();
    const auto a = aa::anbieter();
    auto weg = a.weg();
    ASSERT_TRUE(weg.erkenne);
    const Json antwort = weg.erkenne(std::vector<float>(16000, 0.1f));
    EXPECT_NE(antwort.dump().find("Guten Morgen."), std::string::npos) << antwort.dump();
    EXPECT_FALSE(c->infer_lock().locked()) << "the door is given back";
    EXPECT_EQ(a.grafikkarte(), false);
    const auto nach = a.nachbearbeite();
    ASSERT_TRUE(nach);
    EXPECT_EQ(nach("Guten Morgen."), std::optional<std::string>("Guten Morgen."));
  }
  const auto a = aa::anbieter();
  EXPECT_THROW(a.weg(), std::runtime_error);
  EXPECT_EQ(a.bereit().second.k(), "abschrift.m.motorStartet");
  EXPECT_FALSE(a.nachbearbeite());
}

}  // namespace
}  // namespace quorvel::start
