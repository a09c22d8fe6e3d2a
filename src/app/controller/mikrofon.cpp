// The microphone of a dictation: opening exactly the chosen device, the
// threshold that follows the room while it records, and the check at its end
// whether anybody spoke at all.
#include <cmath>
#include <typeinfo>

#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/start/fehler.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/nachbarn.h"
#include "app/verdrahtung/zeitgeber.h"
#include "dictation/audio/audio_null.h"
#include "dictation/audio/audio_recorder.h"
#include "dictation/audio/aufnahme_sicherung.h"
#include "dictation/audio/resample.h"
#include "dictation/audio/stimmerkenner.h"
#include "dictation/audio/tor_frueh_ende.h"
#include "dictation/guards/einmessung.h"
#include "audio/mikro_diktat.h"
#include "dictation/guards/speech_guard/stille.h"
#include "platform/backend.h"
#include "records/rettung/rettung.h"

namespace quorvel::controller {
namespace {

constexpr std::int64_t LANG_UNGEPRUEFT = 60LL * audio::TARGET_SR;

Json urteil_json(const speech_guard::Stimmurteil& u) {
  Json j{{"stimme", u.stimme},     {"regel", u.regel},     {"spitze", u.spitze},   {"schwelle", u.schwelle},
         {"stimme_s", u.stimme_s}, {"leise_s", u.leise_s}, {"bloecke", u.bloecke}, {"fehler", u.fehler}};
  // A microphone's own rules add their numbers; an infinite spread has no
  // JSON number and is recorded as null.
  if (u.roh_regel) j["roh_regel"] = *u.roh_regel;
  if (u.roh_leise_s) j["roh_leise_s"] = *u.roh_leise_s;
  if (u.roh_stimme_s) j["roh_stimme_s"] = *u.roh_stimme_s;
  if (u.energie_s) j["energie_s"] = *u.energie_s;
  if (u.spreizung) j["spreizung"] = std::isfinite(*u.spreizung) ? Json(*u.spreizung) : Json(nullptr);
  // Present only when the detector stopped early, as in the verdict.
  if (u.abgekuerzt) j["abgekuerzt"] = *u.abgekuerzt;
  return j;
}

}  // namespace

diktat::mikrofon::Geoeffnet Controller::_mikrofon_oeffnen() {
  diktat::mikrofon::Oeffnen wie;
  // Every take gets its raw backup in the rescue store's running folder,
  // under the owner frozen at this start (read when the backup begins).
  wie.fabrik = [this](std::optional<int> geraet) {
    audio::RecorderUmgebung umgebung;
    umgebung.uhr = [] { return platform::clock()->seconds(); };
    umgebung.sicherung = aufnahme_sicherung::fabrik([] { return rettung::laufend_ordner(); },
                                                    [this] { return _aufnahme_besitzer(); });
    return std::make_shared<audio::AudioRecorder>(geraet, std::nullopt, std::move(umgebung));
  };
  wie.t = [](const std::string& key) { return verdrahtung::nachbarn::alle().oberflaeche.t(key, {}); };
  wie.discord_scharf = discord_armed();
  wie.seite_frisch = [this] { _mikro_seite_frisch(); };
  return diktat::mikrofon::oeffnen(*config_, wie);
}

void Controller::_mikro_seite_frisch() noexcept {
  try {
    if (fenster::Hauptbruecke* b = window_ ? window_->backend() : nullptr) Q_EMIT b->mikroGeraetGeprueftChanged();
  } catch (...) {
  }
}

void Controller::_stille_schwelle_setzen(const std::string& geraet) noexcept {
  diktat::mikrofon::stille_schwelle_setzen(*config_, geraet);
}

void Controller::_mikro_nachfuehr_tick() noexcept {
  try {
    const auto rec = recorder();
    if (!rec || !rec->recording || !mikro_raumpegel_) return;
    const std::string& name = mikro_nachfuehr_name_;
    const config::Quelle& cfg = *config_;
    if (!einmessung::auto_fuer(cfg, name)) return;
    // Monotonic, so a clock change cannot empty or stretch the room window.
    mikro_diktat::raum_fuettern(*mikro_raumpegel_, *rec, zeitgeber_->sekunden());
    const double probe = einmessung::schwelle_fuer(cfg, name).value_or(0.0);
    const double neu = raumpegel::live_schwelle(probe, einmessung::raum_probe_fuer(cfg, name), mikro_raumpegel_->wert(),
                                                einmessung::leise_spitze_fuer(cfg, name));
    speech_guard::setze_stille_schwelle(mikro_diktat::live_schwelle(neu));
  } catch (...) {
    // The threshold stays as it was; the next tick tries again.
  }
}

bool Controller::_mikro_ist_wirklich_still(audio::AudioRecorder& rec, const diktat::DiktatTon& audio) {
  stimmgrenzfall_ = false;
  const double schwelle = speech_guard::stille_schwelle();
  const double spitze = rec.sample_spitze.load();
  const auto urteil_setzen = [this](Json urteil) { tor_urteil_.set(std::move(urteil)); };

  const bool null = !audio                ? false
                    : audio->archiv       ? audio_null::ist_nullaufnahme(audio->archiv.get(), spitze)
                                          : audio_null::ist_nullaufnahme(std::span<const float>(audio->ton), spitze);
  if (null) {
    urteil_setzen(Json{{"stimme", false}, {"regel", "nullaufnahme"}, {"spitze", 0.0}, {"schwelle", schwelle}});
    return true;
  }
  try {
    // A long take on disk is never loaded for this check, nor judged.
    std::vector<float> geladen;
    const auto laden = [&geladen](const audio::TakeTon& take) {
      if (!take.archiv) return true;
      const std::int64_t n = take.archiv->size();
      if (n > LANG_UNGEPRUEFT) return false;
      geladen = take.archiv->read(0, n);
      return true;
    };
    const auto lang = [&] {
      urteil_setzen(Json{{"stimme", true}, {"regel", "langaufnahme_im_zweifel"}});
      return false;
    };
    if (audio && !laden(*audio)) return lang();
    auto erkenner = stimmerkenner::holen(audio::TARGET_SR);
    if (!erkenner.verfuegbar()) {
      const bool still = speech_guard::is_probably_silence(spitze);
      urteil_setzen(
          Json{{"stimme", !still}, {"regel", "pegel_rueckfall"}, {"spitze", spitze}, {"schwelle", schwelle}});
      return still;
    }
    audio::TakeTon gesammelt;
    if (!audio) {
      gesammelt = rec.hole_alles(true);
      if (!laden(gesammelt)) return lang();
    }
    const audio::TakeTon& take = audio ? *audio : gesammelt;
    const std::span<const float> ton = take.archiv ? std::span<const float>(geladen) : std::span<const float>(take.ton);
    auto gehuellt = tor_frueh_ende::umhuellen(&erkenner, schwelle, audio::TARGET_SR, speech_guard::STIMME_MIN_S);
    Json urteil = urteil_json(mikro_diktat::stimme_urteil(ton, audio::TARGET_SR, schwelle, gehuellt.get()));
    const std::string fehler = urteil.value("fehler", "");
    const bool stimme = urteil.value("stimme", false);
    stimmgrenzfall_ = !stimme && fehler.empty() && (urteil.value("stimme_s", 0.0) > 0 || urteil.value("leise_s", 0.0) > 0);
    if (stimmgrenzfall_) {
      urteil["regel"] = "kurze_stimme_vorschau";
      urteil_setzen(std::move(urteil));
      return false;
    }
    if (!fehler.empty()) {
      verdrahtung::log_zeile("stille_tor", "Stimmerkenner warf (" + fehler + "), im Zweifel wird erkannt statt der Pegelregel");
      urteil["regel"] = "fehler_im_zweifel_erkennen";
      urteil["stimme"] = true;
    }
    const bool still = !urteil.value("stimme", false);
    urteil_setzen(std::move(urteil));
    return still;
  } catch (const std::exception& e) {
    const std::string kennung = verdrahtung::log_internal("stille_tor", std::current_exception());
    verdrahtung::log_zeile("stille_tor", "Stimmerkenner nicht nutzbar (" + kennung + "), im Zweifel wird erkannt statt der Pegelregel");
    urteil_setzen(Json{{"stimme", true},
                       {"regel", "fehler_im_zweifel_erkennen"},
                       {"spitze", spitze},
                       {"schwelle", schwelle},
                       {"fehler", start::art_von(e)}});
    return false;
  }
}

}  // namespace quorvel::controller
