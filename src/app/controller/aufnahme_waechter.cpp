// Small guards around a running take, all on the interface thread: they warn,
// end an over-long take the normal way, keep the glow frame on the target and
// report a microphone that went away. None of them decides on the text.
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/verdrahtung/nachbarn.h"
#include "core/branding.h"
#include "core/meldungen.h"
#include "dictation/audio/audio_recorder.h"
#include "dictation/audio/audio_wahl.h"
#include "dictation/guards/speech_guard/stille.h"
#include "dictation/injection/injector/text_injector.h"
#include "overlays/pill/pill.h"
#include "overlays/zielrahmen/dauer.h"
#include "ui/widgets/tray.h"

namespace quorvel::controller {
namespace {

std::string t(const std::string& key, const verdrahtung::nachbarn::Texte& werte = {}) {
  return verdrahtung::nachbarn::alle().oberflaeche.t(key, werte);
}

}  // namespace

bool Controller::ist_aktuelle_aufnahme(const std::shared_ptr<audio::AudioRecorder>& rec) const {
  return rec && rec == recorder() && rec->recording.load();
}

void Controller::_check_mute(const std::shared_ptr<audio::AudioRecorder>& rec) {
  if (!ist_aktuelle_aufnahme(rec)) return;
  if (!speech_guard::is_probably_silence(rec->sample_spitze.load())) return;
  pill_->set_preview(t("main.mute.preview"));
  tray_->notify(t("main.mute.title"), t("main.mute.body"));
}

void Controller::_aufnahme_grenze_hinweis(const std::shared_ptr<audio::AudioRecorder>& rec, int vorlauf_s) {
  if (!ist_aktuelle_aufnahme(rec)) return;
  const verdrahtung::nachbarn::Texte werte{{"sekunden", std::to_string(vorlauf_s)}};
  pill_->set_preview(t("main.aufnahme.grenze_preview", werte));
  tray_->notify(t("main.aufnahme.grenze_titel"), t("main.aufnahme.grenze_body", werte));
}

void Controller::_aufnahme_grenze_stopp(const std::shared_ptr<audio::AudioRecorder>& rec) {
  if (!ist_aktuelle_aufnahme(rec)) return;
  _finish_recording();
}

void Controller::_zielrahmen_tick() noexcept {
  try {
    zielrahmen::dauer_ziel(injector::TextInjector::vordergrund_hwnd());
  } catch (const std::exception&) {
  }
}

void Controller::_geraet_weg_melden(const audio::AudioRecorder& rec) {
  if (!rec.geraet_weg_wahrend_aufnahme.load()) return;
  const std::string name = rec.erwarteter_name;
  if (!name.empty()) {
    std::string text = t("mikro.lage.weg_im_diktat");
    const std::string platz = "{fehlt}";
    for (auto pos = text.find(platz); pos != std::string::npos; pos = text.find(platz, pos + name.size())) {
      text.replace(pos, platz.size(), name);
    }
    banner(text, BannerArt{false, "mikrofon", std::string(meldungen::SCHLIMM)});
    try {
      tray_->notify(branding::APP_NAME, text);
    } catch (const std::exception&) {
    }
  }
  try {
    audio_wahl::laufend_setzen("", "", name, true);
  } catch (const std::exception&) {
  }
  _mikro_seite_frisch();
}

}  // namespace quorvel::controller
