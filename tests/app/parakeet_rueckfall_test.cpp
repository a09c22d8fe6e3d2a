// A failing Parakeet engine hands over to the engine the user came from,
// proven by loading it before the settings change, with one message per
// failure and automatic retries only for what the line caused.
#include <gtest/gtest.h>

#include "app_test_support.h"
#include "app/engines/engine_meldungen.h"
#include "app/fenster/t_oder.h"
#include "dictation/engines/ladepruefung/ladepruefung.h"
#include "parakeet_fixture.h"

namespace quorvel::start {
namespace {

using Json = nlohmann::ordered_json;


namespace dl = downloader;
using testing_ctl::Probeengine;

const std::string VERTAGT = "Brimo aus, der nächste Start versucht es erneut. ";
const std::string ENDGUELTIG = "Brimo aus, wieder anschalten in den Einstellungen. ";
const std::string ALLGEMEIN =
    "Die zweite Spracherkennung ließ sich nicht einrichten. Quorvel arbeitet weiter mit der bisherigen "
    "Spracherkennung.";

class ParakeetRueckfall : public testing_ctl::ParakeetFixture {
 protected:
  void SetUp() override {
    ParakeetFixture::SetUp();
    // Each engine records the backend it was built for; a Parakeet engine
    // fails its load while `parakeet_kaputt` is set.
    bauen_engine = [this](const config::Quelle& cfg) {
      const std::string backend = json_wert::als_text(cfg.get("backend", ""));
      gebaut_fuer.mit([&](std::vector<std::string>& v) { v.push_back(backend); });
      return std::make_unique<Probeengine>([this, backend] {
        if (backend == "parakeet" && parakeet_kaputt) throw std::runtime_error("Parakeet laedt nicht");
        if (backend != "parakeet" && vorheriger_kaputt) throw std::runtime_error("Whisper laedt nicht");
      });
    };
  }
  // A run whose Parakeet download fails with `grund`, from the saved
  // settings as the next program start reads them.
  void start_mit_abriss(const std::string& grund) {
    holen = [grund](const dl::Progress&) { throw dl::DownloadError("weg", grund); };
    starten(config::Config::load());
    fertig();
  }
  bool parakeet_kaputt = false;
  bool vorheriger_kaputt = false;
  diktat::Gesperrt<std::vector<std::string>> gebaut_fuer;
};

// Failure 1 is told and resumed, 2 to 4 are silent, 5 ends it with its own
// message, and no later start tries again.
TEST_F(ParakeetRueckfall, ANetworkOutageIsToldTwiceAndRetriedUntilItsBudgetIsSpent) {
  parakeet_an()->save();
  online = false;
  for (int lauf = 1; lauf <= 5; ++lauf) {
    SCOPED_TRACE(lauf);
    fehler.clear();
    start_mit_abriss("netz");
    EXPECT_EQ(wert("backend"), "faster-whisper");
    EXPECT_EQ(wert("parakeet_fallback_grund"), "netz");
    EXPECT_EQ(wert("parakeet_anlaeufe"), std::to_string(lauf));
    EXPECT_EQ(c->modell_fehler(), "");
    EXPECT_EQ(bruecke().error_banner(), "");
    EXPECT_TRUE(c->engine()->loaded());
    if (lauf == 1) {
      EXPECT_EQ(fehler, std::vector<std::string>{VERTAGT + "Karte offline."});
    } else if (lauf < 5) {
      EXPECT_TRUE(fehler.empty());
    } else {
      EXPECT_EQ(fehler, std::vector<std::string>{ENDGUELTIG + "Karte offline."});
    }
    c->preloads_abwarten(60.0);
    c.reset();
  }
  const std::string zeilen = log();
  EXPECT_NE(zeilen.find("Rueckfall auf faster-whisper (Grund: netz, Anlauf 1/5, naechster Start laeuft neu an)"),
            std::string::npos);
  EXPECT_NE(zeilen.find("Neuer Anlauf (Grund war netz, 4/5 verbraucht)"), std::string::npos);
  EXPECT_NE(zeilen.find("Rueckfall auf faster-whisper (Grund: netz, Anlauf 5/5, Schluss)"), std::string::npos);

  // The budget is spent: the next start stays on the previous engine.
  fehler.clear();
  const auto downloads = [this] {
    const auto s = schritte();
    return std::count(s.begin(), s.end(), "parakeet");
  };
  const auto vorher = downloads();
  starten(config::Config::load());
  fertig();
  EXPECT_EQ(wert("backend"), "faster-whisper");
  EXPECT_EQ(downloads(), vorher) << "no Parakeet download";
  EXPECT_TRUE(fehler.empty());
}

TEST_F(ParakeetRueckfall, EachReasonGetsItsCountAndItsMessage) {
  struct Fall {
    const char* was;
    std::exception_ptr exc;
    bool online;
    Json anlaeufe_vorher;
    std::string grund;
    int anlaeufe;
    std::string meldung;
  };
  const std::vector<Fall> faelle{
      {"line down, but online", std::make_exception_ptr(dl::DownloadError("x", dl::GRUND_NETZ)), true, "abc", "netz", 1,
       VERTAGT + "Karte netz."},
      {"cut short", std::make_exception_ptr(dl::DownloadError("x", dl::GRUND_UNVOLLSTAENDIG)), true, 0,
       "unvollstaendig", 1, ENDGUELTIG + "Karte abgeschnitten."},
      {"damaged package", std::make_exception_ptr(dl::DownloadError("x", dl::GRUND_BESCHAEDIGT)), true, 3,
       "beschaedigt", 0, ENDGUELTIG + "Karte paket."},
      {"no sentence for the reason", std::make_exception_ptr(dl::DownloadError("x", dl::GRUND_UNBEKANNT)), true, 0,
       "unbekannt", 0, ALLGEMEIN},
      {"a load failure", std::make_exception_ptr(std::runtime_error("kaputt")), true, 0, "unbekannt", 0,
       ALLGEMEIN},
      {"a refusal says its own sentence",
       std::make_exception_ptr(app_engines::ParakeetAbsage("  Geht nicht.  ", dl::GRUND_UNBEKANNT)), true, 0, "unbekannt", 0,
       "Geht nicht. Quorvel arbeitet weiter mit der bisherigen Spracherkennung."},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    online = f.online;
    bereit = true;
    fehler.clear();
    auto cfg = parakeet_an();
    cfg->set("parakeet_anlaeufe", f.anlaeufe_vorher);
    starten(std::move(cfg));
    fertig();
    ASSERT_TRUE(c->_parakeet_rueckfall(f.exc));
    EXPECT_EQ(wert("backend"), "faster-whisper");
    EXPECT_EQ(wert("parakeet_fallback_grund"), f.grund);
    EXPECT_EQ(wert("parakeet_anlaeufe"), std::to_string(f.anlaeufe));
    EXPECT_EQ(fehler, std::vector<std::string>{f.meldung});
    // A second caller after the fallback finds nothing to do.
    EXPECT_FALSE(c->_parakeet_rueckfall(f.exc));
    EXPECT_EQ(fehler.size(), 1u);
    c.reset();
  }
}

TEST_F(ParakeetRueckfall, TheTargetIsTheRecordedWhisperEngineElseTheServer) {
  const std::vector<std::pair<std::string, std::string>> faelle{
      {"faster-whisper", "faster-whisper"}, {"whispercpp", "whispercpp"}, {"", "whispercpp"}, {"qwen", "whispercpp"}};
  bereit = true;
  for (const auto& [vorher, ziel] : faelle) {
    SCOPED_TRACE(vorher);
    starten(parakeet_an(vorher));
    fertig();
    gebaut_fuer.mit([](std::vector<std::string>& v) { v.clear(); });
    const auto alt = c->engine();
    ASSERT_NE(c->perf(), nullptr);
    const auto kontext = c->perf()->snapshot().value("messkontext", std::string());
    ASSERT_TRUE(c->_parakeet_rueckfall(std::make_exception_ptr(std::runtime_error("x"))));
    // The books now belong to the previous engine and hold its load alone.
    EXPECT_NE(c->perf()->snapshot().value("messkontext", std::string()), kontext);
    EXPECT_EQ(c->perf()->snapshot().value("n_laden", 0LL), 1);
    EXPECT_EQ(gebaut_fuer.get(), std::vector<std::string>{ziel});
    EXPECT_EQ(wert("backend"), ziel);
    EXPECT_NE(c->engine(), alt);
    EXPECT_TRUE(c->engine()->loaded());
    EXPECT_EQ(dynamic_cast<Probeengine&>(*alt).stopps.load(), 1) << "the Parakeet engine is stopped";
    c.reset();
  }
}

// Nothing is written before the previous engine has loaded: a fallback to
// an engine that fails as well changes nothing, and the preload reports
// its own coded error.
TEST_F(ParakeetRueckfall, APreviousEngineThatFailsTooChangesNothing) {
  parakeet_kaputt = true;
  vorheriger_kaputt = true;
  bereit = true;
  auto cfg = parakeet_an();
  cfg->set("parakeet_anlaeufe", 2);
  starten(std::move(cfg));
  fertig();
  EXPECT_EQ(wert("backend"), "parakeet");
  EXPECT_EQ(wert("parakeet_anlaeufe"), "2");
  ASSERT_EQ(fehler.size(), 1u);
  EXPECT_TRUE(fehler[0].ends_with("[E-201]")) << fehler[0];
  EXPECT_EQ(c->modell_fehler(), fehler[0]);
  EXPECT_NE(log().find("parakeet_rueckfall"), std::string::npos);

  // Not on the Parakeet engine: refused at once, nothing built.
  c->config().set("backend", "whispercpp");
  const int vorher = gebaut.load();
  EXPECT_FALSE(c->_parakeet_rueckfall(std::make_exception_ptr(std::runtime_error("x"))));
  EXPECT_EQ(gebaut.load(), vorher);
}

// A load failure of the Parakeet engine at the preload goes back too.
TEST_F(ParakeetRueckfall, ALoadFailureAtThePreloadFallsBackWithoutAMessageOfThePreload) {
  parakeet_kaputt = true;
  bereit = true;
  starten(parakeet_an());
  fertig();
  EXPECT_EQ(wert("backend"), "faster-whisper");
  EXPECT_EQ(fehler, std::vector<std::string>{ALLGEMEIN});
  EXPECT_EQ(c->modell_fehler(), "");
  EXPECT_EQ(bruecke().brimo_mitladen(), 0) << "an absorbed failure asks for nothing more";
}

TEST_F(ParakeetRueckfall, AVulkanServerThatCannotRunGivesWayToItsProcessorBuild) {
  const std::vector<std::string> sieben{"vkA", "vkB", "vkC", "vkD", "vkE", "vkF", "vkG"};
  bauen_engine = [&](const config::Quelle& cfg) {
    const bool vulkan = cfg.get("backend", "") == "whispercpp" && cfg.get("engine_variant", "") != "cpu";
    return std::make_unique<Probeengine>([vulkan, sieben] {
      if (vulkan) throw ladepruefung::VulkanUntauglich(sieben, "/engine", "");
    });
  };
  bereit = true;
  laufzeit_fehlt = true;
  auto cfg = parakeet_an("whispercpp");
  cfg->set("engine_variant", "vulkan");
  starten(std::move(cfg));
  fertig();
  ASSERT_TRUE(c->_parakeet_rueckfall(std::make_exception_ptr(dl::DownloadError("x", dl::GRUND_UNBEKANNT))));
  EXPECT_EQ(schritte(), std::vector<std::string>{"laufzeit"}) << "the processor build is fetched";
  EXPECT_EQ(wert("backend"), "whispercpp");
  EXPECT_EQ(wert("engine_variant"), "cpu");
  const Json satz = c->config().get("gpu_untauglich", nullptr);
  EXPECT_EQ(satz["grund"], "vulkan_lader");
  EXPECT_EQ(satz["fehlt"].size(), 5u);
  EXPECT_TRUE(satz["seit"].is_number_integer());
  EXPECT_EQ(satz["lader"], kennung);
  EXPECT_TRUE(c->engine()->loaded());
  EXPECT_NE(log().find("), Rückfall von Brimo auf die Prozessor-Engine"), std::string::npos);
}

// Before a dictation: an incomplete Parakeet model hands over to the
// previous engine, and the start finds a usable model without a banner.
TEST_F(ParakeetRueckfall, MissingModelFilesAtTheRecordingStartFallBack) {
  bereit = true;
  for (const bool vorheriger_laedt : {true, false}) {
    SCOPED_TRACE(vorheriger_laedt);
    vorheriger_kaputt = !vorheriger_laedt;
    starten(parakeet_an());
    fertig();
    fehler.clear();
    c->_safe_ensure_loaded();
    QCoreApplication::processEvents();
    EXPECT_NE(log().find("Parakeet unvollstaendig: encoder-model"), std::string::npos);
    if (vorheriger_laedt) {
      EXPECT_EQ(wert("backend"), "faster-whisper");
      EXPECT_EQ(fehler, std::vector<std::string>{ALLGEMEIN});
      EXPECT_EQ(bruecke().error_banner(), "");
      EXPECT_EQ(c->modell_fehler(), "");
    } else {
      EXPECT_EQ(wert("backend"), "parakeet");
      EXPECT_TRUE(fehler.empty());
      EXPECT_EQ(bruecke().error_banner().toStdString(),
                fenster::t_oder("main.err.parakeet_fehlt", "Das Modell der zweiten Spracherkennung fehlt."));
    }
    c.reset();
  }
}

}  // namespace
}  // namespace quorvel::start
