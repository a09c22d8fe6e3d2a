#include <fmt/format.h>

#include <cmath>
#include <thread>

#include "dictation/engines/dienste.h"
#include "dictation/engines/wav.h"
#include "dictation/engines/whispercpp/auswertung.h"
#include "dictation/engines/whispercpp/engine.h"
#include "dictation/engines/whispercpp/port.h"
#include "dictation/engines/whispercpp/protokoll.h"

// The request side of the server engine: one block of audio to one request,
// and the recovery from a server that died or hung during operation.
namespace quorvel::whispercpp {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int SR = 16000;

double jetzt() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

std::optional<std::string> nicht_leer(const std::optional<std::string>& a, const std::string& b) {
  if (a && !a->empty()) return a;
  if (!b.empty()) return b;
  return std::nullopt;
}

}  // namespace

recogniser::Ergebnis WhisperCppEngine::transcribe_segmente(std::span<const float> audio,
                                                           const recogniser::Aufruf& aufruf) {
  ensure_loaded();
  if (audio.empty()) return {{}, nicht_leer(aufruf.language, language_), std::vector<recogniser::Segment>{}};
  Gekappt stueck{audio, 0};
  if (aufruf.vad) stueck = stille_kappen_versatz(audio, SR);
  const double versatz_s = static_cast<double>(stueck.versatz) / SR;
  const std::vector<float> piece = engines::normalisiere_pegel(stueck.stueck);
  const std::string wav = engines::to_wav_bytes(piece, SR);

  const std::string lang = nicht_leer(aufruf.language, language_).value_or("de");
  Felder data{{"response_format", "verbose_json"},
              {"no_language_probabilities", "true"},
              {"language", lang},
              {"temperature", fmt::format("{:.2f}", aufruf.temperature)},
              {"beam_size", std::to_string(recogniser::beam_width(aufruf.beam_size, beam_size_.load()))},
              {"split_on_word", "true"},
              {"entropy_thold", "2.40"},
              {"temperature_inc", "0.20"}};
  if (aufruf.initial_prompt && !aufruf.initial_prompt->empty()) data.emplace_back("prompt", *aufruf.initial_prompt);
  const double dauer_s = static_cast<double>(piece.size()) / SR;
  const auto wunsch = aufruf.audio_ctx ? std::optional<double>(*aufruf.audio_ctx) : std::nullopt;
  const int fenster = whispercpp::audio_ctx(dauer_s, wunsch, audio_ctx_turbo_.load());
  if (fenster != 0) data.emplace_back("audio_ctx", std::to_string(fenster));

  const double t0 = jetzt();
  auto antwort = anfragen(wav, data);
  const double rechenzeit = jetzt() - t0;
  auto ergebnis = auswerten(antwort, lang, versatz_s);
  if (fenster == 0) return ergebnis;

  const std::string grund = schleifenverdacht(ergebnis.text, dauer_s, rechenzeit);
  if (grund.empty()) {
    turbo_notbremsen_.store(0);
    return ergebnis;
  }
  const int folge = turbo_notbremsen_.fetch_add(1) + 1;
  protokoll("whispercpp: audio_ctx-Notbremse (" + grund + "), rechne diesen Abschnitt einmal ohne audio_ctx nach");
  if (folge >= TURBO_AUS_NACH && audio_ctx_turbo_.exchange(false)) {
    protokoll("whispercpp: audio_ctx-Turbo nach " + std::to_string(folge) +
              " Notbremsungen in Folge abgeschaltet - dieses Geraet vertraegt den Hebel nicht");
  }
  std::erase_if(data, [](const auto& feld) { return feld.first == "audio_ctx"; });
  return auswerten(anfragen(wav, data), lang, versatz_s);
}

http::Antwort WhisperCppEngine::senden(const std::string& ziel, const std::string& wav, const Felder& data,
                                                double frist) const {
  auto antwort = http::post_formular(ziel, data, {"file", "audio.wav", "audio/wav", wav}, frist);
  http::status_pruefen(antwort);
  return antwort;
}

http::Antwort WhisperCppEngine::anfragen(const std::string& wav, const Felder& data) {
  // The generation before the address: a restart that moves the port in
  // between then counts as another thread's restart, whose address we follow.
  const int gen = neustart_gen_.load();
  const std::string ziel = inference_url();
  const double frist = zeiten_.frist(engines::audio_sekunden(wav));
  const auto t_anfrage = Clock::now();
  try {
    return senden(ziel, wav, data, frist);
  } catch (const http::Verbindungsfehler&) {
  }
  const double gewartet_s = std::chrono::duration<double>(Clock::now() - t_anfrage).count();
  bool schon_neu = false;
  {
    std::lock_guard lock(neustart_lock_);
    schon_neu = neustart_gen_.load() > gen;
    if (!schon_neu) {
      if (auto antwort = lebend_erneut(ziel, wav, data, frist)) return *antwort;
      neu_starten_entscheiden(gewartet_s);
    }
  }
  if (schon_neu) {
    protokoll("whispercpp: ein anderer Faden hat den Server schon neu gestartet, nur wiederholen");
  } else {
    ausweichen_wenn_fremd();
  }
  // Whichever thread started the server, it may listen on another port now.
  ensure_loaded();
  return senden(inference_url(), wav, data, frist);
}

void WhisperCppEngine::neu_starten_entscheiden(double gewartet_s) {
  std::optional<std::int64_t> code;
  auto kind = kind_prozess();
  try {
    if (kind) code = kind->exit_code();
  } catch (...) {
  }
  const bool lebte = !code && kind;
  if (lebte) {
    protokoll(fmt::format("whispercpp: Server antwortet nicht (Prozess lief noch, keine Verbindung nach {:.1f} s), "
                          "neu gestartet",
                          gewartet_s),
              "A-201");
  } else {
    protokoll("whispercpp: Server gestorben (Beendigungscode " + (code ? std::to_string(*code) : "None") +
                  "), neu gestartet",
              "A-201");
  }
  {
    std::lock_guard lock(code_mutex_);
    letzter_code_ = "A-201";
  }
  engines::fehler_melden("kind:whisper:neustart", {{"beendigung", static_cast<double>(code.value_or(-1))},
                                                   {"lebte", lebte ? 1.0 : 0.0},
                                                   {"gewartet_s", std::round(gewartet_s * 10.0) / 10.0}});
  engines::fehlerhinweis_zeigen("A-201", "kind:whisper:neustart", "fehlerhinweis.text.erkennung");
  stop_intern(false, {});
}

void WhisperCppEngine::ausweichen_wenn_fremd() {
  // Under the start lock, and only while no child of ours exists: a thread
  // that repeats after our stop may have started the server already, and
  // then the port answers for us, not for a foreign service.
  std::lock_guard start(lock_);
  if (kind_prozess() || !port_open()) return;
  const int alt = port_.load();
  auto neu = sitzungs_ausweichport(host_);
  if (!neu) {
    protokoll(fmt::format("whispercpp: Port {} gehoert einem fremden Dienst, kein freier Ausweichport im eigenen "
                          "Sitzungsfenster gefunden, bleibe auf {}",
                          alt, alt));
    return;
  }
  port_.store(*neu);
  protokoll(fmt::format("whispercpp: Port {} gehoert einem fremden Dienst, weiche auf {} aus (eigenes "
                        "Sitzungsfenster)",
                        alt, *neu));
}

std::optional<http::Antwort> WhisperCppEngine::lebend_erneut(const std::string& ziel, const std::string& wav,
                                                                      const Felder& data, double frist) {
  auto kind = kind_prozess();
  auto lebt = [&] {
    try {
      return kind && !kind->exit_code();
    } catch (...) {
      return false;
    }
  };
  if (!lebt()) return std::nullopt;
  const auto ende = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(zeiten_.lebt_warten_s));
  while (Clock::now() < ende) {
    if (!lebt()) return std::nullopt;
    if (port_erreichbar(host_, port_.load())) {
      try {
        auto antwort = senden(ziel, wav, data, frist);
        protokoll("whispercpp: Server war nur beschaeftigt, kein Neustart (E1-12)");
        return antwort;
      } catch (const http::Verbindungsfehler&) {
      } catch (const http::Zeitueberschreitung&) {
        protokoll("whispercpp: Server lebt, haengt aber, Neustart (E1-12)");
        return std::nullopt;
      }
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(zeiten_.lebt_takt_s));
  }
  return std::nullopt;
}

}  // namespace quorvel::whispercpp
