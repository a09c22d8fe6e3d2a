// The second recogniser's panel on the bridge: its record, the download the
// user asks for, the load alongside the first recogniser, the cancel and the
// failure reports, over provisioning operations the test gives.
#include <map>
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QVariantMap>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/nachbarn.h"
#include "bruecke_konto_fixture.h"
#include "core/json_wert.h"
#include "models/downloader/fehler.h"
#include "models/downloader/netz.h"
#include "models/models_catalog.h"
#include "scoped_env.h"
#include "warten.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;
namespace dl = downloader;

// A gate the fake download waits at until the test opens it.
struct Tor {
  std::promise<void> auf;
  std::shared_future<void> offen = auf.get_future().share();
  std::atomic<bool> erreicht{false};
  void warten() {
    erreicht = true;
    offen.wait();
  }
};

class BrueckeZweitmodell : public testing_bruecke::BrueckeKontoTest {
 protected:
  // The settings panel over this bridge, its QML warnings collected.
  std::unique_ptr<QObject> panel_laden(QQmlEngine& engine, QList<QQmlError>& warnungen) {
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& w) { warnungen.append(w); });
    engine.rootContext()->setContextProperty(QStringLiteral("Backend"), b_.get());
    QQmlComponent c(&engine,
                    QUrl::fromLocalFile(QStringLiteral(QUORVEL_QML_BUILD "/pages/einstellungen/ZweitmodellInhalt.qml")));
    EXPECT_TRUE(c.isReady()) << c.errorString().toStdString();
    return std::unique_ptr<QObject>(c.isReady() ? c.create() : nullptr);
  }
  void SetUp() override {
    BrueckeKontoTest::SetUp();
    dl::set_probe([this](const std::string&, int, double) { return online.load(); });
    auto& pk = verdrahtung::nachbarn::alle().parakeet;
    pk.ist_bereit = [this] {
      if (bereit_fehler) throw std::runtime_error("kaputt");
      return bereit.load();
    };
    pk.fehlt = [] { return std::vector<std::string>{"modell"}; };
    pk.groesse_bytes = [] { return std::int64_t{300'000'000}; };
    pk.platzbedarf_mb = [] { return 701.0; };
    pk.reste_entfernen = [this] {
      ++reste;
      if (reste_fehler) throw std::runtime_error("belegt");
    };
    pk.ensure_parakeet = [this](const dl::Progress& p) {
      ++downloads;
      if (holen) holen(p);
      bereit = true;
      return std::make_pair(std::string("/pk/m"), std::string("/pk/l"));
    };
    b_ = std::make_unique<fenster::Hauptbruecke>();
    b_->set_config(&cfg_);
  }
  void TearDown() override {
    if (tor) tor->auf.set_value();
    ende();
    b_.reset();
    dl::set_probe({});
    BrueckeKontoTest::TearDown();
  }
  // Until the run's worker is gone and its reports are applied.
  void ende() const {
    if (!b_) return;
    ASSERT_TRUE(testing::ruhig_bis([this] { return b_->arbeit_laufend(); }));
  }
  QVariantMap info() const { return b_->parakeetInfo().toMap(); }
  std::string cfg(const char* key) const { return json_wert::als_text(cfg_.get(key, "")); }
  // Under a test run the load alongside needs the test's consent.
  testing::ScopedEnv mitladen_{"QUORVEL_TEST_MITLADEN", "1"};
  config::Config cfg_;
  std::atomic<bool> bereit{false};
  std::atomic<bool> online{true};
  bool bereit_fehler = false;
  std::atomic<int> downloads{0};
  std::atomic<int> reste{0};
  std::atomic<bool> reste_fehler{false};
  std::function<void(const dl::Progress&)> holen;
  std::unique_ptr<Tor> tor;
};

TEST(ZweitmodellRegeln, MegabytesReasonsAndPercentages) {
  const std::vector<std::pair<Json, int>> mb{{670619803, 670}, {999999, 0},     {1000000, 1},   {"12000000", 12},
                                             {"abc", 0},       {"1.5e6", 0},    {1.9e6, 1},     {nullptr, 0},
                                             {true, 0},        {Json::array(), 0}, {-1, -1}};
  for (const auto& [wert, erwartet] : mb) EXPECT_EQ(fenster::Hauptbruecke::_pk_mb(wert), erwartet) << wert.dump();

  const std::vector<std::pair<std::string, std::string>> arten{
      {"offline", "offline"},     {"netz", "netz"},         {"unvollstaendig", "abgeschnitten"},
      {"beschaedigt", "paket"},   {"platte_voll", "platte"}, {"gesperrt", "rechte"},
      {"schreibfehler", "rechte"}, {"nicht_da", "fehlt"},    {"quatsch", "unbekannt"},
      {"", "unbekannt"}};
  for (const auto& [grund, art] : arten) EXPECT_EQ(fenster::Hauptbruecke::_pk_art(grund), art) << grund;

  EXPECT_EQ(fenster::zweitmodell_prozent(5, 0), -1);
  EXPECT_EQ(fenster::zweitmodell_prozent(1, 3), 33);
  EXPECT_EQ(fenster::zweitmodell_prozent(5, 3), 100);
  EXPECT_EQ(fenster::zweitmodell_prozent(-4, 3), 0);
}

TEST_F(BrueckeZweitmodell, TheRecordHasItsFieldsFromSettingsCatalogueAndDisk) {
  cfg_.set("language", "en-US");
  cfg_.set("backend", "parakeet");
  cfg_.set("parakeet_backend_vorher", "faster-whisper");
  QVariantMap m = info();
  EXPECT_EQ(m.size(), 24);
  EXPECT_EQ(m.value("sprache").toString(), "en-US");
  EXPECT_TRUE(m.value("sprache_moeglich").toBool());
  EXPECT_FALSE(m.value("sprache_auto").toBool());
  EXPECT_EQ(m.value("sprache_name").toString().toStdString(), b_->spracheName("en").toStdString());
  EXPECT_FALSE(m.value("sprache_name").toString().isEmpty());
  const QStringList sprachen = m.value("sprachen").toStringList();
  ASSERT_EQ(sprachen.size(), 25);
  EXPECT_EQ(sprachen.front(), "bg");
  EXPECT_EQ(sprachen.back(), "uk");
  EXPECT_TRUE(std::is_sorted(sprachen.begin(), sprachen.end()));
  EXPECT_EQ(m.value("voll_mb").toInt(), 670);
  EXPECT_EQ(m.value("offen_mb").toInt(), 300);
  EXPECT_EQ(m.value("teil_mb").toInt(), 370);
  EXPECT_EQ(m.value("platz_mb").toInt(), 701);
  EXPECT_EQ(m.value("fehlt").toStringList(), QStringList{"modell"});
  EXPECT_TRUE(m.value("gewaehlt").toBool());
  EXPECT_EQ(m.value("backend_vorher").toString(), "faster-whisper");
  EXPECT_TRUE(m.value("gueltig").toBool());
  EXPECT_TRUE(m.value("platte_gelesen").toBool());
  EXPECT_EQ(m.value("rueckfall").toString(), "");
  EXPECT_FALSE(m.value("laeuft").toBool());

  // Ready: nothing counts as a partial download.
  bereit = true;
  EXPECT_EQ(info().value("teil_mb").toInt(), 0);

  cfg_.set("language", "auto");
  m = info();
  EXPECT_TRUE(m.value("sprache_auto").toBool());
  EXPECT_FALSE(m.value("sprache_moeglich").toBool());
  EXPECT_EQ(m.value("sprache_name").toString(), "");
}

TEST_F(BrueckeZweitmodell, TheStoredFallbackShowsItsKindAndWhetherTheNextStartRetries) {
  struct Fall {
    std::string grund;
    Json anlaeufe;
    std::string art;
    bool wieder;
  };
  const std::vector<Fall> faelle{{"netz", 3, "netz", true},
                                 {"netz", 5, "netz", false},
                                 {"netz", "viele", "netz", true},
                                 {"unvollstaendig", 0, "abgeschnitten", true},
                                 {"platte_voll", 0, "platte", false},
                                 {"quatsch", 0, "unbekannt", false}};
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.grund + " " + f.anlaeufe.dump());
    cfg_.set("parakeet_fallback_grund", f.grund);
    cfg_.set("parakeet_anlaeufe", f.anlaeufe);
    const QVariantMap m = info();
    EXPECT_EQ(m.value("rueckfall").toString().toStdString(), f.art);
    EXPECT_EQ(m.value("rueckfall_wieder").toBool(), f.wieder);
  }
}

TEST_F(BrueckeZweitmodell, AnUnreadableProvisioningLeavesTheDiskPartEmpty) {
  verdrahtung::nachbarn::zuruecksetzen();  // every provisioning operation raises
  const QVariantMap m = info();
  EXPECT_FALSE(m.value("bereit").toBool());
  EXPECT_TRUE(m.value("fehlt").toList().isEmpty());
  EXPECT_EQ(m.value("offen_mb").toInt(), 0);
  EXPECT_EQ(m.value("teil_mb").toInt(), 0);
  EXPECT_EQ(m.value("platz_mb").toInt(), 0);
  EXPECT_FALSE(m.value("platte_gelesen").toBool());
  EXPECT_TRUE(m.value("gueltig").toBool());
  EXPECT_EQ(b_->_get_aktives_modell(), "pelko");
}

TEST_F(BrueckeZweitmodell, TheUsersDownloadConsentsReportsWholePercentsOnceAndEndsReady) {
  cfg_.set("parakeet_mitladen_verweigert", true);
  cfg_.set("parakeet_fallback_grund", "netz");
  cfg_.set("parakeet_anlaeufe", 4);
  cfg_.set("backend", "parakeet");
  tor = std::make_unique<Tor>();
  holen = [this](const dl::Progress& p) {
    p.report(1, 3);
    p.report(1, 3);
    p.report(2, 6);
    tor->warten();
    p.report(7, 3);
  };
  QSignalSpy geaendert(b_.get(), &fenster::Hauptbruecke::parakeetChanged);
  QSignalSpy stats(b_.get(), &fenster::Hauptbruecke::statsChanged);
  b_->parakeetLaden();
  EXPECT_EQ(cfg("parakeet_mitladen_verweigert"), "False");
  EXPECT_EQ(cfg("parakeet_bestaetigt"), "True");
  EXPECT_EQ(cfg("parakeet_fallback_grund"), "");
  EXPECT_EQ(cfg("parakeet_anlaeufe"), "0");
  EXPECT_TRUE(info().value("laeuft").toBool());
  EXPECT_FALSE(info().value("mitgeladen").toBool());
  EXPECT_EQ(b_->_get_aktives_modell(), "pelko") << "nothing on disk yet";

  // A second press while it runs changes nothing, not even the settings.
  ASSERT_TRUE(testing::warte_bis([&] { return tor->erreicht.load(); }));
  cfg_.set("parakeet_anlaeufe", 2);
  b_->parakeetLaden();
  b_->brimoMitladen();
  EXPECT_EQ(cfg("parakeet_anlaeufe"), "2");
  QCoreApplication::processEvents();
  EXPECT_EQ(info().value("prozent").toInt(), 33);
  tor->auf.set_value();
  ende();
  tor.reset();

  EXPECT_EQ(downloads.load(), 1);
  const QVariantMap m = info();
  EXPECT_FALSE(m.value("laeuft").toBool());
  EXPECT_EQ(m.value("prozent").toInt(), 100);
  EXPECT_EQ(m.value("fehler").toString(), "");
  EXPECT_FALSE(m.value("angehalten").toBool());
  // Start, 33 %, 100 % from the report, the end; the same 33 % never twice.
  EXPECT_EQ(geaendert.count(), 4);
  EXPECT_EQ(stats.count(), 1);
  EXPECT_EQ(b_->_get_aktives_modell(), "brimo");
  EXPECT_EQ(reste.load(), 0);
}

TEST_F(BrueckeZweitmodell, AFailureShowsTheKindOfItsReason) {
  struct Fall {
    std::string grund;
    bool online;
    std::string fehler;
  };
  const std::vector<Fall> faelle{{"platte_voll", true, "platte"},
                                 {"netz", true, "netz"},
                                 {"netz", false, "offline"},
                                 {"seltsam", true, "unbekannt"}};
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.grund);
    online = f.online;
    holen = [&](const dl::Progress&) { throw dl::DownloadError("nach /home/x/geheim: kaputt", f.grund); };
    b_->parakeetLaden();
    ende();
    const QVariantMap m = info();
    EXPECT_EQ(m.value("fehler").toString().toStdString(), f.fehler);
    EXPECT_FALSE(m.value("laeuft").toBool());
    EXPECT_FALSE(m.value("angehalten").toBool());
  }
  EXPECT_EQ(reste.load(), 0) << "a failure is no cancel";
  // The log names reason and kind, never the error's text.
  std::ifstream in(appdata() / "Quorvel" / "quorvel.log");
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_NE(s.str().find("[----] parakeet: laden fehlgeschlagen (platte_voll): "), std::string::npos) << s.str();
  EXPECT_NE(s.str().find("(offline)"), std::string::npos);
  EXPECT_EQ(s.str().find("geheim"), std::string::npos);
}

// Both ways a cancel ends a run: seen by the progress callback while the
// transfer runs, and seen after the provisioning already returned. A
// failure while the cancel stands counts as the cancel, and a clean-up that
// fails still ends it as cancelled.
TEST_F(BrueckeZweitmodell, ACancelEndsTheRunAsCancelledWhereverItIsSeen) {
  struct Fall {
    const char* was;
    std::function<void(const dl::Progress&, Tor&)> holen;
    bool reste_fehler;
  };
  const std::vector<Fall> faelle{
      {"during the transfer",
       [](const dl::Progress& p, Tor& t) {
         t.warten();
         p.report(1, 2);
         ADD_FAILURE() << "the report after the cancel went on";
       },
       false},
      {"after the provisioning returned", [](const dl::Progress&, Tor& t) { t.warten(); }, false},
      {"a failure while cancelled",
       [](const dl::Progress&, Tor& t) {
         t.warten();
         throw dl::DownloadError("weg", dl::GRUND_NETZ);
       },
       true},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    reste = 0;
    reste_fehler = f.reste_fehler;
    tor = std::make_unique<Tor>();
    holen = [this, &f](const dl::Progress& p) { f.holen(p, *tor); };
    b_->parakeetLaden();
    ASSERT_TRUE(testing::warte_bis([&] { return tor->erreicht.load(); }));
    b_->_pk_abbrechen();
    tor->auf.set_value();
    ende();
    tor.reset();
    const QVariantMap m = info();
    EXPECT_TRUE(m.value("angehalten").toBool());
    EXPECT_EQ(m.value("fehler").toString(), "");
    EXPECT_FALSE(m.value("laeuft").toBool());
    EXPECT_EQ(reste.load(), 1);
    EXPECT_FALSE(b_->zweitmodell().abbruch->load()) << "the request ends with the run";
  }
  // Finished packages stay: ready and cancelled at once.
  EXPECT_TRUE(info().value("bereit").toBool());

  // The next run starts afresh.
  holen = {};
  b_->parakeetLaden();
  ende();
  EXPECT_FALSE(info().value("angehalten").toBool());
  EXPECT_EQ(info().value("prozent").toInt(), 100);
}

TEST_F(BrueckeZweitmodell, TheLoadAlongsideRunsOnlyWhenEverythingAllowsIt) {
  struct Fall {
    const char* was;
    std::function<void(fenster::Hauptbruecke&, config::Config&)> lage;
  };
  const std::vector<Fall> nein{
      {"set-up shown", [](fenster::Hauptbruecke& b, config::Config&) { b.set_onboarding_visible(true); }},
      {"not set up here", [](fenster::Hauptbruecke&, config::Config& c) { c.set("onboarded", false); }},
      {"declined", [](fenster::Hauptbruecke&, config::Config& c) { c.set("parakeet_mitladen_verweigert", true); }},
      {"automatic language", [](fenster::Hauptbruecke&, config::Config& c) { c.set("language", "auto"); }},
      {"language it cannot", [](fenster::Hauptbruecke&, config::Config& c) { c.set("language", "ja"); }},
  };
  for (const Fall& f : nein) {
    SCOPED_TRACE(f.was);
    config::Config frisch;
    f.lage(*b_, frisch);
    b_->set_config(&frisch);
    b_->brimoMitladen();
    EXPECT_FALSE(b_->zweitmodell().laeuft);
    EXPECT_EQ(json_wert::als_text(frisch.get("parakeet_bestaetigt", false)), "False");
    b_->set_onboarding_visible(false);
  }
  b_->set_config(&cfg_);
  {
    testing::ScopedEnv ohne("QUORVEL_TEST_MITLADEN", std::nullopt);
    b_->brimoMitladen();
    EXPECT_FALSE(b_->zweitmodell().laeuft) << "a test run that does not ask fetches nothing alongside";
  }
  bereit = true;
  b_->brimoMitladen();
  bereit = false;
  bereit_fehler = true;
  b_->brimoMitladen();
  bereit_fehler = false;
  EXPECT_EQ(downloads.load(), 0);
  EXPECT_FALSE(b_->zweitmodell().laeuft);

  cfg_.set("parakeet_fallback_grund", "netz");
  cfg_.set("parakeet_anlaeufe", 2);
  cfg_.set("parakeet_bestaetigt", false);
  tor = std::make_unique<Tor>();
  holen = [this](const dl::Progress&) { tor->warten(); };
  b_->brimoMitladen();
  EXPECT_TRUE(b_->zweitmodell().laeuft);
  EXPECT_TRUE(info().value("mitgeladen").toBool());
  EXPECT_EQ(cfg("parakeet_bestaetigt"), "True");
  EXPECT_EQ(cfg("parakeet_fallback_grund"), "netz") << "the start's reason stays";
  EXPECT_EQ(cfg("parakeet_anlaeufe"), "2");
  EXPECT_EQ(cfg("backend"), "whispercpp");
  // The set-up appearing stops the load alongside.
  ASSERT_TRUE(testing::warte_bis([&] { return tor->erreicht.load(); }));
  b_->show_onboarding();
  tor->auf.set_value();
  ende();
  tor.reset();
  EXPECT_TRUE(info().value("angehalten").toBool());
  EXPECT_TRUE(info().value("mitgeladen").toBool()) << "the last run's kind stays";
  EXPECT_EQ(b_->brimo_mitladen(), 9);
}

TEST_F(BrueckeZweitmodell, TheActiveOfferingNeedsTheChoiceAndThePackages) {
  EXPECT_EQ(b_->_get_aktives_modell(), "pelko");
  cfg_.set("backend", "parakeet");
  EXPECT_EQ(b_->_get_aktives_modell(), "pelko");
  bereit = true;
  EXPECT_EQ(b_->_get_aktives_modell(), "brimo");
  bereit_fehler = true;
  EXPECT_EQ(b_->_get_aktives_modell(), "pelko");
  b_->set_config(nullptr);
  EXPECT_EQ(b_->_get_aktives_modell(), "pelko");
}

// The quit stops a running download without calling it a cancel: the
// buffer stays for the next run to resume.
TEST_F(BrueckeZweitmodell, ABridgeGoingAwayStopsTheRunAndKeepsTheBuffer) {
  std::atomic<bool> vorbei{false};
  holen = [&vorbei](const dl::Progress& p) {
    try {
      for (;;) p.report(1, 100);
    } catch (...) {
      vorbei = true;
      throw;
    }
  };
  b_->parakeetLaden();
  ASSERT_TRUE(testing::warte_bis([&] { return downloads.load() == 1; }));
  b_.reset();
  ASSERT_TRUE(testing::warte_bis([&] { return vorbei.load(); }));
  EXPECT_EQ(reste.load(), 0);
}

// The settings panel over the real bridge: its state line, the failure's
// sentence with the space to free, and its button starting the download.
TEST_F(BrueckeZweitmodell, ThePanelShowsTheStateAndItsButtonDownloads) {
  auto& ui = verdrahtung::nachbarn::alle().oberflaeche;
  static const std::map<std::string, std::string> saetze = {
      {"set.pk.err.platte", "Gib {mb} MB frei."},
      {"set.pk.teil", "Teilweise geladen: {teil} von {voll} MB."},
      {"set.pk.bereit", "Brimo ist auf diesem PC bereit."},
  };
  ui.hat = [](const std::string& key) { return saetze.count(key) > 0; };
  ui.t = [](const std::string& key, const verdrahtung::nachbarn::Texte&) {
    auto it = saetze.find(key);
    return it == saetze.end() ? key : it->second;
  };
  QQmlEngine engine;
  QList<QQmlError> warnungen;
  std::unique_ptr<QObject> panel = panel_laden(engine, warnungen);
  ASSERT_NE(panel, nullptr);
  QObject* stand = panel->findChild<QObject*>("zweitmodellStand");
  QObject* fehler = panel->findChild<QObject*>("zweitmodellFehler");
  QObject* knopf = panel->findChild<QObject*>("zweitmodellLaden");
  ASSERT_TRUE(stand && fehler && knopf);
  EXPECT_EQ(stand->property("text").toString().toStdString(), "Teilweise geladen: 370 von 670 MB.");

  holen = [](const dl::Progress&) { throw dl::DownloadError("voll", dl::GRUND_PLATTE_VOLL); };
  QMetaObject::invokeMethod(knopf, "clicked");
  ende();
  EXPECT_EQ(fehler->property("text").toString().toStdString(), "Gib 701 MB frei.");

  holen = {};
  QMetaObject::invokeMethod(knopf, "clicked");
  ende();
  EXPECT_EQ(stand->property("text").toString().toStdString(), "Brimo ist auf diesem PC bereit.");
  EXPECT_EQ(fehler->property("text").toString(), "");
  EXPECT_FALSE(knopf->property("visible").toBool());
  EXPECT_EQ(downloads.load(), 2);
  for (const QQmlError& w : warnungen) ADD_FAILURE() << w.toString().toStdString();
}

// A download the user asked for puts the second recogniser in use through
// the settings once it has finished; a failed one and one loaded alongside
// the first recogniser leave the choice as it was.
TEST_F(BrueckeZweitmodell, ThePanelPutsTheUsersFinishedDownloadInUse) {
  QQmlEngine engine;
  QList<QQmlError> warnungen;
  std::unique_ptr<QObject> panel = panel_laden(engine, warnungen);
  ASSERT_NE(panel, nullptr);
  QObject* knopf = panel->findChild<QObject*>("zweitmodellLaden");
  ASSERT_NE(knopf, nullptr);
  struct Fall {
    const char* was;
    bool vom_nutzer;
    bool scheitert;
    const char* backend;
  };
  for (const Fall& f : {Fall{"the user's, finished", true, false, "parakeet"},
                        Fall{"the user's, failed", true, true, "whispercpp"},
                        Fall{"alongside, finished", false, false, "whispercpp"}}) {
    SCOPED_TRACE(f.was);
    cfg_.set("backend", "whispercpp");
    bereit = false;
    holen = f.scheitert ? std::function<void(const dl::Progress&)>(
                              [](const dl::Progress&) { throw dl::DownloadError("voll", dl::GRUND_PLATTE_VOLL); })
                        : std::function<void(const dl::Progress&)>();
    if (f.vom_nutzer)
      QMetaObject::invokeMethod(knopf, "clicked");
    else
      b_->brimoMitladen();
    ASSERT_TRUE(b_->zweitmodell().laeuft);
    ende();
    EXPECT_FALSE(b_->zweitmodell().laeuft);
    EXPECT_EQ(cfg("backend"), f.backend);
  }
  EXPECT_EQ(downloads.load(), 3);
  for (const QQmlError& w : warnungen) ADD_FAILURE() << w.toString().toStdString();
}

}  // namespace
}  // namespace quorvel::start
