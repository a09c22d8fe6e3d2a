// Live pre-recognition: pieces of a recording recognised while the key is
// still held, one worker at a time, always behind a dictation that waits for
// the recogniser. Nothing done here is ever lost: a piece that fails puts
// its audio back into the open rest that the dictation run recognises after
// the release.
#include <fmt/format.h>

#include "app/fenster/anzeige_texte.h"
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/engines/engine_laden.h"
#include "app/diktat/mitlauf.h"
#include "core/json_wert.h"
#include "dictation/audio/audio_recorder.h"
#include "dictation/audio/geraete_suche.h"
#include "dictation/textrules/dictionary.h"
#include "dictation/triggers/hotkeys/protokoll.h"
#include "models/perf_governor.h"
#include "platform/backend.h"

namespace quorvel::controller {
namespace {

// A worker starts this long before a whole minimum piece is open.
constexpr double MITLAUF_VORLAUF_S = 0.75;

double laenge_von(const audio::AudioRecorder* rec) noexcept {
  if (!rec) return 0.0;
  try {
    return rec->elapsed();
  } catch (...) {
    return 0.0;
  }
}

diktat::Aufnahmestand stand_von(const audio::AudioRecorder& rec, double sekunde) {
  return {rec.aussetzer.load(), rec.overflows.load(), sekunde};
}

}  // namespace

std::optional<std::string> Controller::mitlauf_prompt(const std::string& sprache) const {
  auto prompt = dictionary::initial_prompt(&dict_data_, sprache, {});
  if (prompt.empty()) return std::nullopt;
  return prompt;
}

std::shared_ptr<diktat::Mitlauf> Controller::_mitlauf_ruesten() {
  try {
    const auto urteil = perf_governor::mitlauf_gate(_mitlauf_t_fenster(), std::nullopt, _mitlauf_gewuenscht());
    if (!urteil.an) {
      if (mitlauf_letzter_grund_ != urteil.grund) {
        mitlauf_letzter_grund_ = urteil.grund;
        verdrahtung::log_zeile("mitlauf", "nicht angeworfen: " + diktat::mitlauf_klartext(urteil.grund));
      }
      return nullptr;
    }
    mitlauf_letzter_grund_.reset();
    int sr = static_cast<int>(json_wert::als_ganzzahl(config_->get("sample_rate", 16000)).value_or(16000));
    if (sr == 0) sr = 16000;
    const auto sprache = json_wert::als_text(config_->get("language", "auto"));
    const auto schwellen = perf_governor::mitlauf_schwellen(_mitlauf_t_fenster());
    streaming::ChunkPlanner planner(sr, schwellen.min_chunk_s, schwellen.ziel_chunk_s);
    return std::make_shared<diktat::Mitlauf>(std::move(planner), mitlauf_prompt(sprache), sr, engine_gen_.load(),
                                     config_->get("cleanup", nullptr), schwellen.min_chunk_s, platform::clock());
  } catch (...) {
    verdrahtung::log_internal("mitlauf_ruesten", std::current_exception());
    return nullptr;
  }
}

void Controller::_mitlauf_tick() {
  const auto lauf = mitlauf();
  const auto rec = recorder();
  if (!lauf || !rec || !rec->recording.load()) return;
  if (lauf->aus() || mitlauf_running_.load()) return;
  if (lage_.paused.load()) {
    _mitlauf_abbrechen(lauf, rec.get(), "pausiert");
    return;
  }
  // Pieces of another engine would not join the text the new one makes.
  if (engine_gen_.load() != lauf->engine_gen) {
    _mitlauf_abbrechen(lauf, rec.get(), "engine_getauscht");
    return;
  }
  const double dauer = rec->elapsed();
  const auto urteil = perf_governor::mitlauf_gate(_mitlauf_t_fenster(), dauer, _mitlauf_gewuenscht());
  if (!urteil.an) {
    if (urteil.grund != "perf.reason.mitlauf_zu_kurz")
      _mitlauf_abbrechen(lauf, rec.get(), diktat::mitlauf_klartext(urteil.grund));
    return;
  }
  // Only what the recording suffered since live recognition computed
  // anything is held against it.
  if (const auto seit = lauf->seit_start(stand_von(*rec, dauer))) {
    if (const auto grund = perf_governor::mitlauf_abbruch(seit->aussetzer, seit->overflows, seit->sekunde)) {
      verdrahtung::log_zeile("mitlauf",
                fmt::format("Tonstoerung: {} (seit dem ersten Abschnitt: aussetzer={}, overflows={}, {:.0f}s)",
                            diktat::mitlauf_klartext(*grund), seit->aussetzer, seit->overflows, seit->sekunde));
      _mitlauf_abbrechen(lauf, rec.get(), diktat::mitlauf_klartext(*grund), true);
      return;
    }
  }
  if (dauer - lauf->werte().ton_s < lauf->min_chunk_s - MITLAUF_VORLAUF_S) return;
  if (infer_lock_.vorrang_wartet()) return;
  const auto eng = engine();
  if (!eng || !eng->loaded()) return;
  lauf->nullpunkt(stand_von(*rec, dauer));
  mitlauf_running_.store(true);
  try {
    if (mitlauf_faden_.joinable()) mitlauf_faden_.join();
    mitlauf_faden_ = std::jthread([this, lauf, rec] { _mitlauf_rechnen(lauf, rec); });
  } catch (...) {
    mitlauf_running_.store(false);
    throw;
  }
}

void Controller::_mitlauf_rechnen(std::shared_ptr<diktat::Mitlauf> lauf, std::shared_ptr<audio::AudioRecorder> rec) {
  diktat::VorrangSperre::Halter sperre;
  // One piece under the gate; every early return is a regular end.
  const auto stueck = [&] {
    if (lauf->aus() || !rec->recording.load()) return;
    if (const auto jetzt_rec = recorder(); jetzt_rec != rec) {
      _mitlauf_abbrechen(lauf, rec.get(), jetzt_rec ? "aufnahme_gewechselt" : "losgelassen");
      return;
    }
    const double warten_seit = uhr().seconds();
    sperre = infer_lock_.nachrang();
    if (!sperre) return;
    // The engine may have been exchanged between the beat and the lock.
    if (engine_gen_.load() != lauf->engine_gen) {
      _mitlauf_abbrechen(lauf, rec.get(), "engine_getauscht");
      return;
    }
    auto& planner = lauf->planner();
    planner.fuettern(rec->hole_ab());
    const auto chunk = planner.naechster();
    if (!chunk || chunk->empty()) return;
    const auto nr = lauf->stuecke().size() + 1;
    const auto eng = engine();
    if (!eng) throw diktat::KeineEngine();
    app_engines::lade_engine_gemessen(*eng, warten_seit, aufnahme_perf_.load().get(), perf_.load().get(), uhr());
    const auto sprache = json_wert::als_text(config_->get("language", "auto"));
    const auto erkannt = _erkenne(
        *chunk, sprache,
        {fenster::naht_prompt(lauf->prompt, lauf->werte().letzter_text), true, 5, fmt::format("Mitlauf {}: ", nr)});
    lauf->fertig(erkannt.text, erkannt.language, erkannt.basis, static_cast<std::int64_t>(chunk->size()),
                 erkannt.segmente);
    if (!fenster::anzeige_ohne_geist(erkannt.text, erkannt.language).empty()) {
      ut_melde(&Controller::sig_untertitel_teil, erkannt.text);
    }
    if (const double dauer = laenge_von(rec.get()); dauer > 0.0) lauf->takt(dauer);
    if (nr == 1) {
      verdrahtung::log_zeile("mitlauf", fmt::format("Abschnitt 1: {:.1f} s Ton in {:.1f} s gerechnet - {}",
                                       lauf->stuecke().back().ton_s, erkannt.basis, lauf->bericht()));
    }
  };
  std::string fehler;
  {
    std::lock_guard tor(lauf->tor());
    auto& planner = lauf->planner();
    // Feeding moves neither counter, so this is the restore point: the
    // batch cut after the release starts again at the failed piece.
    const auto consumed = planner.consumed;
    const auto chunks = planner.chunks;
    try {
      stueck();
    } catch (...) {
      planner.consumed = consumed;
      planner.chunks = chunks;
      fehler = hotkeys::fehler_art(std::current_exception());
    }
  }
  if (!fehler.empty()) {
    verdrahtung::log_zeile("mitlauf", "aus nach Fehler: " + fehler);
    _mitlauf_abbrechen(lauf, rec.get(), "fehler");
  }
  sperre.freigeben();
  mitlauf_running_.store(false);
}

void Controller::_mitlauf_abbrechen(const std::shared_ptr<diktat::Mitlauf>& lauf, const audio::AudioRecorder* rec,
                                    const std::string& grund, bool tonstoerung) {
  const double ton_s = lauf->werte().ton_s;
  double dauer = laenge_von(rec);
  if (dauer <= 0.0) {
    const double start = record_start_.load();
    const double jetzt = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    dauer = std::max(ton_s, start > 0.0 ? jetzt - start : 0.0);
  }
  if (tonstoerung) lauf->tonstoerung_melden();
  lauf->abschalten(grund, std::max(0.0, dauer - ton_s));
  verdrahtung::log_zeile("mitlauf", fmt::format("nach {:.0f} s aus - {}", dauer, lauf->bericht()));
  if (tonstoerung) _mitlauf_tonsperre(grund);
}

std::string Controller::_mitlauf_mikrofonname() const noexcept {
  try {
    const auto wahl = json_wert::als_ganzzahl(config_->get("input_device", nullptr));
    return audio::geraet_name(wahl ? std::optional<int>(static_cast<int>(*wahl)) : std::nullopt);
  } catch (...) {
    return {};
  }
}

bool Controller::_mitlauf_running() const { return mitlauf_running_.load(); }

}  // namespace quorvel::controller
