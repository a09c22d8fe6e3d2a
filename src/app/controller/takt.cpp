// The recording beat: archive watch, live pre-recognition, then the live
// preview, in that order of worth; and the beat stops itself as soon as
// nobody needs it, so an idle recording does not keep waking the machine.
#include <fmt/format.h>

#include <cmath>

#include "app/fenster/anzeige_texte.h"
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/diktat/mitlauf.h"
#include "app/verdrahtung/nachbarn.h"
#include "app/fenster/t_oder.h"
#include "app/verdrahtung/zeitgeber.h"
#include "core/json_wert.h"
#include "core/meldungen.h"
#include "dictation/audio/audio_recorder.h"

namespace quorvel::controller {
namespace {

constexpr double VORSCHAU_FENSTER_S = 12.0;
constexpr std::size_t VORSCHAU_FENSTER = 192000;
constexpr std::size_t VORSCHAU_MINDESTENS = 8000;

}  // namespace

void Controller::_takt_tick() {
  const auto lauf = mitlauf();
  const auto rec = recorder();
  if (rec && rec->archiv_fehler()) {
    // The recording does not go on without its safety copy.
    banner(fenster::t_oder("main.aufnahme.speicher_fehler",
                  "Die Aufnahme kann nicht weiter gespeichert werden und wird jetzt beendet."),
           BannerArt{false, "aufnahme", std::string(meldungen::SCHLIMM)});
    _finish_recording();
    return;
  }
  const auto vorschau_an = [this] { return json_wert::wahr(config_->get("live_preview", true)); };
  if (!vorschau_an() && (!lauf || lauf->aus()) && !(rec && rec->archiv_aktiv())) {
    // Stopped here, in the timer's own slot: a live run may be switched
    // off on a worker, which must not touch a timer.
    if (auto* beat = takt("_preview_timer")) beat->stop();
    return;
  }
  try {
    _mitlauf_tick();
  } catch (...) {
    verdrahtung::log_internal("mitlauf_tick", std::current_exception());
  }
  // A live piece started in this beat takes the recogniser on its own
  // worker; the preview, which would take it here at once, stays empty
  // while that piece runs, or it would win the lock in every beat.
  if (vorschau_an() && !mitlauf_running_.load()) _preview_tick();
}

std::string Controller::_kein_ton_hinweis(const audio::AudioRecorder* recorder) {
  const bool zu_frueh = recorder && !recorder->bereit_gemeldet.load();
  auto& o = verdrahtung::nachbarn::alle().oberflaeche;
  return zu_frueh ? o.t("diktat.fehler.stille_anlauf", {}) : o.t("diktat.fehler.stille", {});
}

std::string Controller::_anlauf_text(const audio::AudioRecorder* recorder) {
  if (!recorder) return "?";
  try {
    const auto anlauf = recorder->anlauf_s();
    if (!anlauf) return "keiner";
    if (!std::isfinite(*anlauf)) return "?";
    return fmt::format("{}", std::nearbyint(*anlauf * 1000.0) / 1000.0);
  } catch (...) {
    return "?";
  }
}

void Controller::_preview_tick() {
  // An AI dictation shows its live preview only in the subtitle box.
  if (ki_diktat_plan_.get() && !ut_an()) return;
  const auto rec = recorder();
  if (!rec || preview_running_.load()) return;
  if (lage_.paused.load()) return;
  auto sperre = infer_lock_.nachrang();
  if (!sperre) return;
  preview_running_.store(true);
  try {
    auto snap = rec->snapshot(VORSCHAU_FENSTER_S);
    if (snap.size() > VORSCHAU_FENSTER) snap.erase(snap.begin(), snap.end() - VORSCHAU_FENSTER);
    if (vorschau_faden_.joinable()) vorschau_faden_.join();
    vorschau_faden_ = std::jthread([this, snap = std::move(snap), sperre = std::move(sperre)]() mutable {
      try {
        const auto eng = engine();
        if (snap.size() > VORSCHAU_MINDESTENS && eng && eng->loaded()) {
          const auto sprache = json_wert::als_text(config_->get("language", "auto"));
          recogniser::Aufruf aufruf;
          aufruf.language = sprache;
          aufruf.vad = false;
          aufruf.beam_size = 1;
          const auto [text, erkannt] = eng->transcribe(snap, aufruf);
          const auto zeigen = fenster::anzeige_ohne_geist(text, erkannt.value_or(sprache));
          if (!zeigen.empty()) Q_EMIT sig_preview(QString::fromStdString(zeigen));
        }
      } catch (...) {
        // A preview is thrown away once read; a failed one shows nothing.
      }
      sperre.freigeben();
      preview_running_.store(false);
    });
  } catch (...) {
    // `sperre` still holds the lock only when the worker never started.
    sperre.freigeben();
    preview_running_.store(false);
  }
}

}  // namespace quorvel::controller
