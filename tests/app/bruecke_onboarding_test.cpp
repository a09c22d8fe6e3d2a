#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../account/konto_fixture.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/nachbarn.h"
#include "app_test_support.h"
#include "core/config.h"
#include "core/local_time.h"
#include "models/downloader/fehler.h"
#include "models/models_catalog.h"
#include "models/downloader/netz.h"
#include "platform/clock.h"
#include "ui/widgets/i18n.h"
#include "warten.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

class BrueckeOnboarding : public testing::KontoTest {
 protected:
  void SetUp() override {
    KontoTest::SetUp();
    testing::widget_app();
    config::config_path_neu_bestimmen();
    verdrahtung::nachbarn::zuruecksetzen();
    // Picking a language in the set-up switches the whole process's
    // interface; the tests after these ones expect the language they met.
    sprache_vorher_ = ui::i18n::current();
    cfg_ = std::make_unique<config::Config>();
    b_ = std::make_unique<fenster::Hauptbruecke>();
    b_->set_config(cfg_.get());
    b_->set_onboarded_melden([this] {
      if (melden_wirft_) throw std::runtime_error("offline");
      return melden_ok_;
    });
  }
  void TearDown() override {
    b_.reset();
    cfg_.reset();
    ui::i18n::set_language(sprache_vorher_);
    verdrahtung::nachbarn::zuruecksetzen();
    KontoTest::TearDown();
  }
  // Finishes and waits for the server mark's worker.
  void fertig(const QVariantMap& satz) {
    b_->onboardingFinish(satz);
    ASSERT_TRUE(b_->arbeit_beenden(std::chrono::seconds(10)));
  }
  static Json gespeichert(const char* key) { return config::Config::load()->get(key); }

  bool melden_ok_ = true;
  bool melden_wirft_ = false;
  std::string sprache_vorher_;
  std::unique_ptr<config::Config> cfg_;
  std::unique_ptr<fenster::Hauptbruecke> b_;
};

TEST_F(BrueckeOnboarding, AnEmptyRecordKeepsTheLanguageAndHandsOverInOrder) {
  cfg_->set("language", "en");
  cfg_->set("ptt_key", "f9");
  cfg_->set("input_device", 4);
  cfg_->set("onboarded", false);
  b_->show_onboarding();
  ASSERT_TRUE(b_->_get_onb_visible());
  std::vector<std::string> folge;
  QVariantMap werte;
  QObject::connect(b_.get(), &fenster::Hauptbruecke::settingsSaved, [&](const QVariantMap& w) {
    folge.push_back("settingsSaved");
    werte = w;
  });
  QObject::connect(b_.get(), &fenster::Hauptbruecke::onboardingChanged, [&] { folge.push_back("onboardingChanged"); });
  QObject::connect(b_.get(), &fenster::Hauptbruecke::welcomeFinished, [&] { folge.push_back("welcomeFinished"); });
  fertig({});
  EXPECT_EQ(folge, (std::vector<std::string>{"settingsSaved", "onboardingChanged", "welcomeFinished"}));
  EXPECT_FALSE(b_->_get_onb_visible());
  EXPECT_EQ(werte.value("language").toString(), "en");
  // Stored and saved: the file holds it.
  EXPECT_EQ(gespeichert("language"), "en");
  EXPECT_EQ(gespeichert("ui_language"), "en");
  EXPECT_EQ(gespeichert("ptt_key"), "f9");
  EXPECT_TRUE(gespeichert("input_device").is_null());
  EXPECT_EQ(gespeichert("onboarded"), true);
  EXPECT_TRUE(b_->_is_onboarded_here());
  EXPECT_TRUE(b_->server_onboarded());
  EXPECT_TRUE(gespeichert("onboarded_server_offen").is_null()) << "a delivered mark leaves nothing";

  // Nothing configured: German.
  cfg_->set("language", "");
  fertig({{"language", "  "}, {"pttKey", " ctrl+space "}});
  EXPECT_EQ(gespeichert("language"), "de");
  EXPECT_EQ(gespeichert("ptt_key"), "ctrl+space");
}

TEST_F(BrueckeOnboarding, AnUndeliveredServerMarkIsKeptForLater) {
  for (const bool wirft : {false, true}) {
    SCOPED_TRACE(wirft ? "raises" : "not 200");
    cfg_->set("onboarded_server_offen", false);
    cfg_->save();
    melden_ok_ = false;
    melden_wirft_ = wirft;
    b_ = std::make_unique<fenster::Hauptbruecke>();
    b_->set_config(cfg_.get());
    b_->set_onboarded_melden([this] {
      if (melden_wirft_) throw std::runtime_error("offline");
      return melden_ok_;
    });
    fertig({{"language", "fr"}});
    EXPECT_EQ(gespeichert("onboarded_server_offen"), true);
    EXPECT_EQ(gespeichert("language"), "fr");
  }
}

TEST_F(BrueckeOnboarding, TheMicrophoneIsAnIndexOrTheDefault) {
  struct Fall {
    QVariant mic;
    Json erwartet;
  };
  for (const Fall& f : {Fall{"undefined", nullptr}, {"None", nullptr}, {"abc", nullptr}, {"", nullptr},
                        {" null ", nullptr}, {"2.5", nullptr}, {-1, nullptr}, {"2", 2}, {2.0, 2}, {" 3 ", 3},
                        {QVariant(), nullptr}}) {
    SCOPED_TRACE(f.mic.toString().toStdString());
    cfg_->set("input_device", 9);
    fertig({{"mic", f.mic}});
    EXPECT_EQ(gespeichert("input_device"), f.erwartet);
  }
}

TEST_F(BrueckeOnboarding, AGuestGetsNoNameOnTheRanking) {
  QSignalSpy name(b_.get(), &fenster::Hauptbruecke::handleSaved);
  auto gast = angemeldet("g1");
  gast.email = std::string("g1") + account::GAST_MAIL_ENDUNG;
  account::save_state(gast);
  fertig({{"handle", "x"}});
  EXPECT_EQ(name.count(), 0);
  // Signed in, the name goes to the check (this one is refused at once).
  account::save_state(angemeldet("anna"));
  fertig({{"handle", "x"}});
  EXPECT_EQ(name.count(), 1);
}

TEST_F(BrueckeOnboarding, EqualReportsAreSilentAndAShowStartsTheTrialAfresh) {
  QSignalSpy geaendert(b_.get(), &fenster::Hauptbruecke::onboardingChanged);
  QSignalSpy welcome(b_.get(), &fenster::Hauptbruecke::welcomeOffenChanged);
  b_->set_engine_ready(false);
  b_->setze_welcome_offen(false);
  EXPECT_EQ(geaendert.count(), 0);
  EXPECT_EQ(welcome.count(), 0);
  b_->set_engine_ready(true);
  b_->setze_welcome_offen(true);
  EXPECT_EQ(geaendert.count(), 1);
  EXPECT_TRUE(b_->_get_onb_engine_ready());
  EXPECT_TRUE(b_->_get_welcome_offen());

  b_->show_onboarding();
  b_->set_onboarding_test_text(" erster Satz ");
  ASSERT_EQ(b_->onboarding_test_text(), "erster Satz");
  b_->_set_onb_download(0.4, "Modell", false);
  b_->show_onboarding();
  EXPECT_EQ(b_->onboarding_test_text(), "");
  EXPECT_DOUBLE_EQ(b_->_get_onb_progress(), 0.4) << "the download line stays";
  EXPECT_EQ(b_->_get_onb_label(), "Modell");
}

// -- The language step's download, against a scripted model store.

// One call of the store's download: it waits until the test lets it go,
// then reports once and remembers whether the report cancelled it.
struct Tor {
  std::string sprache;
  bool cpu = false;
  std::promise<void> los;
  std::atomic<int> ergebnis{0};  // 1 went on, 2 cancelled
};

class OnboardingDownload : public BrueckeOnboarding {
 protected:
  void SetUp() override {
    BrueckeOnboarding::SetUp();
    // German and English are two models here, as each language has its own.
    testing::katalog_laden();
    uhr_ = std::make_shared<platform::VirtualClock>();
    b_->set_zeitgeber(std::shared_ptr<verdrahtung::Zeitgeber>(verdrahtung::uhr_zeitgeber(uhr_)));
    local_time::set_clock([this] {
      return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::duration<double>(jetzt_.load())));
    });
    b_->set_onb_modelle({
        .da = [this](bool, const std::string& sprache, const std::string&) { return vorhanden_.count(sprache) > 0; },
        .holen =
            [this](bool cpu, const std::string& sprache, const std::string&, const downloader::Progress& f) {
              auto tor = std::make_shared<Tor>();
              tor->sprache = sprache;
              tor->cpu = cpu;
              auto los = tor->los.get_future();
              {
                const std::lock_guard l(m_);
                tore_.push_back(tor);
              }
              if (fehler_) std::rethrow_exception(fehler_);
              if (sofort_) {
                for (const auto& [fertig, gesamt] : *sofort_) f.report(fertig, gesamt);
                return;
              }
              los.wait();
              try {
                f.report(50, 100);
              } catch (...) {
                tor->ergebnis = 2;
                throw;
              }
              tor->ergebnis = 1;
            },
        .teile_loeschen = [this](const Json&, const std::string& sprache,
                                 const std::string&) { geloescht_.push_back(sprache); },
        .meldung = [](std::exception_ptr, const char* ort) { return std::string("Satz ") + ort; },
    });
  }
  void TearDown() override {
    {
      const std::lock_guard l(m_);
      for (auto& t : tore_)
        if (t->ergebnis == 0) t->los.set_value();
    }
    b_.reset();
    local_time::set_clock({});
    models_catalog::laden();
    BrueckeOnboarding::TearDown();
  }
  std::size_t tore() {
    const std::lock_guard l(m_);
    return tore_.size();
  }
  // Waits until every worker has ended and its reports are applied.
  bool still() {
    const bool ende = testing::warte_bis([&] {
      QCoreApplication::processEvents();
      return b_->arbeit_laufend() == 0;
    });
    QCoreApplication::processEvents();
    return ende;
  }

  std::shared_ptr<platform::VirtualClock> uhr_;
  std::atomic<double> jetzt_{1.8e9};
  std::set<std::string> vorhanden_;
  std::exception_ptr fehler_;
  std::optional<std::vector<std::pair<std::int64_t, std::int64_t>>> sofort_;
  std::mutex m_;
  std::vector<std::shared_ptr<Tor>> tore_;
  std::vector<std::string> geloescht_;
};

// Nothing to fetch: a model already here, an expert model, a CPU engine
// with another model than the large one. The line is full at once.
TEST_F(OnboardingDownload, WithNothingToFetchTheLineIsFullAtOnce) {
  struct Fall {
    const char* name;
    Json cfg;
    const char* sprache;
    bool vorhanden;
  };
  for (const Fall& f : {Fall{"present", Json::object(), " ", true},
                        Fall{"expert file", {{"whispercpp_model", "/eigene/modell.bin"}}, "de", false},
                        Fall{"cpu, other model", {{"backend", "faster-whisper"}, {"asr_profile", "legacy"}}, "de", false}}) {
    SCOPED_TRACE(f.name);
    for (const auto& [k, v] : f.cfg.items()) cfg_->set(k, v);
    vorhanden_.clear();
    if (f.vorhanden) vorhanden_.insert("de");
    b_->onboardingSelectLanguage(f.sprache);
    ASSERT_TRUE(still());
    EXPECT_EQ(cfg_->get("language"), "de") << "a blank choice is German";
    EXPECT_EQ(cfg_->get("ui_language"), "de");
    EXPECT_DOUBLE_EQ(b_->_get_onb_progress(), 1.0);
    EXPECT_FALSE(b_->_get_onb_error());
    EXPECT_FALSE(b_->_get_onb_label().isEmpty());
    EXPECT_EQ(tore(), 0u) << "nothing was fetched";
    for (const auto& [k, v] : f.cfg.items()) cfg_->set(k, nullptr);
  }
}

// The language picked in the set-up is the interface's at once, not after
// the next start; the finish keeps it so.
TEST_F(OnboardingDownload, TheLanguagePickedIsTheInterfacesAtOnce) {
  vorhanden_ = {"de", "en"};
  ui::i18n::set_language("de");
  QCoreApplication::processEvents();
  ASSERT_EQ(ui::i18n::current(), "de");
  QSignalSpy gewechselt(b_.get(), &fenster::Hauptbruecke::languageChanged);
  b_->onboardingSelectLanguage("en");
  ASSERT_TRUE(still());
  EXPECT_EQ(cfg_->get("ui_language"), "en");
  EXPECT_EQ(ui::i18n::current(), "en");
  EXPECT_EQ(b_->_get_ui_language(), "en");
  EXPECT_GE(gewechselt.count(), 1) << "the pages hear of it";
  EXPECT_EQ(b_->satz("onb.weiter").toStdString(), ui::i18n::t("onb.weiter"));
  b_->show_onboarding();
  b_->onboardingFinish(QVariantMap{{"language", "de"}});
  ASSERT_TRUE(still());
  EXPECT_EQ(ui::i18n::current(), "de") << "the finish's language as well";
}

// German, English, German again: the English run stops at its next
// progress; the first German run fetches the same file and goes on
// silently; only the last run shows.
TEST_F(OnboardingDownload, OnlyTheLastRunShowsAndAnotherModelStops) {
  QSignalSpy berichte(b_.get(), &fenster::Hauptbruecke::_onbProgress);
  b_->onboardingSelectLanguage("de");
  ASSERT_TRUE(testing::warte_bis([&] { return tore() == 1; }));
  b_->onboardingSelectLanguage("en");
  ASSERT_TRUE(testing::warte_bis([&] { return tore() == 2; }));
  b_->onboardingSelectLanguage("de");
  ASSERT_TRUE(testing::warte_bis([&] { return tore() == 3; }));
  EXPECT_EQ(b_->onb_dl_seq(), 3);
  ASSERT_TRUE(b_->onb_download_key().has_value());
  EXPECT_EQ(b_->onb_download_key()->art, "ggml");
  {
    const std::lock_guard l(m_);
    for (auto& t : tore_) t->los.set_value();
  }
  ASSERT_TRUE(still());
  EXPECT_EQ(tore_[0]->ergebnis, 1) << "same key: goes on";
  EXPECT_EQ(tore_[1]->ergebnis, 2) << "another model: stopped";
  EXPECT_EQ(tore_[2]->ergebnis, 1);
  bool halb = false;
  for (const auto& bericht : berichte) {
    if (bericht.at(1).toDouble() == 0.5) {
      EXPECT_EQ(bericht.at(0).toLongLong(), 3) << "only the current run reports progress";
      halb = true;
    }
  }
  EXPECT_TRUE(halb);
  EXPECT_DOUBLE_EQ(b_->_get_onb_progress(), 1.0);
  EXPECT_FALSE(b_->_get_onb_error());

  // The same language while its model loads leaves the line as it is.
  b_->_apply_onb_progress(0.4, "Deutsch");
  QSignalSpy geaendert(b_.get(), &fenster::Hauptbruecke::onboardingChanged);
  sofort_ = std::vector<std::pair<std::int64_t, std::int64_t>>{};
  b_->onboardingSelectLanguage("de");
  EXPECT_EQ(geaendert.count(), 0);
  EXPECT_DOUBLE_EQ(b_->_get_onb_progress(), 0.4);
  ASSERT_TRUE(still());
}

// Where a language's own model cannot be downloaded, the line names the
// multilingual model that serves it; a language with its own model is named
// alone.
TEST_F(OnboardingDownload, TheLineNamesTheModelThatServesALanguageWithoutItsOwn) {
  verdrahtung::nachbarn::alle().oberflaeche.hat = [](const std::string&) { return true; };
  verdrahtung::nachbarn::alle().oberflaeche.t = [](const std::string& key, const verdrahtung::nachbarn::Texte& werte) {
    std::string text = key;
    for (const auto& [name, wert] : werte) text += " " + name + "=" + wert;
    return text;
  };
  cfg_->set("asr_profile", "full_v3");
  sofort_ = std::vector<std::pair<std::int64_t, std::int64_t>>{{50, 100}};
  struct Fall {
    bool geliefert;
    const char* sprache;
    const char* zeile;
  };
  const Fall faelle[] = {
      {true, "en", "onb.modell.ersatz modell=Whisper large-v3 sprache=English"},
      {true, "de", "Deutsch"},
      {false, "en", "English"},
  };
  for (const Fall& f : faelle) {
    if (f.geliefert) {
      testing::gelieferten_katalog_laden();
    } else {
      testing::katalog_laden();
    }
    b_->onboardingSelectLanguage(f.sprache);
    ASSERT_TRUE(still());
    EXPECT_EQ(b_->_get_onb_label().toStdString(), f.zeile) << f.sprache;
    EXPECT_DOUBLE_EQ(b_->_get_onb_progress(), 1.0) << f.sprache;
  }
}

// At most one report per 0.15 s; a total of 0 reports nothing; the share
// is held to 0..1.
TEST_F(OnboardingDownload, ReportsAreThrottledAndHeldInRange) {
  sofort_ = std::vector<std::pair<std::int64_t, std::int64_t>>{{10, 0}, {10, 100}, {20, 100}, {30, 100}};
  QSignalSpy berichte(b_.get(), &fenster::Hauptbruecke::_onbProgress);
  b_->onboardingSelectLanguage("de");
  ASSERT_TRUE(still());
  std::vector<double> werte;
  for (const auto& b : berichte) werte.push_back(b.at(1).toDouble());
  EXPECT_EQ(werte, (std::vector<double>{0.0, 0.1, 1.0}));
  b_->_apply_onb_progress(1.7, "x");
  EXPECT_DOUBLE_EQ(b_->_get_onb_progress(), 1.0);
  b_->_apply_onb_progress(-0.2, "kaputt", "netz");
  EXPECT_DOUBLE_EQ(b_->_get_onb_progress(), 0.0);
  EXPECT_TRUE(b_->_get_onb_error());
}

// A failure shows its sentence and keeps its cause; the retry throws the
// partial file away only after a damaged file or an unknown cause.
TEST_F(OnboardingDownload, ARetryResumesUnlessTheFileMayBeDamaged) {
  struct Fall {
    std::optional<std::string> grund;
    bool loeschen;
  };
  // No cause known yet: thrown away.
  sofort_ = std::vector<std::pair<std::int64_t, std::int64_t>>{};
  EXPECT_FALSE(b_->onb_download_ursache().has_value());
  b_->onboardingRestartDownload();
  ASSERT_TRUE(still());
  EXPECT_EQ(geloescht_, (std::vector<std::string>{"de"}));
  sofort_.reset();
  for (const Fall& f : {Fall{"netz", false}, Fall{"beschaedigt", true}, Fall{"unvollstaendig", false}}) {
    SCOPED_TRACE(*f.grund);
    geloescht_.clear();
    fehler_ = std::make_exception_ptr(downloader::DownloadError("weg", *f.grund));
    b_->onboardingSelectLanguage("de");
    ASSERT_TRUE(still());
    EXPECT_TRUE(b_->_get_onb_error());
    EXPECT_EQ(b_->_get_onb_label(), "Satz onboarding_model");
    EXPECT_EQ(b_->onb_download_ursache(), f.grund);
    fehler_ = nullptr;
    sofort_ = std::vector<std::pair<std::int64_t, std::int64_t>>{};
    const long long vorher = b_->onb_dl_seq();
    b_->onboardingRestartDownload();
    EXPECT_FALSE(b_->_get_onb_error());
    ASSERT_TRUE(still());
    EXPECT_EQ(geloescht_.size(), f.loeschen ? 1u : 0u);
    EXPECT_EQ(b_->onb_dl_seq(), vorher + 2) << "the retry, then its new choice";
    EXPECT_DOUBLE_EQ(b_->_get_onb_progress(), 1.0);
    sofort_.reset();
  }
  // A retry made ready after a newer click does nothing.
  const long long jetzt = b_->onb_dl_seq();
  b_->_apply_onb_restart(jetzt - 1, "en");
  EXPECT_EQ(b_->onb_dl_seq(), jetzt);
}

// "Try again" is offered only where another try can help: not for a file
// the server does not have or refuses, a blocked download, or a name that
// does not resolve while the line stands (an address that does not exist).
TEST_F(OnboardingDownload, TryAgainIsOfferedOnlyWhereAnotherTryCanHelp) {
  const auto name = [](std::string_view lage) {
    downloader::DownloadError e("weg", downloader::GRUND_NETZ);
    e.adresse = "releases.quorvel.example";
    e.lage = lage;
    return e;
  };
  struct Fall {
    const char* name;
    std::exception_ptr fehler;
    bool nochmal;
  };
  const Fall faelle[] = {
      {"connection broke off", std::make_exception_ptr(downloader::DownloadError("weg", downloader::GRUND_NETZ)), true},
      {"damaged", std::make_exception_ptr(downloader::DownloadError("weg", downloader::GRUND_BESCHAEDIGT)), true},
      {"disk full", std::make_exception_ptr(downloader::DownloadError("weg", downloader::GRUND_PLATTE_VOLL)), true},
      {"no line at all", std::make_exception_ptr(name(downloader::LAGE_KEIN_NETZ)), true},
      {"not on the server", std::make_exception_ptr(downloader::DownloadError("weg", downloader::GRUND_NICHT_DA)), false},
      {"refused", std::make_exception_ptr(downloader::DownloadError("weg", downloader::GRUND_ABGELEHNT)), false},
      {"redirected to plain http", std::make_exception_ptr(downloader::DownloadError("weg", downloader::GRUND_BLOCKIERT)),
       false},
      {"a name that does not resolve", std::make_exception_ptr(name(downloader::LAGE_ZIEL_GESPERRT)), false},
  };
  EXPECT_FALSE(b_->_get_onb_retry()) << "nothing failed yet";
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    fehler_ = f.fehler;
    b_->onboardingSelectLanguage("de");
    ASSERT_TRUE(still());
    ASSERT_TRUE(b_->_get_onb_error());
    EXPECT_EQ(b_->_get_onb_retry(), f.nochmal);
  }
}

// 150 s without a report is a stall, counted from the last report.
TEST_F(OnboardingDownload, AStallComesAfterTheLastReport) {
  b_->_apply_onb_progress(0.3, "Deutsch");
  uhr_->advance(std::chrono::seconds(100));
  b_->_apply_onb_progress(0.4, "Deutsch");
  uhr_->advance(std::chrono::milliseconds(149900));
  EXPECT_FALSE(b_->_get_onb_error());
  uhr_->advance(std::chrono::milliseconds(100));
  EXPECT_TRUE(b_->_get_onb_error());
  EXPECT_FALSE(b_->_get_onb_label().isEmpty());
  EXPECT_EQ(b_->onb_download_ursache(), "stillstand");
  // The retry keeps the partial file then.
  sofort_ = std::vector<std::pair<std::int64_t, std::int64_t>>{};
  b_->onboardingRestartDownload();
  ASSERT_TRUE(still());
  EXPECT_TRUE(geloescht_.empty());
  // A full line never stalls.
  uhr_->advance(std::chrono::seconds(200));
  EXPECT_FALSE(b_->_get_onb_error());
}

}  // namespace
}  // namespace quorvel::start
