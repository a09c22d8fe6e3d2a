// The Parakeet packages right before the engine loads: a language gate and
// a consent gate before any download, progress in the pill, and a quiet end
// when the user switched away meanwhile.
#include <gtest/gtest.h>

#include "app/engines/engines.h"
#include "app/verdrahtung/verdrahtung.h"
#include "core/paths.h"
#include "models/parakeet_provision/parakeet_provision.h"
#include "parakeet_host.h"
#include "app_test_support.h"
#include "dictation/engines/parakeet/engine.h"
#include "parakeet_fixture.h"
#include "test_files.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;


namespace dl = downloader;

const std::string LAEDT = "Zweite Spracherkennung wird geladen ...";
const std::string BEREIT = "Zweite Spracherkennung bereit.";
const std::string WEITER = " Quorvel arbeitet weiter mit der bisherigen Spracherkennung.";

// A model that loads from any folder holding the five files.
class LeeresModell final : public parakeet::Modell {
 public:
  parakeet::Antwort erkenne(std::span<const float>, int, parakeet::Abbruch&) override { return {}; }
};

class ParakeetBereitstellung : public testing_ctl::ParakeetFixture {
 protected:
  std::size_t downloads() const {
    const auto s = schritte();
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), "parakeet"));
  }
  // Parakeet engines on the folders the set-up names, loading without ONNX
  // Runtime; every other engine is a test engine.
  void echte_parakeet_engines() {
    bauen_engine = [](const config::Quelle& cfg) -> std::unique_ptr<recogniser::Recogniser> {
      if (cfg.get("backend", "") != "parakeet") return std::make_unique<testing_ctl::Probeengine>();
      parakeet::ParakeetArgs args;
      std::tie(args.modell_dir, args.laufzeit_dir) = app_engines::parakeet_pfade();
      return std::make_unique<parakeet::ParakeetEngine>(
          args, parakeet::Runner{.laden = [](const parakeet::LadeAuftrag&) { return std::make_shared<LeeresModell>(); },
                                 .laufzeit = [] {}});
    };
  }
  const parakeet::ParakeetEngine* parakeet_engine() const {
    return dynamic_cast<const parakeet::ParakeetEngine*>(c->engine().get());
  }
};

TEST_F(ParakeetBereitstellung, ProgressShowsWholePercentsAndTheEndShowsReady) {
  holen = [](const dl::Progress& p) {
    p.report(5, 0);
    p.report(1, 3);
    p.report(3, 3);
  };
  starten(parakeet_an());
  fertig();
  EXPECT_EQ(vorschau, (std::vector<std::string>{LAEDT, LAEDT + " 33 %", LAEDT + " 100 %", BEREIT}));
  EXPECT_EQ(downloads(), 1u);
  EXPECT_TRUE(fehler.empty());
  EXPECT_TRUE(c->engine()->loaded());
  EXPECT_EQ(wert("backend"), "parakeet");
}

// Refusals download nothing and fall back with their own sentence and a
// reason no start retries.
TEST_F(ParakeetBereitstellung, AnUnknownLanguageOrAMissingConsentRefusesBeforeAnyDownload) {
  struct Fall {
    const char* was;
    Json einstellungen;
    std::string satz;
  };
  const std::vector<Fall> faelle{
      {"automatic language", {{"language", "auto"}}, "Die zweite Spracherkennung beherrscht diese Sprache nicht."},
      {"no consent", {{"parakeet_bestaetigt", false}}, "Die zweite Spracherkennung ist noch nicht eingerichtet."},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    fehler.clear();
    vorschau.clear();
    auto cfg = parakeet_an();
    for (const auto& [k, v] : f.einstellungen.items()) cfg->set(k, v);
    starten(std::move(cfg));
    fertig();
    EXPECT_EQ(downloads(), 0u);
    EXPECT_TRUE(vorschau.empty());
    EXPECT_EQ(fehler, std::vector<std::string>{f.satz + WEITER});
    EXPECT_EQ(wert("backend"), "faster-whisper");
    EXPECT_EQ(wert("parakeet_fallback_grund"), "unbekannt");
    EXPECT_EQ(wert("parakeet_anlaeufe"), "0");
    EXPECT_EQ(c->modell_fehler(), "");
    EXPECT_EQ(bruecke().error_banner(), "");
    c->preloads_abwarten(60.0);
    c.reset();
  }
}

TEST_F(ParakeetBereitstellung, PackagesInPlaceNeedNoConsentAndShowNothing) {
  bereit = true;
  auto cfg = parakeet_an();
  cfg->set("parakeet_bestaetigt", false);
  starten(std::move(cfg));
  fertig();
  EXPECT_EQ(downloads(), 0u);
  EXPECT_TRUE(vorschau.empty());
  EXPECT_TRUE(fehler.empty());
  EXPECT_TRUE(c->engine()->loaded());
}

TEST_F(ParakeetBereitstellung, SwitchingAwayDuringTheDownloadEndsItQuietly) {
  controller::Controller* laufend = nullptr;
  holen = [&](const dl::Progress& p) {
    laufend->config().set("backend", "whispercpp");
    p.report(1, 3);
    ADD_FAILURE() << "the report after the switch goes on";
  };
  b.verwaltung.preload_model = [](controller::Controller&) {};
  starten(parakeet_an());
  laufend = c.get();
  c->_preload_model();
  fertig();
  EXPECT_EQ(vorschau, std::vector<std::string>{LAEDT});
  EXPECT_TRUE(fehler.empty());
  EXPECT_EQ(c->modell_fehler(), "");
}

// Whatever else breaks in the set-up still reaches the preload as a failed
// download with its reason, so the fallback decides on it.
TEST_F(ParakeetBereitstellung, AnyOtherFailureOfTheSetUpIsAFailedDownload) {
  holen = [](const dl::Progress&) { throw std::system_error(std::make_error_code(std::errc::no_space_on_device)); };
  starten(parakeet_an());
  fertig();
  EXPECT_NE(log().find("model_download"), std::string::npos);
  EXPECT_EQ(wert("backend"), "faster-whisper");
  EXPECT_EQ(wert("parakeet_fallback_grund"), "platte_voll");
  ASSERT_EQ(fehler.size(), 1u);
  EXPECT_EQ(fehler[0], "Brimo aus, wieder anschalten in den Einstellungen. Karte platte.");
}

// The folder the packages land in is only known once they are there (the
// shared folder may refuse the write, say): the engine built at the start
// for another folder would fail its load, so it is rebuilt for theirs.
TEST_F(ParakeetBereitstellung, AnEngineBuiltBeforeThePackagesLandedIsRebuiltForTheirFolders) {
  const auto alt = work() / "eigen";
  const auto neu = work() / "gemeinsam";
  std::filesystem::create_directories(alt);
  for (const char* name :
       {"encoder-model.int8.onnx", "decoder_joint-model.int8.onnx", "nemo128.onnx", "vocab.txt", "config.json"}) {
    ::quorvel::testing::write_file(neu / name, "x");
  }
  diktat::Gesperrt<std::string> ordner(alt.string());
  verdrahtung::nachbarn::alle().parakeet.modell_dir = [&] { return ordner.get(); };
  holen = [&](const dl::Progress&) { ordner.set(neu.string()); };
  echte_parakeet_engines();
  starten(parakeet_an());
  fertig();
  EXPECT_TRUE(fehler.empty()) << fehler.front();
  EXPECT_EQ(wert("backend"), "parakeet");
  const auto* engine = parakeet_engine();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->modell_dir(), neu.string());
  EXPECT_TRUE(engine->loaded());
  EXPECT_NE(c->engine_id().find(neu.string()), std::string::npos);
}

// The real set-up of the packages against a model host on 127.0.0.1: the
// runtime counts as loadable, the model comes from the mirror.
class ParakeetVomServer : public ParakeetBereitstellung {
 protected:
  void SetUp() override {
    ParakeetBereitstellung::SetUp();
    paths::set_frozen_for_tests(true);
    paths::schreibprobe_vergessen();
    parakeet_provision::set_laufzeit_probe([](const std::string&) { return true; });
    host = std::make_unique<::quorvel::testing::FakeModelHost>();
    auto netz = dl::netzeinstellungen();
    netz.releases_url = host->url("");
    dl::set_netzeinstellungen(netz);
    ::quorvel::testing::parakeet_katalog_fuer(*host, modell);
    host->inhalt("/parakeet/manifest.json", "{}");
    // The program's own wiring.
    verdrahtung::nachbarn::alle().parakeet = verdrahtung::parakeet_bereitstellung();
    echte_parakeet_engines();
  }
  void TearDown() override {
    ParakeetBereitstellung::TearDown();
    host.reset();
    dl::set_netzeinstellungen(dl::standard_netzeinstellungen());
    parakeet_provision::set_laufzeit_probe({});
    parakeet_provision::_merken(parakeet_provision::Manifest::object());
    ::quorvel::testing::katalog_laden();
    paths::schreibprobe_vergessen();
    paths::set_frozen_for_tests(std::nullopt);
  }
  void spiegel_bedienen() {
    for (const auto& [name, inhalt] : modell) host->inhalt(::quorvel::testing::parakeet_spiegel_pfad(name), inhalt);
  }

  const ::quorvel::testing::ParakeetDateien modell = ::quorvel::testing::kleines_parakeet_modell();
  std::unique_ptr<::quorvel::testing::FakeModelHost> host;
};

TEST_F(ParakeetVomServer, TheModelIsFetchedWithProgressAndTheEngineLoadsFromIt) {
  spiegel_bedienen();
  starten(parakeet_an());
  fertig();
  EXPECT_TRUE(fehler.empty()) << fehler.front();
  EXPECT_TRUE(parakeet_provision::ist_bereit());
  ASSERT_GE(vorschau.size(), 3u);
  EXPECT_EQ(vorschau.front(), LAEDT);
  EXPECT_EQ(vorschau[vorschau.size() - 2], LAEDT + " 100 %");
  EXPECT_EQ(vorschau.back(), BEREIT);
  ASSERT_NE(parakeet_engine(), nullptr);
  EXPECT_EQ(parakeet_engine()->modell_dir(), parakeet_provision::modell_dir());
  EXPECT_TRUE(parakeet_engine()->loaded());
}

TEST_F(ParakeetVomServer, AModelNoSourceHasFallsBackWithTheReasonOfTheDownload) {
  starten(parakeet_an());
  fertig();
  EXPECT_FALSE(parakeet_provision::ist_bereit());
  EXPECT_EQ(wert("backend"), "faster-whisper");
  EXPECT_EQ(wert("parakeet_fallback_grund"), "nicht_da");
  EXPECT_EQ(fehler, std::vector<std::string>{"Brimo aus, wieder anschalten in den Einstellungen. Karte fehlt."});
  EXPECT_EQ(c->modell_fehler(), "");
}

}  // namespace
}  // namespace quorvel::start
