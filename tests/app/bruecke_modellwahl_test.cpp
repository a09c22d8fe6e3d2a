// The recogniser choice on the bridge: the dialog's record, a choice that
// switches to the second recogniser and fetches it, the set-up's undo, and
// the answer to the smaller-model offer, over a scripted download.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/nachbarn.h"
#include "bruecke_konto_fixture.h"
#include "core/json_wert.h"
#include "models/downloader/netz.h"
#include "models/models_catalog.h"
#include "warten.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;

class BrueckeModellwahl : public testing_bruecke::BrueckeKontoTest {
 protected:
  void SetUp() override {
    BrueckeKontoTest::SetUp();
    downloader::set_probe([](const std::string&, int, double) { return true; });
    auto& pk = verdrahtung::nachbarn::alle().parakeet;
    pk.ist_bereit = [this] { return bereit.load(); };
    pk.fehlt = [] { return std::vector<std::string>{"modell"}; };
    pk.groesse_bytes = [] { return std::int64_t{670'000'000}; };
    pk.platzbedarf_mb = [] { return 701.0; };
    pk.reste_entfernen = [] {};
    // The transfer runs until it is asked to stop (its progress raises then).
    pk.ensure_parakeet = [this](const downloader::Progress& p) {
      ++downloads;
      for (int i = 0; i < 600000; ++i) {
        p.report(1, 100);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return std::make_pair(std::string("/pk/m"), std::string("/pk/l"));
    };
    b_ = std::make_unique<fenster::Hauptbruecke>();
    b_->set_config(&cfg_);
    QObject::connect(b_.get(), &fenster::Hauptbruecke::settingsSaved, [this](const QVariantMap&) { folge.push_back("saved"); });
    QObject::connect(b_.get(), &fenster::Hauptbruecke::parakeetChanged, [this] { folge.push_back("parakeet"); });
  }
  void TearDown() override {
    if (b_) {
      b_->arbeit_beenden(std::chrono::seconds(10));
      ASSERT_TRUE(testing::ruhig_bis([this] { return b_->arbeit_laufend(); }));
    }
    b_.reset();
    downloader::set_probe({});
    BrueckeKontoTest::TearDown();
  }
  QVariantMap info() { return b_->modellWahlInfo().toMap(); }
  std::string cfg(const char* key) const { return json_wert::als_text(cfg_.get(key, "")); }
  bool wahr(const char* key) const { return json_wert::wahr(cfg_.get(key, false)); }
  void profil(const std::string& p) {
    asr_upgrade::Status st;
    st.active_profile = p;
    b_->set_pelko_upgrade_info(st);
    QCoreApplication::processEvents();
  }

  config::Config cfg_;
  std::atomic<bool> bereit{false};
  std::atomic<int> downloads{0};
  std::vector<std::string> folge;
};

TEST_F(BrueckeModellwahl, TheRecordFollowsTheMeasurementTheLanguageAndTheProfile) {
  const std::string name_de = [] {
    for (const auto& [c, e] : models_catalog::katalog().CATALOG)
      if (c == "de") return e.name;
    return std::string();
  }();
  ASSERT_FALSE(name_de.empty());
  struct Fall {
    const char* name;
    Json patch;
    const char* sprache;
    const char* vorschlag;
    const char* profil;
    bool zeigen;
    const char* empfehlung;
    const char* grund;
    bool moeglich;
    bool automatisch;
    const char* wer_sprache;
    double brimo_wer, pelko_wer;
    int tempo;
  };
  const Json ohne_gpu{{"bench_status", "ok"}, {"gpu_weg", false}, {"perf_klasse", "B"}};
  const std::vector<Fall> faelle{
      {"no run, no proposal", Json::object(), "de", "", "full_v3", false, "pelko", "", true, false, "", 0, 0, 0},
      {"a run without measurement", Json{{"bench_status", "fehler"}}, "de", "", "full_v3", false, "pelko", "", true,
       false, "", 0, 0, 0},
      {"no measurement, but a proposal", Json{{"bench_status", "fehler"}}, "de", "langsam", "full_v3", true, "pelko",
       "", true, false, "", 0, 0, 0},
      {"no graphics path", ohne_gpu, "de", "", "full_v3", true, "brimo", "ohne_gpu", true, false, "", 0, 0, 0},
      {"automatic language", ohne_gpu, "auto", "", "full_v3", true, "pelko", "", false, true, "", 0, 0, 0},
      {"regional code, legacy profile", ohne_gpu, "de-AT", "", "legacy", true, "brimo", "ohne_gpu", true, false, "de",
       4.2, 4.26, 4},
      {"legacy without figures", Json{{"bench_status", "ok"}, {"perf_klasse", "E"}}, "fr", "", "legacy", true,
       "brimo", "langsam", true, false, "", 0, 0, 4},
      {"no profile counts as legacy", Json::object(), "en", "", "", false, "pelko", "", true, false, "en", 4.86, 4.31,
       4},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    b_->set_letzter_patch(f.patch);
    cfg_.set("language", f.sprache);
    cfg_.set("brimo_vorschlag_grund", f.vorschlag);
    profil(f.profil);
    const QVariantMap r = info();
    EXPECT_EQ(r.size(), 19);
    EXPECT_EQ(r.value("zeigen").toBool(), f.zeigen);
    EXPECT_EQ(r.value("empfehlung").toString().toStdString(), f.empfehlung);
    EXPECT_EQ(r.value("brimo_grund").toString().toStdString(), f.grund);
    EXPECT_EQ(r.value("brimo_moeglich").toBool(), f.moeglich);
    EXPECT_EQ(r.value("sprache_auto").toBool(), f.automatisch);
    EXPECT_EQ(r.value("sprache").toString().toStdString(), f.sprache);
    EXPECT_EQ(r.value("vorschlag_betrieb").toBool(), std::string(f.vorschlag) != "");
    EXPECT_EQ(r.value("wer_sprache").toString().toStdString(), f.wer_sprache);
    EXPECT_DOUBLE_EQ(r.value("brimo_wer").toDouble(), f.brimo_wer);
    EXPECT_DOUBLE_EQ(r.value("pelko_wer").toDouble(), f.pelko_wer);
    EXPECT_EQ(r.value("tempo_faktor").toInt(), f.tempo);
    EXPECT_EQ(r.value("pelko_profile").toString().toStdString(), *f.profil ? f.profil : "legacy");
    EXPECT_EQ(r.value("brimo_mb").toInt(), 670);
  }
  cfg_.set("language", "de-AT");
  EXPECT_EQ(info().value("sprache_name").toString().toStdString(), name_de);
  EXPECT_EQ(info().value("aktuell").toString(), "pelko");
  cfg_.set("backend", "parakeet");
  EXPECT_EQ(info().value("aktuell").toString(), "brimo");
  EXPECT_FALSE(info().value("brimo_bereit").toBool());
  bereit = true;
  EXPECT_TRUE(info().value("brimo_bereit").toBool());
}

TEST_F(BrueckeModellwahl, AChoiceSwitchesOnlyToARecogniserThatKnowsTheLanguage) {
  cfg_.set("language", "de");
  cfg_.set("backend", "faster-whisper");
  cfg_.set("brimo_vorschlag_grund", "langsam");
  // Any answer settles the proposal; choosing the first recogniser changes
  // nothing else and announces nothing.
  b_->modellWahlWaehlen(QStringLiteral("pelko"));
  EXPECT_EQ(cfg("brimo_vorschlag_grund"), "");
  EXPECT_EQ(cfg("backend"), "faster-whisper");
  b_->modellWahlWaehlen(QStringLiteral("irgendwas"));
  EXPECT_TRUE(folge.empty());

  cfg_.set("language", "auto");
  b_->modellWahlWaehlen(QStringLiteral("brimo"));
  EXPECT_EQ(cfg("backend"), "faster-whisper");
  EXPECT_TRUE(folge.empty());

  // Blanks and capitals: the choice switches and the download starts.
  cfg_.set("language", "de-AT");
  b_->modellWahlWaehlen(QStringLiteral("  Brimo "));
  EXPECT_EQ(cfg("backend"), "parakeet");
  EXPECT_TRUE(wahr("parakeet_bestaetigt"));
  EXPECT_TRUE(info().value("brimo_laeuft").toBool());
  ASSERT_FALSE(folge.empty());
  EXPECT_EQ(folge.back(), "parakeet");
  EXPECT_EQ(folge[folge.size() - 2], "saved");
  EXPECT_EQ(info().value("aktuell").toString(), "brimo");

  // Choosing the first recogniser again never switches back.
  b_->modellWahlWaehlen(QStringLiteral("pelko"));
  EXPECT_EQ(cfg("backend"), "parakeet");
}

TEST_F(BrueckeModellwahl, AModelAlreadyThereIsSwitchedToWithoutADownload) {
  bereit = true;
  cfg_.set("language", "en");
  b_->modellWahlWaehlen(QStringLiteral("brimo"));
  EXPECT_EQ(cfg("backend"), "parakeet");
  EXPECT_FALSE(info().value("brimo_laeuft").toBool());
  EXPECT_EQ(folge, (std::vector<std::string>{"saved", "parakeet"}));
  b_->arbeit_beenden(std::chrono::seconds(5));
  EXPECT_EQ(downloads.load(), 0);
}

TEST_F(BrueckeModellwahl, TheSetUpTakesItsChoiceBackToTheStateBeforeTheFirstOne) {
  cfg_.set("language", "de");
  cfg_.set("backend", "faster-whisper");
  cfg_.set("parakeet_bestaetigt", false);
  // Hidden set-up: nothing happens.
  b_->onboardingConfirmModelChoice(QStringLiteral("brimo"));
  EXPECT_EQ(cfg("backend"), "faster-whisper");
  EXPECT_FALSE(b_->onboardingHatModellVorher());

  b_->show_onboarding();
  // Nothing to take back yet: no change and no signal.
  b_->onboardingCancelModelChoice();
  EXPECT_TRUE(folge.empty());
  b_->onboardingConfirmModelChoice(QStringLiteral("weder"));
  EXPECT_FALSE(b_->onboardingHatModellVorher());

  b_->onboardingConfirmModelChoice(QStringLiteral(" BRIMO"));
  EXPECT_TRUE(b_->onboardingHatModellVorher());
  EXPECT_FALSE(wahr("parakeet_mitladen_verweigert"));
  EXPECT_EQ(cfg("backend"), "parakeet");
  ASSERT_TRUE(testing::warte_bis([&] { return downloads.load() == 1; }));
  b_->onboardingConfirmModelChoice(QStringLiteral("pelko"));
  EXPECT_TRUE(wahr("parakeet_mitladen_verweigert"));

  folge.clear();
  b_->onboardingCancelModelChoice();
  EXPECT_EQ(cfg("backend"), "faster-whisper");
  EXPECT_FALSE(wahr("parakeet_bestaetigt"));
  EXPECT_TRUE(wahr("parakeet_mitladen_verweigert"));
  EXPECT_FALSE(b_->onboardingHatModellVorher());
  EXPECT_EQ(folge, (std::vector<std::string>{"saved", "parakeet"}));
  // While the cancelled transfer winds down, a new choice of it is refused.
  b_->onboardingConfirmModelChoice(QStringLiteral("brimo"));
  EXPECT_FALSE(b_->onboardingHatModellVorher());
  EXPECT_EQ(cfg("backend"), "faster-whisper");
  ASSERT_TRUE(testing::warte_bis([&] {
    QCoreApplication::processEvents();
    return !info().value("brimo_laeuft").toBool();
  }));
  EXPECT_TRUE(b_->parakeetInfo().toMap().value("angehalten").toBool());
  EXPECT_EQ(downloads.load(), 1);

  // A new showing forgets the undo point.
  b_->onboardingConfirmModelChoice(QStringLiteral("pelko"));
  EXPECT_TRUE(b_->onboardingHatModellVorher());
  b_->show_onboarding();
  EXPECT_FALSE(b_->onboardingHatModellVorher());
}

TEST_F(BrueckeModellwahl, TheSmallerModelStepsDownOnceAndTheOfferIsAnsweredEitherWay) {
  struct Fall {
    const char* name;
    bool ja;
    Json vorher;
    const char* nachher;
    Json beam;
    bool geschrieben;
  };
  const std::vector<Fall> faelle{
      {"empty size", true, "", "small", 5, true},
      {"small", true, "small", "base", 1, true},
      {"base", true, "base", "tiny", 1, true},
      {"tiny stays", true, "tiny", "tiny", 5, false},
      {"declined", false, "small", "small", 5, false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    cfg_.set("model_size", f.vorher);
    cfg_.set("beam_size", 5);
    cfg_.set("accuracy_reduced", false);
    cfg_.set("bench_status", "ok");
    b_->set_letzter_patch(Json{{"bench_status", "ok"}});
    QSignalSpy gespeichert(b_.get(), &fenster::Hauptbruecke::settingsSaved);
    QSignalSpy onb(b_.get(), &fenster::Hauptbruecke::onboardingChanged);
    b_->onboardingAcceptSmaller(f.ja);
    EXPECT_FALSE(b_->_get_onb_opt_angebot());
    EXPECT_EQ(onb.count(), 1);
    EXPECT_EQ(gespeichert.count(), f.geschrieben ? 1 : 0);
    EXPECT_EQ(cfg("model_size"), f.nachher);
    EXPECT_EQ(cfg_.get("beam_size"), f.beam);
    EXPECT_EQ(wahr("accuracy_reduced"), f.geschrieben);
    EXPECT_EQ(cfg("bench_status"), f.geschrieben ? "veraltet" : "ok");
    EXPECT_EQ(b_->letzter_patch().empty(), f.geschrieben);
    if (f.geschrieben) {
      EXPECT_EQ(b_->_get_onb_opt_warn(), fenster::Hauptbruecke::_kleineres_modell_text(Json{{"accuracy_reduced", true}}));
      EXPECT_FALSE(b_->_get_onb_opt_warn().isEmpty());
      EXPECT_TRUE(b_->_get_onb_opt_speed().isEmpty());
    }
  }
}

}  // namespace
}  // namespace quorvel::start
