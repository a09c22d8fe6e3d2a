// From the release of the push-to-talk shortcut to the text in another
// program's field, on the real road: the account service runs in-process,
// a guest signed in there and accepted the terms, so the legal check on the
// road verifies a real proof; the shortcut listener hears the simulated
// keyboard; a simulated microphone plays German speech; the controller
// hands the take to the real whisper-server. A loopback proxy in front of
// that server keeps every request byte for byte, and each round sends the
// requests made after the release once more, straight to the same server:
// the server's own time for what the road waited on (the proxy's hop counts
// against the road). The difference is what our road adds (goal: at most
// 20 ms), for a single take (release to first character) and for a streamed
// minute (release to last character, against the pieces still open at the
// release). Each run also prints the road stage by stage, median and 95th
// percentile over its takes, from the dictation's flight record, the
// proxy's view of the request and the field.
#include <benchmark/benchmark.h>
#include <poll.h>

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "account/anfragen.h"
#include "account/gast.h"
#include "account/legal_acceptance.h"
#include "account/signatur_ring.h"
#include "app/start/lokales_netz.h"
#include "controller_am_server.h"
#include "kurzlauf.h"
#include "mitschnitt.h"
#include "core/json_wert.h"
#include "core/paths.h"
#include "dictation/audio/audio_system.h"
#include "dictation/audio/stimmerkenner.h"
#include "dictation/engines/whispercpp/port.h"
#include "konto/dienst.h"
#include "platform/audio_simulated.h"
#include "platform/backend.h"
#include "platform/sim/desktop.h"
#include "ui/shell/vorwaermen.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvel;
using namespace quorvel::bench_server;

// ---- The run's world.

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The nearest-rank 95th percentile.
double p95(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto rang = static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(v.size())));
  return v[std::max<std::size_t>(rang, 1) - 1];
}

// The road from the release on, each stage named by where it ends and
// measured from the end of the one before: the dictation's flight record,
// the proxy's view of the request and the field as the user sees it.
constexpr const char* ETAPPEN[] = {"release seen by the program", "silence gate (audio collected)", "worker started",
                                   "legal check",                "request sent (engine, audio, head)",
                                   "server answered (via proxy)", "answer read by the road",
                                   "text stages and history",     "character in the target"};
constexpr std::size_t ETAPPEN_ZAHL = std::size(ETAPPEN);
constexpr double FEHLT = std::numeric_limits<double>::quiet_NaN();


// German speech from espeak-ng (tools/make_bench_wav.py), repeated to `sekunden`.
std::vector<float> sprache(double sekunden) {
  const auto quelle = platform::audio::SimQuelle::aus_wav(QUORVEL_BENCH_WAV);
  std::vector<float> ton;
  const auto n = static_cast<std::size_t>(sekunden * quelle.wav_rate);
  while (ton.size() < n) ton.insert(ton.end(), quelle.wav.begin(), quelle.wav.end());
  ton.resize(n);
  return ton;
}

// A guest signed in on the real account service, the terms accepted as the
// legal mask accepts them.
void gast_mit_annahme(konto::Dienst& dienst) {
  dienst.starten();
  signatur_ring::setze_schluessel(dienst.oeffentliche_schluessel());
  account::setze_basis(dienst.basis());
  if (!account::gast_start().is_logged_in()) throw std::runtime_error("guest sign-in failed");
  const auto stand = account::legal_acceptance::status();
  const auto ja = account::legal_acceptance::accept(stand.termsVersion, stand.privacyVersion, "de");
  if (!ja.error.empty()) throw std::runtime_error("acceptance failed: " + ja.error);
  if (!account::legal_acceptance::local_access_allowed()) throw std::runtime_error("no valid legal proof");
}

konto::Einstellungen dienst_einstellungen(const fs::path& ordner) {
  konto::Einstellungen e;
  e.datenordner = ordner / "konto-dienst";
  e.sofort_bestaetigen = true;
  return e;
}

struct Welt {
  Ordner ordner{"quorvel-loslassen-bench"};
  std::shared_ptr<platform::VirtualClock> uhr = std::make_shared<platform::VirtualClock>();
  std::shared_ptr<platform::sim::Desktop> desk = std::make_shared<platform::sim::Desktop>();
  platform::SimulatedDesktopScope scope{desk};
  std::shared_ptr<platform::audio::SimulatedAudioSystem> sys = std::make_shared<platform::audio::SimulatedAudioSystem>();
  const int vorne = platform::free_loopback_port().value;
  const int hinten = platform::free_loopback_port().value;
  Mitschnitt mitschnitt{vorne, hinten};
  std::unique_ptr<konto::Dienst> dienst;
  platform::Hwnd feld = 0;
  std::unique_ptr<controller::Controller> c;

  Welt(double sekunden, const char* ausgabeweg, bool mitlauf) {
    paths::nutzerordner_vergessen();
    dienst = std::make_unique<konto::Dienst>(dienst_einstellungen(ordner.wurzel));
    gast_mit_annahme(*dienst);

    const auto fenster = desk->add_window({.class_name = "Notiz", .takes_text = false});
    feld = desk->add_window({.parent = fenster, .style = platform::ES_MULTILINE});
    desk->user_activates(fenster);
    desk->set_focus_child(fenster, feld);

    platform::audio::SimGeraet g;
    g.info = {"Mikrofon (USB)", sys->host_api_hinzu("MME"), 1, 48000.0};
    g.quelle.art = platform::audio::SimQuelle::Art::Wav;
    g.quelle.wav = sprache(sekunden);
    const int geraet = sys->geraet_hinzu(g);
    sys->setze_standard(geraet);
    audio::setze_audio_system(sys);

    // The listener on the proxy's port is this process, not the engine's
    // child; the table says it cannot tell, as for a foreign owner unseen.
    whispercpp::set_tcp_tabelle([port = vorne] {
      return platform::Result<std::vector<platform::TcpEntry>>::success({{.listening = true, .has_local_address = true, .local_port = port, .pid = std::nullopt}});
    });
    auto b = bausteine(uhr);
    // The program's own listener on the simulated keyboard; the engine is
    // loaded below, with no model to fetch first.
    b.hotkeys = controller::programm_bausteine().hotkeys;
    b.verwaltung.preload_model = [](controller::Controller&) {};
    auto o = server_optionen();
    o.exe = server_hinter_proxy(ordner.wurzel, SERVER, hinten).string();
    o.port = vorne;
    // Answers of this model are words, so they reach the field as text.
    o.model = (fs::path(QUORVEL_TEST_MODELS) / "ggml-tiny-words.bin").string();
    b.verwaltung.build_engine = [o](const config::Quelle&) { return std::make_unique<whispercpp::WhisperCppEngine>(o); };
    auto cfg = std::make_unique<config::Config>();
    cfg->set("input_device", geraet);
    cfg->set("ausgabeweg", ausgabeweg);
    // One key, so its release is one event (a chord of Windows and Alt lets
    // go in two, with the menu guard's tap in between).
    cfg->set("ptt_key", "right ctrl");
    // A machine measured to compute a 30 s window in a second: live
    // recognition runs while the user speaks.
    if (mitlauf) cfg->set("t_fenster_s", 1.0);
    c = std::make_unique<controller::Controller>(anwendung(), std::move(cfg), b);
    c->mark_ui_ready();
    // The interface runs its warm-up in idle time after start, the silence
    // gate's voice model included; without an interface the bench runs it
    // itself, so the first take finds the program as a user's would.
    auto [module, pruefen] = ui_qml::vorwaermen::fuer_backend(json_wert::als_text(c->config().get("backend", "")));
    const auto warm = ui_qml::vorwaermen::starten(std::move(module), std::move(pruefen));
    if (!warm || !ui_qml::vorwaermen::warte(warm, 120)) throw std::runtime_error("the warm-up did not end");
    if (!stimmerkenner::holen().verfuegbar()) throw std::runtime_error("no voice model beside the bench");
    c->engine()->ensure_loaded();
  }
  ~Welt() {
    if (auto e = c ? c->engine() : nullptr) e->stop();
    c.reset();
    whispercpp::set_tcp_tabelle({});
    audio::setze_audio_system(nullptr, "bench beendet");
    account::setze_basis({});
    signatur_ring::setze_schluessel({});
  }

  void warten_bis(const char* worauf, const std::function<bool()>& fertig, double grenze_s = 120.0) const {
    const auto a = Uhr::now();
    while (!fertig()) {
      QCoreApplication::processEvents();
      if (ms_seit(a) > grenze_s * 1000) throw std::runtime_error(std::string("timed out waiting for ") + worauf);
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }

  // Speaks `sekunden` with the shortcut held, at the pace of a real
  // microphone (the recorder's archive runs on the wall clock), then lets the
  // last preview or piece end, so no request of the recording is open at
  // the release.
  void sprechen(double sekunden) {
    desk->set_text(feld, "");
    desk->user_key(platform::VK_RCONTROL, true);
    warten_bis("the recording", [&] { return c->recorder() != nullptr; }, 10);
    const auto a = Uhr::now();
    constexpr int BLOECKE = 5;  // 50 ms at 48 kHz
    for (int i = 0; i * BLOECKE * 480 < sekunden * 48000; ++i) {
      sys->liefern(BLOECKE);
      // The recorder's length runs on the desktop's clock, the beat on the
      // controller's: both move with the audio.
      uhr->advance(std::chrono::milliseconds(50));
      desk->clock().advance(std::chrono::milliseconds(50));
      const auto takt = a + std::chrono::milliseconds(50) * (i + 1);
      while (Uhr::now() < takt) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    warten_bis("the open requests", [&] { return !c->_mitlauf_running() && mitschnitt.offen() == 0; });
  }

  struct Runde {
    double erstes_ms = 0, letztes_ms = 0, direkt_ms = 0, letztes_stueck_ms = 0;
    std::size_t offen = 0;
    // Milliseconds from the release to the end of each stage; NaN where the
    // road took no such stage.
    std::vector<double> marken = std::vector<double>(ETAPPEN_ZAHL, FEHLT);
    std::string stationen;  // the dictation's own flight record
    std::string anfragen;   // when each request left after the release
  };
  // Lets go of the shortcut and waits for the dictation to end.
  Runde loslassen() {
    const std::size_t vorher = mitschnitt.zahl();
    Runde r;
    std::string text;
    const auto a = Uhr::now();
    desk->user_key(platform::VK_RCONTROL, false);
    warten_bis("the text in the field", [&] {
      if (const auto jetzt = desk->text_of(feld); jetzt != text) {
        if (text.empty()) r.erstes_ms = ms_seit(a);
        r.letztes_ms = ms_seit(a);
        text = jetzt;
      }
      return !text.empty() && !c->recorder() && !c->busy();
    });
    const auto offen = mitschnitt.seit(vorher);
    r.offen = offen.size();
    const auto ab = [&](Uhr::time_point t) { return std::chrono::duration<double, std::milli>(t - a).count(); };
    if (const auto lauf = c->diktatlauf()) {
      r.stationen = lauf->flugschreiber->bericht();
      const auto station = [&](std::size_t etappe, const char* name) {
        for (const auto& st : lauf->flugschreiber->stationen()) {
          if (st.name == name) {
            r.marken[etappe] = ab(lauf->flugschreiber->beginn() +
                                  std::chrono::duration_cast<Uhr::duration>(std::chrono::duration<double>(st.zeit)));
          }
        }
      };
      station(0, "loslassen");
      station(1, "stille_tor");
      station(2, "erkennung_start");
      station(3, "recht_geprueft");
      station(6, "antwort");
      station(7, "zustellung");
    }
    if (!offen.empty()) {
      r.marken[4] = ab(offen.front().ab);
      r.marken[5] = ab(offen.back().zurueck);
    }
    r.marken[ETAPPEN_ZAHL - 1] = r.letztes_ms;
    for (const auto& anfrage : offen) {
      // The median of three, as the machine is shared and the server's own
      // time scatters more than what the road adds.
      std::vector<double> mal;
      for (int i = 0; i < 3; ++i) {
        const auto ms = direkt_ms(hinten, anfrage.bytes);
        if (!ms) throw std::runtime_error("the server refused the kept request");
        mal.push_back(*ms);
      }
      const double ms = median(mal);
      r.direkt_ms += ms;
      r.letztes_stueck_ms = ms;
      char zeile[96];
      std::snprintf(zeile, sizeof zeile, " +%.0f ms (%zu bytes, %.0f ms direct)",
                    std::chrono::duration<double, std::milli>(anfrage.ab - a).count(), anfrage.bytes.size(), ms);
      r.anfragen += zeile;
    }
    return r;
  }
};

// Each stage's median and 95th percentile over the takes; a stage whose
// start mark is missing counts from the last mark before it.
void etappen_drucken(const char* was, const std::vector<std::vector<double>>& marken, const char* ziel) {
  std::printf("%s: stages over %zu takes, ms after the end of the stage before (median / p95):\n", was, marken.size());
  for (std::size_t e = 0; e < ETAPPEN_ZAHL; ++e) {
    std::vector<double> dauer;
    for (const auto& m : marken) {
      if (std::isnan(m[e])) continue;
      double vorher = 0;
      for (std::size_t v = e; v-- > 0;) {
        if (!std::isnan(m[v])) {
          vorher = m[v];
          break;
        }
      }
      dauer.push_back(m[e] - vorher);
    }
    if (dauer.empty()) {
      std::printf("    %-38s      -\n", e + 1 == ETAPPEN_ZAHL ? ziel : ETAPPEN[e]);
      continue;
    }
    std::printf("    %-38s %7.2f / %7.2f\n", e + 1 == ETAPPEN_ZAHL ? ziel : ETAPPEN[e], median(dauer), p95(dauer));
  }
}

void auswerten(benchmark::State& state, const char* was, const std::vector<double>& weg,
               const std::vector<double>& direkt, const std::vector<double>& stueck, const Welt::Runde& letzte) {
  const std::size_t offen = letzte.offen;
  std::vector<double> zusatz;
  for (std::size_t i = 0; i < weg.size(); ++i) zusatz.push_back(weg[i] - direkt[i]);
  const double w = median(weg), d = median(direkt), z = median(zusatz);
  state.counters["weg_ms"] = w;
  state.counters["direkt_ms"] = d;
  state.counters["zusatz_ms"] = z;
  state.counters["verhaeltnis"] = d > 0 ? w / d : 0;
  state.counters["ziel_zusatz_ms"] = 20;
  if (letzte.offen > 1) {
    // More than the last piece was open at the release: the figure against
    // that piece alone says how much of the take was left to recognise.
    const double s = median(stueck);
    state.counters["letztes_stueck_ms"] = s;
    std::printf("%s: against the server's time for the last piece alone (%.1f ms): ratio %.3f, %.1f ms more "
                "(goal <= 20 ms: %s)\n",
                was, s, s > 0 ? w / s : 0.0, w - s, w - s <= 20.0 ? "met" : "MISSED");
  }
  std::printf("%s: road %.1f ms, server asked directly %.1f ms (%zu request%s), ratio %.3f, road adds %.1f ms "
              "(goal <= 20 ms: %s)\n  last round's requests after the release:%s\n  last round's stations: %s\n",
              was, w, d, offen, offen == 1 ? "" : "s", d > 0 ? w / d : 0.0, z, z <= 20.0 ? "met" : "MISSED",
              letzte.anfragen.c_str(), letzte.stationen.c_str());
}

// A streamed take recognises its pieces while the user speaks and types
// them in order; its last character is the one that counts.
void messen(benchmark::State& state, double sekunden, const char* ausgabeweg, const char* was, bool strom) {
  if (server_fehlt(state)) return;
  Welt welt(sekunden, ausgabeweg, strom);
  std::vector<double> weg, direkt, stueck;
  std::vector<std::vector<double>> marken;
  Welt::Runde r;
  for (auto _ : state) {
    welt.sprechen(sekunden);
    r = welt.loslassen();
    if (!strom) r.marken.back() = r.erstes_ms;
    marken.push_back(r.marken);
    weg.push_back(strom ? r.letztes_ms : r.erstes_ms);
    direkt.push_back(r.direkt_ms);
    stueck.push_back(r.letztes_stueck_ms);
    state.SetIterationTime(weg.back() / 1000.0);
  }
  auswerten(state, was, weg, direkt, stueck, r);
  etappen_drucken(was, marken, strom ? "last character in the target" : "first character in the target");
}

void BM_ReleaseToFirstCharacterAgainstDirectRequest(benchmark::State& state) {
  messen(state, 5.0, "tippen", "one take, release to first character", false);
}
BENCHMARK(BM_ReleaseToFirstCharacterAgainstDirectRequest)
    ->UseManualTime()
    ->Iterations(quorvel::bench::kurzlauf() ? 2 : 30)
    ->Unit(benchmark::kMillisecond);

void BM_StreamedMinuteReleaseToLastCharacter(benchmark::State& state) {
  messen(state, 60.0, "fliessend", "streamed minute, release to last character", true);
}
BENCHMARK(BM_StreamedMinuteReleaseToLastCharacter)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
