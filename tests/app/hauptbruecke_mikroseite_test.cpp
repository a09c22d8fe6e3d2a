#include <gtest/gtest.h>

#include <QDateTime>
#include <QSignalSpy>

#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/fenster/einmess_ablage.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/zeitgeber.h"
#include "app_test_support.h"
#include "mikro_bruecke_fixture.h"
#include "core/config.h"
#include "dictation/audio/audio_system.h"
#include "dictation/audio/geraeteliste.h"
#include "dictation/guards/einmessung.h"
#include "dictation/guards/einmessung_live.h"
#include "platform/audio_simulated.h"
#include "platform/clock.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

// Two simulated microphones, "Headset" the system's default.
class MikroSeite : public testing_mikro::MikroBrueckeTest {
 protected:
  MikroSeite() { webcam_art = Art::Sinus; }
  // The page starts from a device list already read.
  void vor_bruecke() override {
    audio::geraete_auffrischen(true);
    audio::geraete_leser_abwarten();
  }
  // A calibrated entry as a measurement stores it.
  void gemessen(const std::string& name, double schwelle, double vorschlag) {
    einmessung::Ergebnis e;
    e.ok = true;
    e.schwelle = schwelle;
    e.raum = 0.002;
    e.stimme = 0.2;
    e.vorschlag = vorschlag;
    ASSERT_TRUE(b->_einmess_speichern(name, &e));
  }
  Json eintrag(const std::string& schluessel) {
    return b->_cfg(einmessung::K_EINMESSUNG, Json::object()).value(schluessel, Json());
  }

};

TEST_F(MikroSeite, TheRecordStartsOnTheStoredChoiceAndNamesItsDevice) {
  EXPECT_EQ(fenster::Hauptbruecke::_einmess_name(QString()), "Headset") << "blank is the default device";
  EXPECT_EQ(fenster::Hauptbruecke::_einmess_name(QString::number(webcam)), "Webcam");
  EXPECT_EQ(fenster::Hauptbruecke::_einmess_name(QString("9")), "");
  const auto& m = b->_mikro();
  EXPECT_EQ(m.wert, "");
  EXPECT_EQ(m.geraet, "Headset");
  EXPECT_EQ(b->mikroProbeStand(), "bereit");
  EXPECT_TRUE(b->mikroSchwelleAuto());
  EXPECT_FALSE(b->mikroGeprueft());
  EXPECT_FALSE(b->mikroProbeDa());
  EXPECT_TRUE(b->mikroLiefertTon());
  EXPECT_FALSE(b->mikroSpracherkenner());

  fenster::Hauptbruecke zweite;
  zweite.set_config(&cfg);
  zweite._cfg_set("input_device", webcam);
  EXPECT_EQ(zweite._mikro().wert, QString::number(webcam));
  EXPECT_EQ(zweite._mikro().geraet, "Webcam");
}

TEST_F(MikroSeite, TheSwitchReloadsTheDevicesValuesAndAlwaysTellsThePage) {
  gemessen("Webcam", 0.05, 0.05);
  // By hand, but without a value set by hand: the stored threshold shows.
  b->_cfg_set(einmessung::K_EINMESSUNG, [&] {
    Json alle = b->_cfg(einmessung::K_EINMESSUNG);
    alle["webcam"]["auto"] = false;
    alle["webcam"]["hand"] = 0.0;
    alle["webcam"]["geprueft"] = 1700000000.0;
    return alle;
  }());
  auto& m = b->_mikro();
  m.urteil = "passt";
  m.stand = "fertig";
  m.audio = std::vector<float>{0.1f};
  m.lauf = 4;
  EXPECT_TRUE(b->mikroProbeDa());

  std::vector<std::string> folge;
  for (const auto& [signal, name] :
       std::vector<std::pair<void (fenster::Hauptbruecke::*)(), const char*>>{
           {&fenster::Hauptbruecke::mikroProbeStandChanged, "stand"}, {&fenster::Hauptbruecke::mikroUrteilChanged, "urteil"},
           {&fenster::Hauptbruecke::mikroProbeDaChanged, "da"}, {&fenster::Hauptbruecke::mikroSchwelleChanged, "schwelle"},
           {&fenster::Hauptbruecke::mikroSchwelleAutoChanged, "auto"},
           {&fenster::Hauptbruecke::mikroAutoEmpfindlichkeitChanged, "empfindlichkeit"},
           {&fenster::Hauptbruecke::mikroGeraetGeprueftChanged, "geprueft"}}) {
    QObject::connect(b.get(), signal, [&folge, name = std::string(name)] { folge.push_back(name); });
  }
  const std::vector<std::string> alle{"stand", "urteil", "da", "schwelle", "auto", "empfindlichkeit", "geprueft"};

  // The same device again changes nothing but still tells the page.
  b->mikroGeraetSetzen(" ");
  EXPECT_EQ(folge, alle);
  EXPECT_EQ(b->mikroUrteil(), "passt");

  folge.clear();
  b->mikroGeraetSetzen(QString::number(webcam));
  EXPECT_EQ(folge, alle);
  EXPECT_EQ(m.geraet, "Webcam");
  EXPECT_EQ(b->mikroUrteil(), "");
  EXPECT_EQ(b->mikroProbeStand(), "bereit");
  EXPECT_FALSE(b->mikroProbeDa());
  EXPECT_EQ(m.lauf, 4) << "the switch does not touch the probes' run";
  EXPECT_FALSE(b->mikroSchwelleAuto());
  EXPECT_DOUBLE_EQ(b->mikroSchwelle(), 0.05);
  EXPECT_TRUE(b->mikroGeprueft());
  EXPECT_EQ(b->_cfg("input_device"), Json()) << "the page's device is not the dictation's choice";

  // A device without a name has nothing stored.
  b->mikroGeraetSetzen("9");
  EXPECT_EQ(m.geraet, "");
  EXPECT_TRUE(b->mikroSchwelleAuto());
  EXPECT_EQ(b->mikroSchwelle(), 0.0);
  EXPECT_FALSE(b->mikroGeprueft());
}

TEST_F(MikroSeite, TheTimeWordAndTheCheckedDevices) {
  const double jetzt = static_cast<double>(QDateTime::currentSecsSinceEpoch());
  for (const QVariant& v : {QVariant(), QVariant(0), QVariant(-5.0), QVariant(QString("abc")), QVariant(QString("")),
                            QVariant(1e13)}) {
    EXPECT_EQ(fenster::Hauptbruecke::_mikro_zeitwort(v), "") << v.toString().toStdString();
  }
  const QDateTime heute = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(jetzt));
  EXPECT_EQ(fenster::Hauptbruecke::_mikro_zeitwort(jetzt), heute.toString("HH:mm"));
  const double vorgestern = jetzt - 2 * 86400;
  EXPECT_EQ(fenster::Hauptbruecke::_mikro_zeitwort(vorgestern),
            QDateTime::fromSecsSinceEpoch(static_cast<qint64>(vorgestern)).toString("dd.MM.yyyy HH:mm"));

  b->_cfg_set(einmessung::K_EINMESSUNG, Json{{"headset", {{"fassung", 1}, {"schwelle", 0.02}, {"geprueft", jetzt}}}});
  const QVariantMap staende = b->mikrofonStaende().toMap();
  // The default item and the device itself; the never-checked one is absent.
  EXPECT_EQ(staende.keys(), (QStringList{"", QString::number(headset)}));
  EXPECT_EQ(staende.value("").toMap().value("zeitpunkt").toString(), heute.toString("HH:mm"));
  EXPECT_TRUE(staende.value("").toMap().value("gemessen").toBool());
  EXPECT_EQ(b->mikroGeraetGeprueft(), heute.toString("HH:mm"));
}

TEST_F(MikroSeite, SoundCountsAsArrivingUntilThreeSecondsWithoutATickPass) {
  auto uhr = std::make_shared<platform::VirtualClock>();
  b->set_zeitgeber(std::shared_ptr<verdrahtung::Zeitgeber>(verdrahtung::uhr_zeitgeber(uhr)));
  auto& m = b->_mikro();
  m.ton_aktiv = true;
  EXPECT_TRUE(b->mikroLiefertTon()) << "no tick since the start yet";
  uhr->advance(std::chrono::seconds(10));
  m.ton_zuletzt = uhr->seconds();
  uhr->advance(std::chrono::milliseconds(2900));
  EXPECT_TRUE(b->mikroLiefertTon());
  uhr->advance(std::chrono::milliseconds(200));
  EXPECT_FALSE(b->mikroLiefertTon());
  m.ton_aktiv = false;
  EXPECT_TRUE(b->mikroLiefertTon());
}

TEST_F(MikroSeite, TheSliderIsBoundedAndSwitchesToByHand) {
  QSignalSpy schwelle(b.get(), &fenster::Hauptbruecke::mikroSchwelleChanged);
  QSignalSpy automatik(b.get(), &fenster::Hauptbruecke::mikroSchwelleAutoChanged);
  QSignalSpy empfindlichkeit(b.get(), &fenster::Hauptbruecke::mikroAutoEmpfindlichkeitChanged);
  struct Fall {
    QVariant wert;
    double gespeichert;
  };
  for (const Fall& f : {Fall{0.5, 0.35}, Fall{0.001, 0.004}, Fall{QString("0.1"), 0.1}}) {
    b->mikroSchwelleSetzen(f.wert);
    EXPECT_DOUBLE_EQ(eintrag("headset").value("schwelle", 0.0), f.gespeichert) << f.wert.toString().toStdString();
    EXPECT_DOUBLE_EQ(b->mikroSchwelle(), f.gespeichert);
  }
  EXPECT_FALSE(b->mikroSchwelleAuto());
  EXPECT_EQ(eintrag("headset").value("auto", true), false);
  EXPECT_EQ(schwelle.count(), 3);
  EXPECT_EQ(empfindlichkeit.count(), automatik.count());

  // The same value again while by hand, and what is no number: nothing.
  b->mikroSchwelleSetzen(0.1);
  b->mikroSchwelleSetzen(QString("abc"));
  b->mikroSchwelleSetzen(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(schwelle.count(), 3);
  // The state already set: nothing either.
  b->mikroSchwelleAutoSetzen(false);
  EXPECT_EQ(automatik.count(), 3);
}

TEST_F(MikroSeite, BackToAutomaticIsTheCalibratedValueAndTheHandValueComesBack) {
  gemessen("Headset", 0.03, 0.03);
  gemessen("Webcam", 0.07, 0.07);
  b->mikroSchwelleSetzen(0.2);
  b->mikroSchwelleAutoSetzen(true);
  EXPECT_TRUE(b->mikroSchwelleAuto());
  EXPECT_DOUBLE_EQ(b->mikroSchwelle(), 0.03);
  EXPECT_DOUBLE_EQ(eintrag("headset").value("schwelle", 0.0), 0.03);
  EXPECT_DOUBLE_EQ(eintrag("headset").value("hand", 0.0), 0.2);
  b->mikroAutoEmpfindlichkeitSetzen(false);
  EXPECT_FALSE(b->mikroSchwelleAuto());
  EXPECT_DOUBLE_EQ(b->mikroSchwelle(), 0.2);
  // The other microphone's entry is untouched by all of it.
  EXPECT_DOUBLE_EQ(eintrag("webcam").value("schwelle", 0.0), 0.07);
  EXPECT_EQ(eintrag("webcam").value("geraet", ""), "Webcam");
}

TEST_F(MikroSeite, ByHandWithoutAValueKeepsTheLineAndAnUnknownDeviceStoresNothing) {
  b->_mikro().schwelle = 0.06;  // as the live meter left it
  b->mikroSchwelleAutoSetzen(false);
  EXPECT_DOUBLE_EQ(b->mikroSchwelle(), 0.06);
  const Json neu = eintrag("headset");
  EXPECT_EQ(neu.value("auto", true), false);
  EXPECT_EQ(neu.value("hand", -1.0), 0.0);
  EXPECT_EQ(neu.value("schwelle", -1.0), 0.0) << "an unmeasured microphone gets a new entry";
  // Automatic again without a calibration: no value until the meter sends one.
  b->mikroSchwelleAutoSetzen(true);
  EXPECT_EQ(b->mikroSchwelle(), 0.0);

  b->mikroGeraetSetzen("9");
  const Json vorher = b->_cfg(einmessung::K_EINMESSUNG);
  QSignalSpy schwelle(b.get(), &fenster::Hauptbruecke::mikroSchwelleChanged);
  b->mikroSchwelleSetzen(0.1);
  EXPECT_EQ(schwelle.count(), 1);
  EXPECT_DOUBLE_EQ(b->mikroSchwelle(), 0.1);
  EXPECT_FALSE(b->_mikro_schwelle_speichern());
  EXPECT_EQ(b->_cfg(einmessung::K_EINMESSUNG), vorher);
}

TEST_F(MikroSeite, ACalibrationStoresOnlyAUsableResultAndKeepsTheOthers) {
  gemessen("Webcam", 0.07, 0.07);
  const Json vorher = b->_cfg(einmessung::K_EINMESSUNG);
  einmessung::Ergebnis abgelehnt;
  abgelehnt.grund = "stumm";
  einmessung::Ergebnis gut;
  gut.ok = true;
  gut.schwelle = 0.02;
  EXPECT_FALSE(b->_einmess_speichern("Headset", nullptr));
  EXPECT_FALSE(b->_einmess_speichern("Headset", &abgelehnt));
  EXPECT_FALSE(b->_einmess_speichern("  ", &gut));
  EXPECT_EQ(b->_cfg(einmessung::K_EINMESSUNG), vorher);
  EXPECT_TRUE(b->_einmess_speichern("Headset", &gut));
  EXPECT_DOUBLE_EQ(eintrag("headset").value("schwelle", 0.0), 0.02);
  EXPECT_EQ(eintrag("webcam"), vorher["webcam"]);
}

TEST(EinmessAblage, AnswersAndTakesOnlyItsOwnKey) {
  const Json bestand{{"headset", {{"schwelle", 0.02}}}};
  fenster::EinmessAblage a("mikro_einmessung", bestand);
  EXPECT_EQ(a.get("mikro_einmessung", nullptr), bestand);
  EXPECT_EQ(a.get("theme", "dunkel"), Json("dunkel"));
  a.set("theme", "hell");
  EXPECT_EQ(a.get("theme", nullptr), Json());
  a.set("mikro_einmessung", Json{{"webcam", 1}});
  EXPECT_EQ(a.wert(), (Json{{"webcam", 1}}));
  EXPECT_EQ(bestand.size(), 1u) << "the caller's map stays";
  for (const Json& leer : {Json(), Json::object(), Json("kaputt")}) {
    EXPECT_EQ(fenster::EinmessAblage("mikro_einmessung", leer).wert(), Json::object()) << leer.dump();
  }
}

// A stream of fixed blocks that tells whether it was closed.
class FesterStrom : public einmessung::LeseStrom {
 public:
  explicit FesterStrom(std::vector<std::vector<float>> bloecke, bool* geschlossen = nullptr)
      : bloecke_(std::move(bloecke)), geschlossen_(geschlossen) {}
  void start() override {}
  std::vector<float> read(int) override {
    ++gelesen;
    if (bloecke_.empty()) return std::vector<float>(1024, 0.3f);
    auto b = bloecke_.front();
    bloecke_.erase(bloecke_.begin());
    return b;
  }
  void stop() override {}
  void close() override {
    if (geschlossen_) *geschlossen_ = true;
  }
  int gelesen = 0;

 private:
  std::vector<std::vector<float>> bloecke_;
  bool* geschlossen_;
};

TEST(EinmessStrom, KeepsTheLatestPeakAndEndsAtTheFirstBlockAfterAGiveUp) {
  bool aufgegeben = false;
  auto innen = std::make_unique<FesterStrom>(std::vector<std::vector<float>>{{0.1f, -0.6f, 0.2f}, {}});
  FesterStrom* roh = innen.get();
  fenster::EinmessStrom s(std::move(innen), [&] { return aufgegeben; });
  EXPECT_EQ(s.spitze(), 0.0);
  EXPECT_EQ(s.read(3).size(), 3u);
  EXPECT_FLOAT_EQ(static_cast<float>(s.spitze()), 0.6f);
  EXPECT_TRUE(s.read(3).empty());
  EXPECT_EQ(s.spitze(), 0.0) << "an empty block";
  aufgegeben = true;
  try {
    s.read(3);
    ADD_FAILURE() << "a given-up run reads on";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Einmessung abgebrochen");
  }
  EXPECT_EQ(roh->gelesen, 2);
}

TEST(EinmessStrom, AGiveUpDuringAMeasurementClosesTheMicrophone) {
  bool geschlossen = false;
  int bloecke = 0;
  const einmessung::StromFabrik fabrik = [&](const einmessung::StromAnfrage&) {
    return std::make_unique<fenster::EinmessStrom>(std::make_unique<FesterStrom>(std::vector<std::vector<float>>{}, &geschlossen),
                                          [&] { return ++bloecke > 3; });
  };
  const einmessung::Ergebnis e = einmessung::messe_live(std::nullopt, 16000, 1024, {}, fabrik);
  EXPECT_FALSE(e.ok);
  EXPECT_TRUE(geschlossen);
  EXPECT_EQ(bloecke, 4);
}

}  // namespace
}  // namespace quorvel::start
