#include "audio/qt/mikro_bruecke.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QMetaProperty>
#include <QSignalSpy>

#include <cmath>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "audio/mikro_lage.h"
#include "audio/mikro_profil.h"
#include "audio/mikro_windows.h"
#include "dictation/guards/einmessung.h"
#include "qt_app.h"

namespace quorvel::mikro_bruecke {
namespace {

using lauscher::Bild;
using mikro_geraete::Endpunkt;
using mikro_geraete::PaGeraet;

// The main bridge's settings: every patch recorded, applied at once.
struct FakeBackend {
  Json cfg = Json::object();
  std::vector<Json> patches;
  std::function<void(Json&)> kennung;

  Zugang zugang() {
    return Zugang{.cfg = [this](const std::string& k, const Json& v) { return cfg.contains(k) ? cfg[k] : v; },
                  .set_prefs =
                      [this](const Json& p) {
                        patches.push_back(p);
                        for (const auto& [k, v] : p.items()) cfg[k] = v;
                      },
                  .kennung_mitschreiben = kennung};
  }
};

std::vector<Endpunkt> zwei_endpunkte() {
  return {{"{a}", "Mikrofon (USB A)", mikro_geraete::BAUFORM_MIKROFON, "USB", true},
          {"{b}", "Headset (B)", mikro_geraete::BAUFORM_HEADSET, "USB", false}};
}

// A worker whose picture the test sets; it records what the bridge hands it.
class FakeLauscher final : public Lauscher {
 public:
  FakeLauscher()
      : Lauscher([](std::optional<int>, std::optional<std::string>) { return std::unique_ptr<lauscher::Strom>(); },
                 [](const std::string&) { return mikro_windows::Bild{}; }, [] { return std::string("erlaubt"); }, {},
                 lauscher::Com{[] { return std::optional<long>(); }, [](std::optional<long>) {}}) {}

  struct Start {
    std::optional<int> device;
    std::string name, endpunkt;
  };
  std::vector<Start> starts;
  int stops = 0;
  std::vector<int> gains;
  std::optional<bool> fl;
  Bild b;
  std::shared_ptr<mikro_probe::Probe> p;
  int probe_abbrueche = 0;
  // Windows as the list thread reads it.
  mutable std::mutex m;
  mutable int windows_lesungen = 0;
  std::vector<Endpunkt> windows_eps = zwei_endpunkte();
  bool windows_faellt = false;

  void start(std::optional<int> device, const std::string& name, const std::string& ep) override {
    starts.push_back({device, name, ep});
  }
  void stop(double) override { ++stops; }
  void setze_lautstaerke(double db) override { gains.push_back(static_cast<int>(std::trunc(db))); }
  void setze_fluestern(bool an) override { fl = an; }
  Bild bild() const override { return b; }
  bool probe_starten() override {
    if (!b.offen || b.sr == 0) return false;
    p = std::make_shared<mikro_probe::Probe>(b.sr, gains.empty() ? 0 : gains.back(), fl.value_or(false));
    return true;
  }
  bool probe_los() override { return p && p->start(); }
  void probe_abbrechen() override {
    ++probe_abbrueche;
    if (auto alt = std::exchange(p, nullptr)) alt->abbrechen();
  }
  std::shared_ptr<mikro_probe::Probe> probe() const override { return p; }
  void probe_loesen() override { p.reset(); }
  mikro_windows::Bild windows_lesen(const std::string&) const override {
    std::lock_guard l(m);
    ++windows_lesungen;
    if (windows_faellt) throw std::runtime_error("COM");
    return {.endpunkte = windows_eps, .zustand = {}, .lesbar = true};
  }
};

std::pair<std::vector<PaGeraet>, std::vector<std::string>> pa_liste() {
  return {{{"Mikrofon (USB A)", 3, 0, 1}, {"Headset (B)", 4, 0, 1}}, {mikro_geraete::WASAPI}};
}

class MikroBrueckeTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::qt_app<QGuiApplication>(); }

  std::unique_ptr<MikroBruecke> machen(GeraeteQuelle quelle = pa_liste) {
    backend.kennung = kennung;
    auto b = std::make_unique<MikroBruecke>(&eltern, backend.zugang(), nullptr,
                                            Teile{.lauscher = lauscher,
                                                  .geraete_quelle = std::move(quelle),
                                                  .ausgabe =
                                                      [this](std::span<const float> s, int sr) {
                                                        gespielt.emplace_back(s.size(), sr);
                                                      },
                                                  .oeffner =
                                                      [this](const std::string& seite) {
                                                        geoeffnet.push_back(seite);
                                                        return true;
                                                      }});
    return b;
  }
  // Lets the list readings' hand-overs arrive, follow-ups included.
  static void liste_abwarten(MikroBruecke& b) {
    while (b.pa_unterwegs()) {
      QSignalSpy spy(&b, &MikroBruecke::geraeteChanged);
      ASSERT_TRUE(spy.wait(20000));
    }
  }
  Bild offen_auf(const std::string& geraet) {
    Bild bild;
    bild.offen = true;
    bild.sr = 16000;
    bild.geraet = geraet;
    bild.lesbar = true;
    bild.zugriff = "erlaubt";
    bild.endpunkte = zwei_endpunkte();
    bild.fakten = mikro_lage::Fakten{};
    return bild;
  }

  QObject eltern;
  FakeBackend backend;
  std::function<void(Json&)> kennung;
  std::shared_ptr<FakeLauscher> lauscher = std::make_shared<FakeLauscher>();
  std::vector<std::pair<std::size_t, int>> gespielt;
  std::vector<std::string> geoeffnet;
};

TEST_F(MikroBrueckeTest, TheSurfaceIsReadOnlyAndTheBarMeasuresAreFixed) {
  auto b = machen();
  EXPECT_EQ(b->parent(), &eltern);
  EXPECT_DOUBLE_EQ(MARKE_MIN_DB, -47.95880017344075);
  EXPECT_DOUBLE_EQ(MARKE_MAX_DB, -9.118639112994488);
  const QMetaObject* mo = b->metaObject();
  std::map<std::string, std::string> gruppe;
  for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
    const QMetaProperty p = mo->property(i);
    EXPECT_FALSE(p.isWritable()) << p.name();
    EXPECT_FALSE(b->setProperty(p.name(), QVariant(1))) << p.name();
    gruppe[p.name()] = p.hasNotifySignal() ? p.notifySignal().name().toStdString() : "";
  }
  EXPECT_EQ(gruppe.size(), 20u);
  for (const char* n : {"pegelDb", "spitzeDb", "rauschenDb", "stimme", "offen", "zone"})
    EXPECT_EQ(gruppe[n], "taktChanged");
  for (const char* n : {"lautstaerkeDb", "fluestern", "eigeneEmpfindlichkeit", "markeDb"})
    EXPECT_EQ(gruppe[n], "einstellungChanged");
  for (const char* n : {"geraete", "gewaehlt", "gewaehltDa", "sMic"}) EXPECT_EQ(gruppe[n], "geraeteChanged");
  for (const char* n : {"probe", "probeErgebnis", "probeZuletzt"}) EXPECT_EQ(gruppe[n], "probeChanged");
  EXPECT_EQ(gruppe["balken"], "");
  EXPECT_TRUE(mo->property(mo->indexOfProperty("balken")).isConstant());
  const QVariantMap balken = b->balken();
  EXPECT_EQ(balken, b->balken());
  EXPECT_EQ(balken.value("boden").toDouble(), -60.0);
  EXPECT_EQ(balken.value("decke").toDouble(), 12.0);
  EXPECT_EQ(balken.value("gut").toDouble(), -30.0);
  EXPECT_EQ(balken.value("perfekt").toDouble(), -20.0);
  EXPECT_EQ(balken.value("laut").toDouble(), -8.0);
  EXPECT_EQ(balken.value("zuLaut").toDouble(), 0.0);
  EXPECT_EQ(balken.value("markeMin").toDouble(), MARKE_MIN_DB);
  EXPECT_EQ(balken.value("markeMax").toDouble(), MARKE_MAX_DB);
  EXPECT_EQ(balken.value("lautMax").toInt(), 30);
  EXPECT_EQ(b->takt_timer().interval(), 33);
  EXPECT_EQ(b->quitt_timer().interval(), 6000);
  EXPECT_TRUE(b->quitt_timer().isSingleShot());
}

TEST_F(MikroBrueckeTest, ShowingThePageWaitsForTheFirstListThenListensOnTheDefault) {
  auto b = machen();
  b->aktivSetzen(true);
  EXPECT_TRUE(b->takt_timer().isActive());
  EXPECT_TRUE(lauscher->starts.empty());
  b->aktivSetzen(true);  // a second show changes nothing
  EXPECT_EQ(b->pa_lauf(), 1);
  liste_abwarten(*b);
  ASSERT_EQ(lauscher->starts.size(), 1u);
  EXPECT_EQ(lauscher->starts[0].device, std::nullopt);
  EXPECT_EQ(lauscher->starts[0].name, "");
  EXPECT_EQ(lauscher->starts[0].endpunkt, "{a}");  // the row Windows holds as default
  EXPECT_EQ(b->gewaehlt(), "standard");
  EXPECT_TRUE(b->gewaehltDa());
  EXPECT_EQ(lauscher->fl, false);

  lauscher->b = offen_auf("Mikrofon (USB A)");
  lauscher->b.pegel_db = -40.0;
  lauscher->b.spitze_db = -5.0;
  b->_tick();
  EXPECT_EQ(b->zone(), "laut");
  QSignalSpy takt(b.get(), &MikroBruecke::taktChanged);
  QSignalSpy lage(b.get(), &MikroBruecke::lageChanged);
  b->aktivSetzen(false);
  EXPECT_FALSE(b->takt_timer().isActive());
  EXPECT_EQ(lauscher->stops, 1);
  EXPECT_EQ(takt.count(), 1);
  EXPECT_EQ(lage.count(), 0);
  EXPECT_EQ(b->pegelDb(), -70.0);
  EXPECT_EQ(b->spitzeDb(), -70.0);
  EXPECT_EQ(b->rauschenDb(), -70.0);
  EXPECT_FALSE(b->offen());
  EXPECT_FALSE(b->stimme());
  EXPECT_EQ(b->zone(), "leise");
  // Shown again with a list present: listening starts at once.
  b->aktivSetzen(true);
  EXPECT_EQ(lauscher->starts.size(), 2u);
  liste_abwarten(*b);
}

TEST_F(MikroBrueckeTest, ATickSignalsOnlyWhatChanged) {
  auto b = machen();
  lauscher->b = offen_auf("Mikrofon (USB A)");
  QSignalSpy takt(b.get(), &MikroBruecke::taktChanged);
  QSignalSpy einstellung(b.get(), &MikroBruecke::einstellungChanged);
  b->_tick();
  EXPECT_EQ(takt.count(), 1);
  EXPECT_EQ(einstellung.count(), 1);  // the opened device changed
  // The endpoints' fingerprint changed: one list reading with them.
  EXPECT_EQ(b->pa_lauf(), 1);
  EXPECT_EQ(b->signatur_(), mikro_geraete::signatur(zwei_endpunkte()));
  liste_abwarten(*b);
  EXPECT_EQ(lauscher->windows_lesungen, 0);
  lauscher->b.aussetzer = 3;
  lauscher->b.zugriff = "gesperrt";
  b->_tick();
  EXPECT_EQ(takt.count(), 1);
  EXPECT_EQ(einstellung.count(), 1);
  EXPECT_EQ(b->pa_lauf(), 1);
  EXPECT_EQ(b->lage().value("zustand").toString(), "gesperrt");

  struct Fall {
    double spitze;
    const char* zone;
  };
  for (const Fall& f : {Fall{-31.0, "leise"}, Fall{-30.0, "gut"}, Fall{-20.0, "perfekt"}, Fall{-10.0, "perfekt"},
                        Fall{-8.0, "laut"}, Fall{0.0, "zu_laut"}}) {
    lauscher->b.spitze_db = f.spitze;
    lauscher->b.pegel_db = -40.0;
    b->_tick();
    EXPECT_EQ(b->zone(), f.zone) << f.spitze;
  }
  // A new device's stored gain reaches the worker.
  const Zugang z = backend.zugang();
  Ablage ablage(&z);
  mikro_profil::setze(ablage, "Headset (B)", mikro_profil::Werte::laut(9));
  lauscher->b.geraet = "Headset (B)";
  b->_tick();
  EXPECT_EQ(einstellung.count(), 2);
  EXPECT_EQ(lauscher->gains.back(), 9);
}

TEST_F(MikroBrueckeTest, TheStateLine) {
  auto b = machen();
  // No facts, Windows unreadable, no rows: one device assumed, access known.
  Bild bild;
  bild.zugriff = "erlaubt";
  b->_lage_setzen(bild);
  QVariantMap l = b->lage();
  EXPECT_NE(l.value("zustand").toString(), "kein_mikrofon");
  EXPECT_EQ(l.value("stimmeDb").toDouble(), 0.0);
  // Readable Windows without rows: no microphone.
  bild.lesbar = true;
  b->_lage_setzen(bild);
  EXPECT_EQ(b->lage().value("zustand").toString(), "kein_mikrofon");
  // An open failure.
  bild.lesbar = false;
  bild.fehler = "FalschesGeraet";
  QSignalSpy lage(b.get(), &MikroBruecke::lageChanged);
  b->_lage_setzen(bild);
  EXPECT_EQ(lage.count(), 1);
  b->_lage_setzen(bild);
  EXPECT_EQ(lage.count(), 1);
  l = b->lage();
  EXPECT_EQ(l.value("zustand").toString(), "oeffnen");
  EXPECT_EQ(l.value("handlung").toString(), "anderer_weg");
  EXPECT_FALSE(l.value("code").toString().isEmpty());
  // The voice level of the facts.
  lauscher->b = offen_auf("Mic X");
  lauscher->b.fakten->stimme_pegel = 0.1;
  b->_tick();
  EXPECT_DOUBLE_EQ(b->lage().value("stimmeDb").toDouble(), -20.0);
  EXPECT_EQ(b->lage().value("geraet").toString(), "Mic X");
}

TEST_F(MikroBrueckeTest, TheStateLineActions) {
  auto b = machen();
  backend.cfg["input_device"] = 3;
  b->aktivSetzen(true);
  liste_abwarten(*b);
  const std::size_t starts = lauscher->starts.size();
  b->handeln("windows_ton");
  b->handeln("windows_datenschutz");
  EXPECT_EQ(geoeffnet, (std::vector<std::string>{"ms-settings:sound", "ms-settings:privacy-microphone"}));
  b->handeln("");
  b->handeln("unbekannt");
  EXPECT_TRUE(backend.patches.empty());
  b->handeln("anderer_weg");
  EXPECT_EQ(lauscher->starts.size(), starts + 1);
  EXPECT_EQ(lauscher->starts.back().device, 3);
  b->handeln("fluestermodus");
  EXPECT_EQ(backend.cfg["fluestermodus"], true);
  b->handeln("standard_nehmen");
  EXPECT_TRUE(backend.cfg["input_device"].is_null());
  EXPECT_EQ(b->gewaehlt(), "standard");
}

TEST_F(MikroBrueckeTest, ReadingsAskedWhileOneRunsCostExactlyOneMore) {
  std::promise<void> tor;
  std::shared_future<void> offen = tor.get_future().share();
  std::mutex m;
  int quellen = 0;
  auto b = machen([&] {
    offen.wait();
    std::lock_guard l(m);
    ++quellen;
    return pa_liste();
  });
  lauscher->windows_eps = zwei_endpunkte();
  b->geraeteLesen();
  EXPECT_TRUE(b->pa_unterwegs());
  EXPECT_TRUE(b->liste_frist().isActive());
  b->geraeteLesen();
  b->geraeteLesen();
  b->geraeteLesen();
  EXPECT_EQ(b->pa_lauf(), 1);
  tor.set_value();
  liste_abwarten(*b);
  EXPECT_EQ(b->zeilen().size(), 2u);
  EXPECT_EQ(b->pa_lauf(), 2);  // the one follow-up
  std::lock_guard l(m);
  EXPECT_EQ(quellen, 2);
  EXPECT_EQ(lauscher->windows_lesungen, 2);  // it asked Windows again
  EXPECT_EQ(b->signatur_(), mikro_geraete::signatur(zwei_endpunkte()));
  const QVariantList rows = b->geraete();
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].toMap().value("neben").toString(), "Mikrofon (USB A)");
  EXPECT_EQ(rows[1].toMap().value("name").toString(), "Headset (B)");  // the headset is a microphone too
  EXPECT_EQ(rows[1].toMap().value("headset").toBool(), true);
  EXPECT_EQ(rows[2].toMap().value("headset").toBool(), false);
  EXPECT_EQ(rows[1].toMap().value("verfuegbar").toBool(), true);
}

TEST_F(MikroBrueckeTest, AFollowUpUsesTheNewestEndpointsAndStaleOrHungReadingsAreDropped) {
  std::promise<void> tor;
  std::shared_future<void> offen = tor.get_future().share();
  auto b = machen([offen] {
    offen.wait();
    return pa_liste();
  });
  b->geraeteLesen();
  const std::vector<Endpunkt> neu = {zwei_endpunkte()[1]};
  b->_geraete_setzen(neu);
  EXPECT_EQ(b->signatur_(), mikro_geraete::signatur(neu));  // at once
  // The reading is given up: its late answer is dropped.
  b->_pa_frist_um();
  EXPECT_EQ(b->pa_lauf(), 3);  // given up, and the follow-up started
  tor.set_value();
  liste_abwarten(*b);
  const auto [pa, apis] = pa_liste();
  EXPECT_EQ(b->zeilen(), lauscher::eingaenge(neu, pa, apis));
  // A hand-over with an old number changes nothing.
  const auto zeilen = b->zeilen();
  b->_pa_da(1, QVariant::fromValue(std::vector<PaGeraet>{}), QVariant::fromValue(std::vector<std::string>{}),
            QVariant::fromValue(std::vector<Endpunkt>{}));
  EXPECT_EQ(b->zeilen(), zeilen);
  b->schliessen();  // joins the given-up reading too
  EXPECT_EQ(lauscher->windows_lesungen, 1);  // only the first asked Windows
}

TEST_F(MikroBrueckeTest, AFailedWindowsQueryGivesRowsFromPortAudioAlone) {
  lauscher->windows_faellt = true;
  auto b = machen();
  b->geraeteLesen();
  liste_abwarten(*b);
  EXPECT_EQ(b->zeilen().size(), 2u);
  EXPECT_EQ(b->signatur_(), "");
  // Neither source: only the default row.
  auto leer = machen([]() -> std::pair<std::vector<PaGeraet>, std::vector<std::string>> {
    throw std::runtime_error("kein PortAudio");
  });
  leer->geraeteLesen();
  liste_abwarten(*leer);
  ASSERT_EQ(leer->geraete().size(), 1);
  EXPECT_EQ(leer->geraete()[0].toMap().value("neben").toString(), "");
}

TEST_F(MikroBrueckeTest, AnUnpluggedChoiceIsMissingAndTheSettingsStay) {
  backend.cfg["input_device"] = 17;
  backend.cfg["input_device_endpunkt"] = "{weg}";
  const Json vorher = backend.cfg;
  auto b = machen();
  b->geraeteLesen();
  liste_abwarten(*b);
  EXPECT_EQ(b->gewaehlt(), "");
  EXPECT_FALSE(b->gewaehltDa());
  EXPECT_EQ(b->sMic(), "17");
  EXPECT_EQ(backend.cfg, vorher);
  // Nothing to listen on.
  b->aktivSetzen(true);
  EXPECT_TRUE(lauscher->starts.empty());
  liste_abwarten(*b);
  EXPECT_TRUE(lauscher->starts.empty());
  b->_tick();
  EXPECT_EQ(b->lage().value("zustand").toString(), "fehlt");
}

TEST_F(MikroBrueckeTest, AChoiceAndItsUndo) {
  kennung = [](Json& patch) { patch["input_device_kennung"] = {{"name", "Headset (B)"}}; };
  backend.cfg["input_device_kennung"] = {{"name", "alt"}};
  auto b = machen();
  b->aktivSetzen(true);
  liste_abwarten(*b);
  const std::string schluessel = mikro_geraete::finde_nach_namen(b->zeilen(), "Headset (B)")->schluessel;
  QSignalSpy geraete(b.get(), &MikroBruecke::geraeteChanged);
  QSignalSpy einstellung(b.get(), &MikroBruecke::einstellungChanged);
  EXPECT_EQ(b->geraetWaehlen(QString::fromStdString(schluessel)), "4");
  ASSERT_EQ(backend.patches.size(), 1u);
  const std::string erwartet1 = R"-({"input_device":4,"input_device_kennung":{"name":"Headset (B)"},"input_device_endpunkt":"{b}"})-";
  EXPECT_EQ(backend.patches[0].dump(), erwartet1);
  EXPECT_EQ(b->gewaehlt().toStdString(), schluessel);
  EXPECT_EQ(lauscher->starts.back().device, 4);
  EXPECT_EQ(lauscher->starts.back().endpunkt, "{b}");
  EXPECT_EQ(geraete.count(), 1);
  EXPECT_EQ(einstellung.count(), 1);
  EXPECT_EQ(b->quittung().value("text").toString(), "gespeichert");
  EXPECT_TRUE(b->quittung().value("kann").toBool());
  EXPECT_TRUE(b->quitt_timer().isActive());
  // The same key again: nothing written, the number it has now.
  EXPECT_EQ(b->geraetWaehlen(QString::fromStdString(schluessel)), "4");
  EXPECT_EQ(backend.patches.size(), 1u);
  // An unknown key: the saved choice, unchanged.
  EXPECT_EQ(b->geraetWaehlen("gibt-es-nicht"), "4");
  EXPECT_EQ(backend.patches.size(), 1u);
  b->rueckgaengig();
  ASSERT_EQ(backend.patches.size(), 2u);
  const std::string erwartet2 = R"-({"input_device":null,"input_device_kennung":{"name":"alt"},"input_device_endpunkt":""})-";
  EXPECT_EQ(backend.patches[1].dump(), erwartet2);
  EXPECT_EQ(b->gewaehlt(), "standard");
  EXPECT_EQ(lauscher->starts.back().device, std::nullopt);
  EXPECT_EQ(b->quittung().value("text").toString(), "zurueckgenommen");
  EXPECT_FALSE(b->quittung().value("kann").toBool());
  b->rueckgaengig();  // nothing pending
  EXPECT_EQ(backend.patches.size(), 2u);
}

TEST_F(MikroBrueckeTest, AChoiceWithoutAnIdentityWritesNullAndAHiddenPageDoesNotListen) {
  backend.cfg["input_device_kennung"] = {{"name", "frueher"}};
  auto b = machen();
  b->geraeteLesen();
  liste_abwarten(*b);
  EXPECT_EQ(b->geraetWaehlen(QString::fromStdString(
                mikro_geraete::finde_nach_namen(b->zeilen(), "Mikrofon (USB A)")->schluessel)),
            "3");
  EXPECT_TRUE(backend.cfg["input_device_kennung"].is_null());
  EXPECT_TRUE(lauscher->starts.empty());
  EXPECT_TRUE(b->quittung().value("kann").toBool());
  EXPECT_EQ(b->geraetWaehlen("standard"), "");
  const std::string erwartet3 = R"-({"input_device":null,"input_device_kennung":null,"input_device_endpunkt":""})-";
  EXPECT_EQ(backend.patches.back().dump(), erwartet3);
}

TEST_F(MikroBrueckeTest, TheTimeWord) {
  struct Fall {
    Json stand;
    bool leer;
  };
  for (const Fall& f : {Fall{nullptr, true}, Fall{"", true}, Fall{0, true}, Fall{-5.0, true}, Fall{"keine Zahl", true},
                        Fall{Json::array({1}), true}, Fall{1e300, true}}) {
    EXPECT_TRUE(MikroBruecke::_zeitwort(f.stand).isEmpty()) << f.stand.dump();
  }
  const double jetzt = static_cast<double>(std::time(nullptr));
  const QString heute = MikroBruecke::_zeitwort(jetzt);
  EXPECT_EQ(heute.size(), 5) << heute.toStdString();
  EXPECT_EQ(MikroBruecke::_zeitwort(std::to_string(jetzt)), heute);
  const QString frueher = MikroBruecke::_zeitwort(jetzt - 3.0 * 86400.0);
  EXPECT_EQ(frueher.size(), 16) << frueher.toStdString();
  EXPECT_EQ(frueher[2], '.');
  EXPECT_EQ(frueher[10], ' ');
  EXPECT_EQ(MikroBruecke::_smic(nullptr), "");
  EXPECT_EQ(MikroBruecke::_smic(7), "7");
}

class MikroEinstellungTest : public MikroBrueckeTest {
 protected:
  void SetUp() override {
    MikroBrueckeTest::SetUp();
    b = machen();
    lauscher->b = offen_auf("Mic A");
    b->_tick();
  }
  Json profil() const { return backend.cfg.value("mikro_profile", Json::object()); }
  std::unique_ptr<MikroBruecke> b;
};

TEST_F(MikroEinstellungTest, TheGainIsLimitedSavedOnceAndTakenBack) {
  struct Fall {
    int ein, gespeichert;
  };
  for (const Fall& f : {Fall{45, 30}, Fall{-5, 0}, Fall{12, 12}}) {
    b->lautstaerkeSetzen(f.ein);
    EXPECT_EQ(b->lautstaerkeDb(), f.gespeichert) << f.ein;
    EXPECT_EQ(lauscher->gains.back(), f.gespeichert);
  }
  const std::size_t geschrieben = backend.patches.size();
  b->lautstaerkeZeigen(20);
  EXPECT_EQ(lauscher->gains.back(), 20);
  EXPECT_EQ(backend.patches.size(), geschrieben);
  QSignalSpy quittung(b.get(), &MikroBruecke::quittungChanged);
  b->lautstaerkeSetzen(12);  // the saved value takes back the preview only
  EXPECT_EQ(lauscher->gains.back(), 12);
  EXPECT_EQ(backend.patches.size(), geschrieben);
  EXPECT_EQ(quittung.count(), 0);
  b->rueckgaengig();  // the 12's undo: back to 0
  EXPECT_EQ(b->lautstaerkeDb(), 0);
  EXPECT_EQ(lauscher->gains.back(), 0);
  // Without a current microphone nothing happens.
  auto ohne = machen();
  const std::size_t vorher = lauscher->gains.size();
  ohne->lautstaerkeSetzen(10);
  EXPECT_EQ(lauscher->gains.size(), vorher);
  EXPECT_EQ(ohne->lautstaerkeDb(), 0);
  EXPECT_FALSE(ohne->eigeneEmpfindlichkeit());
  EXPECT_EQ(ohne->markeDb(), MARKE_START_DB);
}

TEST_F(MikroEinstellungTest, OnlyTheLastChangeCanBeTakenBack) {
  b->fluesternSetzen(true);
  EXPECT_EQ(lauscher->fl, true);
  const std::size_t n = backend.patches.size();
  b->fluesternSetzen(true);  // unchanged
  EXPECT_EQ(backend.patches.size(), n);
  b->lautstaerkeSetzen(6);
  b->rueckgaengig();
  EXPECT_EQ(b->lautstaerkeDb(), 0);
  EXPECT_TRUE(b->fluestern());
  EXPECT_EQ(b->quittung().value("text").toString(), "zurueckgenommen");
  b->_quittung_weg();
  EXPECT_EQ(b->quittung().value("text").toString(), "");
  b->rueckgaengig();
  EXPECT_TRUE(b->fluestern());
  b->fluesternSetzen(false);
  b->rueckgaengig();
  EXPECT_TRUE(b->fluestern());
  EXPECT_EQ(lauscher->fl, true);
}

TEST_F(MikroEinstellungTest, TheMarkAndItsProposal) {
  struct Fall {
    double rauschen, marke;
  };
  for (const Fall& f : {Fall{-55.5, -46.0}, Fall{-30.0, -20.0}, Fall{-15.0, MARKE_MAX_DB}, Fall{-70.0, -42.0}}) {
    lauscher->b.rauschen_db = f.rauschen;
    b->_tick();
    EXPECT_DOUBLE_EQ(b->markeDb(), f.marke) << f.rauschen;
  }
  const Zugang z = backend.zugang();
  Ablage ablage(&z);
  for (const auto& [hand, marke] : {std::pair{0.5, MARKE_MAX_DB}, std::pair{0.001, MARKE_MIN_DB}}) {
    einmessung::speichere_schwelle(ablage, "Mic A", false, hand);
    EXPECT_DOUBLE_EQ(b->markeDb(), marke) << hand;
  }
}

TEST_F(MikroEinstellungTest, SwitchingTheOwnSensitivityStoresTheProposalAndMovesSmallerThanATenthAreNotSaved) {
  lauscher->b.rauschen_db = -55.5;
  b->_tick();
  EXPECT_FALSE(b->eigeneEmpfindlichkeit());
  b->eigeneEmpfindlichkeitSetzen(true);
  const Zugang z = backend.zugang();
  Ablage ablage(&z);
  EXPECT_TRUE(b->eigeneEmpfindlichkeit());
  EXPECT_NEAR(einmessung::hand_fuer(ablage, "Mic A"), mikro_mass::amplitude(-46.0), 1e-12);
  EXPECT_TRUE(b->quittung().value("kann").toBool());
  b->rueckgaengig();
  EXPECT_FALSE(b->eigeneEmpfindlichkeit());
  EXPECT_NEAR(einmessung::hand_fuer(ablage, "Mic A"), mikro_mass::amplitude(-46.0), 1e-12);

  b->markeSetzen(-30.0);
  const std::size_t n = backend.patches.size();
  b->markeSetzen(-30.02);
  EXPECT_EQ(backend.patches.size(), n);
  b->markeSetzen(-30.06);
  EXPECT_EQ(backend.patches.size(), n + 1);
  EXPECT_NEAR(b->markeDb(), -30.06, 1e-9);
  b->markeSetzen(std::nan(""));
  EXPECT_EQ(backend.patches.size(), n + 1);
}

// Blocks of 20 ms at 16 kHz until the test's step changes: `pegel` for
// `laut_s`, then a quiet room.
void sprich(mikro_probe::Probe& p, double pegel, double laut_s) {
  const int schritt = p.schritt();
  double t = 0.0;
  while (p.schritt() == schritt && t < 30.0) {
    p.block(std::vector<float>(320, static_cast<float>(t < laut_s ? pegel : 0.001)));
    t += 0.02;
  }
}

TEST_F(MikroEinstellungTest, AWholeTestSetsTheGainOnceStoresItsResultAndItsUndoRestores) {
  QSignalSpy probe(b.get(), &MikroBruecke::probeChanged);
  QSignalSpy einstellung(b.get(), &MikroBruecke::einstellungChanged);
  b->probeStarten();
  ASSERT_TRUE(lauscher->p);
  EXPECT_EQ(b->probe().value("schritt").toInt(), 0);
  EXPECT_EQ(b->probe().value("phase").toString(), "angabe");
  b->probeLos();
  EXPECT_EQ(b->probe().value("phase").toString(), "messen");
  const int signale = probe.count();
  b->probeLos();  // refused while measuring
  EXPECT_EQ(probe.count(), signale);
  sprich(*lauscher->p, 0.0, 0.0);
  b->_tick();
  EXPECT_EQ(b->probe().value("schritt").toInt(), 1);
  b->probeLos();
  sprich(*lauscher->p, 0.05, 2.0);  // -26 dB
  b->_tick();
  b->probeLos();
  sprich(*lauscher->p, 0.02, 1.0);
  ASSERT_EQ(lauscher->p->schritt(), mikro_probe::KONTROLLE);
  const int einst = einstellung.count();
  b->_tick();
  // The gain was set once, before the check step shows.
  EXPECT_EQ(einstellung.count(), einst + 1);
  EXPECT_EQ(b->lautstaerkeDb(), 12);
  EXPECT_EQ(lauscher->gains.back(), 12);
  QVariantMap bild = b->probe();
  EXPECT_EQ(bild.value("schritt").toInt(), 3);
  EXPECT_EQ(bild.value("altDb").toInt(), 0);
  EXPECT_EQ(bild.value("neuDb").toInt(), 12);
  EXPECT_DOUBLE_EQ(bild.value("stimmeAltDb").toDouble(), -26.0);
  EXPECT_DOUBLE_EQ(bild.value("stimmeNeuDb").toDouble(), -14.0);
  b->_tick();
  EXPECT_EQ(einstellung.count(), einst + 1);
  b->probeLos();
  sprich(*lauscher->p, 0.05 * mikro_mass::amplitude(12.0), 2.0);
  ASSERT_TRUE(lauscher->p->fertig());
  b->_tick();
  EXPECT_EQ(lauscher->p, nullptr);  // detached
  EXPECT_TRUE(b->probe().isEmpty());
  const QVariantMap e = b->probeErgebnis();
  EXPECT_EQ(e.value("urteil").toString(), "perfekt");
  EXPECT_TRUE(e.value("geaendert").toBool());
  EXPECT_EQ(e.value("altDb").toInt(), 0);
  EXPECT_EQ(e.value("neuDb").toInt(), 12);
  EXPECT_TRUE(e.value("anhoeren").toBool());
  EXPECT_EQ(e.value("text").toString(), "");
  const Json eintrag = backend.cfg["mikro_einmessung"][einmessung::geraete_schluessel("Mic A")];
  EXPECT_EQ(eintrag["laut_db"], 0);
  EXPECT_EQ(eintrag["urteil_probe"], "perfekt");
  EXPECT_EQ(b->probeZuletzt().value("urteil").toString(), "perfekt");
  EXPECT_EQ(b->probeZuletzt().value("zeit").toString().size(), 5);
  b->probeTextSetzen("  Hallo Welt \n");
  EXPECT_EQ(b->probeErgebnis().value("text").toString(), "Hallo Welt");
  b->probeAnhoeren();
  ASSERT_EQ(gespielt.size(), 1u);
  EXPECT_EQ(gespielt[0].second, 16000);
  EXPECT_EQ(b->probe_ton().first->size(), gespielt[0].first);
  // The result's undo: the gain from before the test.
  b->probeZurueck();
  EXPECT_EQ(b->lautstaerkeDb(), 0);
  EXPECT_EQ(lauscher->gains.back(), 0);
  EXPECT_TRUE(b->probeErgebnis().isEmpty());
  const std::size_t n = backend.patches.size();
  b->probeZurueck();  // nothing left
  EXPECT_EQ(backend.patches.size(), n);
}

TEST_F(MikroEinstellungTest, CancellingAfterTheGainWasSetRestoresItAndAManualChangeDropsTheTestsUndo) {
  b->probeStarten();
  for (const auto& [pegel, laut] : {std::pair{0.0, 0.0}, std::pair{0.05, 2.0}, std::pair{0.02, 1.0}}) {
    b->probeLos();
    sprich(*lauscher->p, pegel, laut);
    b->_tick();
  }
  EXPECT_EQ(b->lautstaerkeDb(), 12);
  b->probeAbbrechen();
  EXPECT_EQ(b->lautstaerkeDb(), 0);
  EXPECT_EQ(lauscher->gains.back(), 0);
  EXPECT_TRUE(b->probe().isEmpty());
  // Cancelling with no test shown still tells the worker; no signal.
  QSignalSpy probe(b.get(), &MikroBruecke::probeChanged);
  const int abbrueche = lauscher->probe_abbrueche;
  b->probeAbbrechen();
  EXPECT_EQ(lauscher->probe_abbrueche, abbrueche + 1);
  EXPECT_EQ(probe.count(), 0);

  // A finished test whose gain changed, then a manual gain change.
  b->probeStarten();
  for (const auto& [pegel, laut] : {std::pair{0.0, 0.0}, std::pair{0.05, 2.0}, std::pair{0.02, 1.0},
                                    std::pair{0.05 * mikro_mass::amplitude(12.0), 2.0}}) {
    b->probeLos();
    sprich(*lauscher->p, pegel, laut);
    b->_tick();
  }
  ASSERT_TRUE(b->probeErgebnis().value("geaendert").toBool());
  std::vector<std::string> folge;
  QObject hoerer;
  QObject::connect(b.get(), &MikroBruecke::probeChanged, &hoerer, [&] { folge.push_back("probe"); });
  QObject::connect(b.get(), &MikroBruecke::einstellungChanged, &hoerer, [&] { folge.push_back("einstellung"); });
  b->lautstaerkeSetzen(20);
  EXPECT_EQ(folge, (std::vector<std::string>{"probe", "einstellung"}));
  EXPECT_FALSE(b->probeErgebnis().value("geaendert").toBool());
  b->probeZurueck();  // the test's undo is gone
  EXPECT_EQ(b->lautstaerkeDb(), 20);
  EXPECT_FALSE(b->probeErgebnis().isEmpty());
  // A new start while a test runs replaces it: a gain it already set stays,
  // and its way back is gone.
  b->probeStarten();
  for (const auto& [pegel, laut] : {std::pair{0.0, 0.0}, std::pair{0.05, 2.0}, std::pair{0.02, 1.0}}) {
    b->probeLos();
    sprich(*lauscher->p, pegel, laut);
    b->_tick();
  }
  const auto alte = lauscher->p;
  ASSERT_EQ(b->probe().value("schritt").toInt(), 3);
  b->probeStarten();
  EXPECT_NE(lauscher->p, alte);
  EXPECT_FALSE(alte->abgebrochen());
  EXPECT_EQ(b->probe().value("schritt").toInt(), 0);
  const int gain = b->lautstaerkeDb();
  EXPECT_EQ(gain, 30);  // set by the replaced test (from 20)
  b->probeAbbrechen();
  EXPECT_EQ(b->lautstaerkeDb(), gain);
  // A new start clears the result even when the worker refuses.
  lauscher->b.offen = false;
  b->_tick();
  b->probeStarten();
  EXPECT_TRUE(b->probeErgebnis().isEmpty());
  EXPECT_TRUE(b->probe().isEmpty());
}

TEST_F(MikroEinstellungTest, NoVoiceInTheNormalStepEndsTheTestWithItsResult) {
  b->probeStarten();
  for (int i = 0; i < 2; ++i) {
    b->probeLos();
    sprich(*lauscher->p, 0.0, 0.0);
    b->_tick();
  }
  b->probeLos();
  sprich(*lauscher->p, 0.0, 0.0);
  b->_tick();
  EXPECT_TRUE(b->probe().isEmpty());
  EXPECT_EQ(b->probeErgebnis().value("urteil").toString(), "stumm");
  EXPECT_FALSE(b->probeErgebnis().value("anhoeren").toBool());
  EXPECT_FALSE(backend.cfg.contains("mikro_einmessung"));
  EXPECT_TRUE(b->probeZuletzt().isEmpty());
  b->probeSchliessen();
  EXPECT_TRUE(b->probeErgebnis().isEmpty());
}

TEST_F(MikroBrueckeTest, ClosingStopsTimersTestAndWorker) {
  auto b = machen();
  b->aktivSetzen(true);
  liste_abwarten(*b);
  b->fluesternSetzen(true);
  b->schliessen();
  EXPECT_FALSE(b->takt_timer().isActive());
  EXPECT_FALSE(b->quitt_timer().isActive());
  EXPECT_GE(lauscher->stops, 1);
}

TEST_F(MikroBrueckeTest, ThePageLoadsWithoutAWarningAndCannotWriteAProperty) {
  auto b = machen();
  for (MikroBruecke* mikro : {b.get(), static_cast<MikroBruecke*>(nullptr)}) {
    QQmlEngine engine;
    QList<QQmlError> warnungen;
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& w) { warnungen += w; });
    if (mikro) engine.rootContext()->setContextProperty("Mikro", mikro);
    QQmlComponent c(&engine, QUrl::fromLocalFile(QUORVEL_TEST_SOURCE_ROOT "/qml/MikrofonSeite.qml"));
    std::unique_ptr<QObject> seite(c.create());
    ASSERT_NE(seite, nullptr) << c.errorString().toStdString();
    if (mikro) {
      EXPECT_TRUE(b->takt_timer().isActive());  // a created page is visible
      liste_abwarten(*b);
      lauscher->b = offen_auf("Mikrofon (USB A)");
      b->_tick();
      b->fluesternSetzen(true);
      b->probeStarten();
      QCoreApplication::processEvents();
      QQmlExpression schreiben(engine.rootContext(), nullptr,
                               "(function() { try { Mikro.pegelDb = 3; return false } catch (e) { return true } })()");
      EXPECT_TRUE(schreiben.evaluate().toBool());
      EXPECT_EQ(b->pegelDb(), -70.0);
    }
    seite.reset();
    if (mikro) {
      EXPECT_FALSE(b->takt_timer().isActive());
    }
    for (const QQmlError& w : warnungen) ADD_FAILURE() << w.toString().toStdString();
  }
}

}  // namespace
}  // namespace quorvel::mikro_bruecke
