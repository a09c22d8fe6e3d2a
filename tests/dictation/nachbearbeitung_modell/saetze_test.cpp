#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../engines/engine_fixture.h"
#include "belegt.h"
#include "dictation/engines/whispercpp/job.h"
#include "dictation/engines/whispercpp/port.h"
#include "core/paths.h"
#include "core/http_client.h"
#include "dictation/nachbearbeitung_modell/dateien.h"
#include "dictation/nachbearbeitung_modell/einstufung.h"
#include "dictation/nachbearbeitung_modell/korrektur.h"
#include "dictation/nachbearbeitung_modell/lauf.h"
#include "dictation/nachbearbeitung_modell/server.h"
#include "dictation/nachbearbeitung_modell/stufen.h"
#include "dictation/nachbearbeitung_modell/texte.h"
#include "platform/kill_job.h"

// Every sentence the model stage shows and every line it logs, held in one
// reviewed file: a changed word shows up as a diff against it.
namespace quorvel::nachbearbeitung_modell {
namespace {

namespace fs = std::filesystem;

fs::path golden_datei() {
  return fs::path(QUORVEL_TEST_SOURCE_ROOT) / "tests/dictation/nachbearbeitung_modell/saetze.golden";
}

// What a released rung says; the release switch is back off afterwards.
std::string freigegeben(const std::function<std::string()>& satz) {
  FREIGEGEBEN = true;
  try {
    auto text = satz();
    FREIGEGEBEN = false;
    return text;
  } catch (...) {
    FREIGEGEBEN = false;
    throw;
  }
}

std::string meldung(const std::function<void()>& wirft) {
  try {
    wirft();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(kein Fehler)";
}

// A machine fast enough for "praktisch sofort" on every rung, and one on
// which rung 4 needs 2.5 s for the reference dictation.
constexpr double SCHNELL = 434.0;
constexpr double ZWEIEINHALB = 434.0 * 0.096789 / 2.5;

// Rating sentences of hand-made machines: `gemm` GFLOP/s with AVX2, `kerne`
// cores, `frei` GiB free memory and a full disk's worth of space.
Einstufung bewertet(double gemm, int kerne, double frei, std::optional<bool> netz = true, double t_fenster = 0.0,
                    std::int64_t platz = 100LL << 30) {
  const Umgebung u{.gemm_gflops = gemm, .ram_gb = 16.0, .ram_frei_gb = frei, .phys_kerne = kerne, .avx2 = true,
                   .platz_frei = platz, .am_netz = netz, .vram_frei_gb = 0.0, .bench_status = {},
                   .t_fenster_s = t_fenster};
  return einstufung(nullptr, &u);
}

// The hint of one dictation through the stage, with a fresh memory of
// hints and failures; `kanal` empty: the shared server of the data folder.
std::string hinweis(Frage kanal) {
  zuruecksetzen();
  const nlohmann::ordered_json gruendlich = {{"modellstufe", "gruendlich"}, {"modellstufe_bestaetigt", true}};
  const auto r = verbessere("also wir schauen uns heute die zahlen aus dem letzten quartal an und dann", gruendlich,
                            {.sprache = "de", .lauf = nullptr, .kanal = std::move(kanal)});
  zuruecksetzen();
  return r.hinweis;
}

Antwort wirft_zeit(const std::string&, int, std::optional<double>) {
  throw http::Zeitueberschreitung("slow");
}
Antwort wirft_fehler(const std::string&, int, std::optional<double>) { throw std::runtime_error("broken"); }

struct Satz {
  std::string name;
  std::function<std::string()> text;
};

std::vector<Satz> saetze() {
  std::vector<Satz> liste;
  for (const auto& k : stufen_texte()) {
    liste.push_back({"stufe." + k.schluessel + ".titel", [t = k.titel] { return t; }});
    liste.push_back({"stufe." + k.schluessel + ".was", [t = k.was] { return t; }});
    liste.push_back({"stufe." + k.schluessel + ".kosten", [t = k.kosten] { return t; }});
  }
  for (const auto& k : sprossen_texte()) {
    const auto n = std::to_string(k.nummer);
    liste.push_back({"sprosse." + n + ".titel", [nr = k.nummer] { return _stufen_name(*sprosse(nr)); }});
    liste.push_back({"sprosse." + n + ".was", [t = k.was] { return t; }});
    liste.push_back({"sprosse." + n + ".nicht", [t = k.nicht] { return t; }});
  }
  const std::vector<Satz> einzeln = {
      {"sprosse.nicht_verfuegbar", [] { return sprossen_texte()[1].nicht_verfuegbar; }},
      {"nb.leiter.runter", [] { return _rueckfall_satz(*sprosse(3)); }},
      {"nb.leiter.hoeher", [] { return _aufstieg_satz(*sprosse(4)); }},
      {"dauer.sofort", [] { return dauer_text(*sprosse(2), SCHNELL); }},
      {"dauer.sekunden", [] { return dauer_text(*sprosse(4), ZWEIEINHALB); }},
      {"erst_warnung", [] { return erst_warnung("gruendlich"); }},
      {"erst_warnung.regeln", [] { return erst_warnung_sprosse(*sprosse(1)); }},
      {"erst_warnung.freigegeben", [] { return freigegeben([] { return erst_warnung_sprosse(*sprosse(6)); }); }},
      {"probelauf.regeln", [] { return probelauf(*sprosse(1)).second; }},
      {"probelauf.ungemessen", [] { return freigegeben([] { return probelauf(*sprosse(4)).second; }); }},
      {"probelauf.sekunden",
       [] { return freigegeben([] { return probelauf(*sprosse(4), nullptr, ZWEIEINHALB).second; }); }},
      {"zeitzusage", [] { return zeitzusage(); }},
      {"bewerter.nicht_freigegeben", [] { return meldung([] { Bewerter().zeichen({"a"}); }); }},
      {"bewerter.ohne_modell", [] { return meldung([] { bewerter_fuer(*sprosse(1)); }); }},
      {"bewerter.sprosse_nicht_freigegeben", [] { return meldung([] { bewerter_fuer(*sprosse(4)); }); }},
      {"bewerter.modell_fehlt",
       [] { return freigegeben([] { return meldung([] { bewerter_fuer(*sprosse(4)); }); }); }},
      {"beschaffe.nicht_freigegeben", [] { return meldung([] { beschaffe("klein", false); }); }},
      {"beschaffe.lizenz", [] { return meldung([] { beschaffe("unbekannt", true); }); }},
      {"beschaffe.pruefsumme", [] { return meldung([] { beschaffe("klein", true); }); }},
      {"server.rechenteil_fehlt",
       [] { return meldung([] { Server({.exe = "/fehlt/llama-server", .modell = "/fehlt/m.gguf"}).pruefe_vorhanden(); }); }},
      {"server.modell_fehlt",
       [] { return meldung([] { Server({.exe = "/bin/sh", .modell = "/fehlt/m.gguf"}).pruefe_vorhanden(); }); }},
      {"server.speicher",
       [] {
         setze_speicher_quellen({.phys_frei_gb = [] { return std::optional<double>(1.8); }, .commit_frei_gb = {}});
         auto satz = meldung([] { Server::pruefe_speicher(); });
         setze_speicher_quellen({});
         return satz;
       }},
      {"hinweis.kein_modell", [] { return hinweis({}); }},
      {"hinweis.zeit", [] { return hinweis(wirft_zeit); }},
      {"hinweis.fehler", [] { return hinweis(wirft_fehler); }},
      {"einstufung.gemessen", [] { return bewertet(434.36, 8, 16.0).gruende.at(0); }},
      {"einstufung.dauer", [] { return bewertet(434.36, 8, 16.0).gruende.at(1); }},
      {"einstufung.ungemessen", [] { return bewertet(0.0, 8, 16.0).gruende.at(0); }},
      {"einstufung.hoeher", [] { return bewertet(4.0, 8, 16.0).gruende.at(1); }},
      {"einstufung.hoeher.gleich", [] { return bewertet(399.0, 8, 16.0).gruende.at(2); }},
      {"einstufung.hoeher.statt", [] { return bewertet(300.0, 4, 16.0).gruende.at(2); }},
      {"einstufung.warnung.akku", [] { return bewertet(60.0, 4, 16.0, false).warnung; }},
      {"einstufung.warnung.speicher", [] { return bewertet(60.0, 4, 2.9).warnung; }},
      {"einstufung.warnung.erkennung", [] { return bewertet(60.0, 4, 16.0, std::nullopt, 7.4).warnung; }},
      {"einstufung.fehlt.prozessor", [] { return _traegt(*sprosse(2), Umgebung{}); }},
      {"einstufung.fehlt.rechenleistung", [] { return bewertet(60.0, 8, 16.0).fehlt_fuer_hoeher; }},
      {"einstufung.fehlt.speicher", [] { return bewertet(60.0, 8, 1.2).fehlt_fuer_hoeher; }},
      {"einstufung.fehlt.kerne", [] { return bewertet(300.0, 4, 16.0).fehlt_fuer_hoeher; }},
      {"einstufung.fehlt.platz", [] { return bewertet(1000.0, 8, 16.0, true, 0.0, 1).fehlt_fuer_hoeher; }},
  };
  liste.insert(liste.end(), einzeln.begin(), einzeln.end());
  return liste;
}

class StufenSaetze : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The data folder below the test's own, holding no model.
    paths::set_frozen_for_tests(true);
  }
  void TearDown() override {
    paths::set_frozen_for_tests(std::nullopt);
    stoppe_server();
    FREIGEGEBEN = false;
    platform::set_job_fault_injector({});
    whispercpp::kill_job_vergessen();
    whispercpp::set_sitzungs_quelle({});
    EngineTest::TearDown();
  }
  static void sitzung(std::uint32_t id) {
    whispercpp::set_sitzungs_quelle([id] { return platform::Result<std::uint32_t>::success(id); });
  }
  ServerWerte werte(int port) {
    const auto exe = fake_ordner(nlohmann::json::object(), "llama-server", "nachbearbeitung");
    std::ofstream(exe.parent_path() / "nb-klein.gguf") << "GGUF";
    return {.exe = exe, .modell = exe.parent_path() / "nb-klein.gguf", .port = port, .faeden = 2,
            .uhr = std::make_shared<platform::VirtualClock>()};
  }
  // The program log, its port numbers named, as they differ from run to run.
  std::string log_zeilen(int port, int ausweich, const std::vector<int>& pids) const {
    std::string log = app_log();
    const auto ersetze = [&log](const std::string& alt, const std::string& neu) {
      for (auto pos = log.find(alt); pos != std::string::npos; pos = log.find(alt, pos + neu.size())) {
        log.replace(pos, alt.size(), neu);
      }
    };
    ersetze("Port " + std::to_string(port) + " ", "Port {port} ");
    ersetze("auf " + std::to_string(ausweich) + " aus", "auf {ausweich} aus");
    for (const int pid : pids) ersetze("(" + std::to_string(pid) + ")", "({pid})");
    return log;
  }
};

TEST_F(StufenSaetze, EverySentenceAndLogLineAsInTheGoldenFile) {
  std::string aus = "# Texte: Name = Text, mit der deutschen Fassung ohne Uebersetzung\n";
  for (const auto& s : saetze()) aus += s.name + " = " + s.text() + "\n";

  // The log lines of a start whose port a foreign program holds: once with
  // the session's fallback free, once with every fallback held too.
  const int primaer = testing::freier_port();
  Belegt fremd(primaer);
  ASSERT_TRUE(fremd.ok());
  // One server file for both starts: copying it again while the first child
  // is still ending would meet a busy file.
  const auto w = werte(primaer);
  sitzung(539);
  int ausweich = 0;
  {
    Server server(w);
    server.starte();
    ausweich = server.port();
    EXPECT_NE(ausweich, primaer);
  }
  sitzung(540);
  {
    // Held by us or, when a bind fails, by someone else: held either way.
    const Belegt a(9818), b(10818), c(11818);
    Server server(w);
    EXPECT_THROW(server.starte(), StartFehler);
  }
  // The kill-on-close job's lines, one failing step at a time; the job is
  // made anew for each, as a failed one is never kept.
  std::vector<int> kinder;
  for (const auto schritt : {platform::JobStep::Create, platform::JobStep::SetInformation,
                             platform::JobStep::OpenProcess, platform::JobStep::Assign}) {
    whispercpp::kill_job_vergessen();
    platform::set_job_fault_injector([schritt](platform::JobStep s) { return s == schritt ? 8u : 0u; });
    auto frei = w;
    frei.port = testing::freier_port();
    Server server(frei);
    server.starte();
    kinder.push_back(server.pid().value_or(0));
  }
  platform::set_job_fault_injector({});
  whispercpp::kill_job_vergessen();
  aus += "# Protokoll\n" + log_zeilen(primaer, ausweich, kinder);

  ASSERT_TRUE(fs::exists(golden_datei())) << golden_datei();
  EXPECT_EQ(aus, testing::lesen(golden_datei()));
}

}  // namespace
}  // namespace quorvel::nachbearbeitung_modell
