#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <memory>
#include <vector>

#include "app/fenster/hauptbruecke.h"
#include "app_test_support.h"
#include "mikro_bruecke_fixture.h"
#include "core/config.h"
#include "dictation/audio/audio_pruefung.h"
#include "dictation/audio/audio_system.h"
#include "dictation/audio/audio_wahl.h"
#include "dictation/audio/geraeteliste.h"
#include "platform/audio_simulated.h"
#include "platform/shell_open.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

void liste_setzen(std::vector<audio::Eingabegeraet> liste) {
  audio::setze_geraete_leser([liste] { return liste; });
  audio::geraete_zwischenspeicher_leeren();
  audio::geraete_auffrischen(true);
  audio::geraete_leser_abwarten();
}

class MikroListe : public testing::StartTest {
 protected:
  void SetUp() override {
    StartTest::SetUp();
    testing::widget_app();
    liste_setzen({{3, "Mikrofon (USB A)", 48000, "Windows WASAPI", "Mikrofon (USB A)"},
                  {4, "Headset (B)", 48000, "Windows WASAPI", "Headset (B)"},
                  {5, "", 44100, "MME", ""}});
  }
  void TearDown() override {
    audio::geraete_leser_abwarten();
    audio::setze_geraete_leser({});
    audio::geraete_zwischenspeicher_leeren();
    audio_wahl::laufend_setzen();
    StartTest::TearDown();
  }
};

TEST(DeviceFromValue, BlankAndWordsMeanTheDefaultAndNumbersAreTruncated) {
  EXPECT_EQ(fenster::Hauptbruecke::_device_from_value(QVariant()), std::nullopt);
  for (const char* text : {"", "   ", "none", "NULL", "Undefined", "abc", "inf", "-inf", "nan", "0x10", "4a"}) {
    EXPECT_EQ(fenster::Hauptbruecke::_device_from_value(QString(text)), std::nullopt) << text;
  }
  const std::vector<std::pair<const char*, int>> zahlen{{" 4 ", 4}, {"3.0", 3}, {"2.9", 2}, {"0", 0}};
  for (const auto& [text, nummer] : zahlen) EXPECT_EQ(fenster::Hauptbruecke::_device_from_value(QString(text)), nummer) << text;
  EXPECT_EQ(fenster::Hauptbruecke::_device_from_value(QVariant(7)), 7);
  EXPECT_EQ(fenster::Hauptbruecke::_device_from_value(QString("1e12")), std::nullopt) << "beyond any device number";
}

TEST_F(MikroListe, TheListStartsWithTheDefaultAndNamesEveryDevice) {
  fenster::Hauptbruecke b;
  const QVariantList liste = b.availableMicrophones().toList();
  ASSERT_EQ(liste.size(), 4);
  EXPECT_EQ(liste[0].toMap().value("id").toString(), "");
  EXPECT_FALSE(liste[0].toMap().contains("kennung"));
  EXPECT_FALSE(liste[0].toMap().value("name").toString().isEmpty());
  EXPECT_EQ(liste[2].toMap().value("id").toString(), "4");
  EXPECT_EQ(liste[2].toMap().value("name").toString(), "Headset (B)");
  EXPECT_EQ(liste[2].toMap().value("kennung").toMap().value("name").toString(), "Headset (B)");
  // A device without any name is shown by its number and has no identity.
  EXPECT_EQ(liste[3].toMap().value("name").toString(), "#5");
  EXPECT_TRUE(liste[3].toMap().value("kennung").toMap().isEmpty());

  liste_setzen({});
  EXPECT_EQ(b.availableMicrophones().toList().size(), 1);
}

TEST_F(MikroListe, AChangedListCountsUpOnTheInterfaceThreadAndAGoneBridgeHearsNothing) {
  auto b = std::make_unique<fenster::Hauptbruecke>();
  audio::geraete_leser_abwarten();
  QCoreApplication::processEvents();
  EXPECT_TRUE(b->_get_mic_liste_bereit());
  const int vorher = b->micListRev();
  QSignalSpy geaendert(b.get(), &fenster::Hauptbruecke::micListChanged);
  liste_setzen({{3, "Mikrofon (USB A)", 48000, "Windows WASAPI", "Mikrofon (USB A)"}});
  ASSERT_TRUE(geaendert.count() > 0 || geaendert.wait(10000));
  EXPECT_EQ(b->micListRev(), vorher + 1);
  // The same list again is no change.
  audio::geraete_auffrischen(true);
  audio::geraete_leser_abwarten();
  QCoreApplication::processEvents();
  EXPECT_EQ(b->micListRev(), vorher + 1);

  b.reset();
  liste_setzen({{4, "Headset (B)", 48000, "Windows WASAPI", "Headset (B)"}});
  QCoreApplication::processEvents();
  // A new bridge still hears changes on its own.
  fenster::Hauptbruecke zweite;
  QSignalSpy zweite_geaendert(&zweite, &fenster::Hauptbruecke::micListChanged);
  liste_setzen({});
  ASSERT_TRUE(zweite_geaendert.count() > 0 || zweite_geaendert.wait(10000));
  EXPECT_EQ(zweite.micListRev(), 1);
}

TEST_F(MikroListe, TheVerdictAsksWithoutWritingAndOnlyTheOwnOpeningOverridesIt) {
  config::Config cfg;
  fenster::Hauptbruecke b;
  b.set_config(&cfg);
  const auto lage = [&](const QString& wert) { return b.mikrofonWahlLage(wert).toMap(); };
  EXPECT_EQ(lage("").value("stand").toString(), "standard");

  const Json kennung4 = *audio_wahl::kennung_von(b._mikrofone_lesen()[1]);
  b._cfg_set("input_device", 4);
  b._cfg_set("input_device_kennung", kennung4);
  struct Fall {
    const char* wert;
    const char* stand;
  };
  for (const Fall& f : {Fall{"", "genau"}, Fall{"4", "genau"}, Fall{"3", "gelernt"}, Fall{"9", "weg"},
                        Fall{"null", "standard"}}) {
    EXPECT_EQ(lage(f.wert).value("stand").toString(), f.stand) << f.wert;
  }
  EXPECT_EQ(b._cfg("input_device"), Json(4)) << "a question writes nothing";
  EXPECT_EQ(lage("").value("gewuenscht").toString(), "Headset (B)");
  EXPECT_EQ(lage("").value("laeuft").toString(), "Headset (B)");

  // The last opening for this very choice got another device.
  audio_wahl::laufend_setzen("Mikrofon (USB A)", "Windows WASAPI", "Headset (B)", true);
  auto v = lage("");
  EXPECT_EQ(v.value("stand").toString(), "weg");
  EXPECT_TRUE(v.value("fehlt").toBool());
  EXPECT_EQ(v.value("laeuft").toString(), "Mikrofon (USB A)");
  v = lage("3");
  EXPECT_EQ(v.value("stand").toString(), "gelernt") << "another device's opening does not count";
  EXPECT_FALSE(v.value("fehlt").toBool());

  // Unplugged: the verdict is "weg" and the identity stays on save.
  audio_wahl::laufend_setzen();
  liste_setzen({{3, "Mikrofon (USB A)", 48000, "Windows WASAPI", "Mikrofon (USB A)"}});
  EXPECT_EQ(lage("").value("stand").toString(), "weg");
  Json patch{{"input_device", 4}, {"input_device_kennung", kennung4}};
  b._kennung_mitschreiben(patch);
  EXPECT_EQ(patch["input_device_kennung"], kennung4);
}

TEST_F(MikroListe, TheSoundSettingsOpenThroughTheOpenerOrTheDesktop) {
  fenster::Hauptbruecke b;
  platform::sim_shell_leeren();
  b.windowsTonOeffnen();
  const auto geoeffnet = platform::sim_shell_geoeffnet();
  ASSERT_EQ(geoeffnet.size(), 1u);
  EXPECT_EQ(geoeffnet[0], "ms-settings:sound");
  std::vector<std::string> uris;
  b.set_ton_oeffner([&](const std::string& uri) {
    uris.push_back(uri);
    throw std::runtime_error("kein Fenster");
  });
  b.windowsTonOeffnen();
  EXPECT_EQ(uris, std::vector<std::string>{"ms-settings:sound"});
  EXPECT_EQ(platform::sim_shell_geoeffnet().size(), 1u);
}

// The sound check against the simulated audio system: a sine hears, a
// device of zeros is silent.
class TonPruefung : public testing_mikro::MikroBrueckeTest {
 protected:
  void SetUp() override {
    MikroBrueckeTest::SetUp();
    b->set_ton_schlafen([s = sys](double) { s->liefern(1); });
  }
  QVariantMap befund(const QString& wert) {
    QSignalSpy spy(b.get(), &fenster::Hauptbruecke::mikrofonBefund);
    b->mikrofonTonPruefen(wert);
    EXPECT_TRUE(b->ton_laeuft());
    // A second start meanwhile is dropped.
    b->mikrofonTonPruefen(wert);
    if (!spy.wait(20000)) return {};
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(b->ton_laeuft());
    return spy.at(0).at(0).toMap();
  }

  // The default microphone and the silent one.
  const int& standard = headset;
  const int& stumm = webcam;
};

TEST_F(TonPruefung, EachSituationGivesOneResult) {
  struct Fall {
    QString wert;
    const char* lage;
    const char* geraet;
  };
  // Empty: the stored choice; "null": the default device, without a
  // comparison; an unknown number is gone.
  b->_cfg_set("input_device", standard);
  for (const Fall& f : {Fall{"", "ton", "Headset"}, Fall{QString::number(stumm), "fremd", "Webcam"},
                        Fall{"null", "ton", "Headset"}, Fall{"9", "weg", ""}}) {
    const QVariantMap r = befund(f.wert);
    EXPECT_EQ(r.value("lage").toString(), f.lage) << f.wert.toStdString();
    EXPECT_EQ(r.value("gut").toBool(), std::string(f.lage) == "ton");
    EXPECT_EQ(r.value("schluessel").toString(), QString("mic.pruef.") + f.lage);
    EXPECT_EQ(r.value("geraet").toString(), f.geraet) << f.wert.toStdString();
  }
  EXPECT_EQ(sys->offene_streams(), 0);
  // The silent device itself the default: silent, nothing to compare.
  sys->setze_standard(stumm);
  const QVariantMap r = befund("null");
  EXPECT_EQ(r.value("lage").toString(), "still");
  EXPECT_EQ(r.value("fremdSpitze").toDouble(), 0.0);
  EXPECT_EQ(r.value("proben").toInt(), 30);
}

TEST_F(TonPruefung, AQuitEndsARunningCheckWithoutAResult) {
  b->set_ton_schlafen({});
  QSignalSpy spy(b.get(), &fenster::Hauptbruecke::mikrofonBefund);
  b->mikrofonTonPruefen("");
  b.reset();  // waits for the worker within its bound
  QCoreApplication::processEvents();
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(sys->offene_streams(), 0);
}

}  // namespace
}  // namespace quorvel::start
