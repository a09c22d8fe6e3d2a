// The Parakeet packages right before the engine loads: a language gate and
// a consent gate before any download, progress in the pill, and a quiet end
// when the user switched away meanwhile.
#include <gtest/gtest.h>

#include "app_test_support.h"
#include "parakeet_fixture.h"

namespace quorvel::start {
namespace {

namespace dl = downloader;

const std::string LAEDT = "Zweite Spracherkennung wird geladen ...";
const std::string BEREIT = "Zweite Spracherkennung bereit.";
const std::string WEITER = " Quorvel arbeitet weiter mit der bisherigen Spracherkennung.";

class ParakeetBereitstellung : public testing_ctl::ParakeetFixture {
 protected:
  std::size_t downloads() const {
    const auto s = schritte();
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), "parakeet"));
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
  Controller* laufend = nullptr;
  holen = [&](const dl::Progress& p) {
    laufend->config().set("backend", "whispercpp");
    p.report(1, 3);
    ADD_FAILURE() << "the report after the switch goes on";
  };
  b.verwaltung.preload_model = [](Controller&) {};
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

}  // namespace
}  // namespace quorvel::start
