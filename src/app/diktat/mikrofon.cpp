#include "app/diktat/mikrofon.h"

#include "app/start/textbausteine.h"
#include "dictation/audio/audio_recorder.h"
#include "dictation/audio/eingabegeraet.h"
#include "dictation/audio/geraete_suche.h"
#include "audio/mikro_diktat.h"
#include "dictation/guards/speech_guard/stille.h"
#include "discord/push_mute.h"

namespace quorvel::diktat::mikrofon {
namespace {

std::shared_ptr<audio::AudioRecorder> gestartet(const Fabrik& fabrik, std::optional<int> geraet,
                                                const std::string& erwartet) {
  auto rec = fabrik(geraet);
  rec->erwarteter_name = erwartet;
  rec->start();
  return rec;
}

}  // namespace

audio_wahl::Wahl waehlen(config::Einstellungen& cfg) {
  audio_wahl::Json geraete = audio_wahl::Json::array();
  try {
    geraete = audio_wahl::als_json(audio::list_input_devices());
  } catch (const std::exception&) {
    // Without a device list the chosen device counts as absent.
  }
  audio_wahl::Wahl wahl = audio_wahl::aus_config(cfg, geraete);
  try {
    if (audio_wahl::merken(cfg, wahl)) (void)cfg.save();
  } catch (const std::exception&) {
  }
  return wahl;
}

std::string hinweis(const audio_wahl::Wahl& wahl, const std::string& bekommen, const Uebersetzer& t) {
  const std::string laeuft = bekommen.empty() ? t("set.mic.default") : bekommen;
  if (wahl.gewuenscht.empty()) return t("main.mic.fallback");
  return start::platzhalter_fuellen(t("mikro.lage.rueckfall"), {{"fehlt", wahl.gewuenscht}, {"laeuft", laeuft}});
}

Geoeffnet oeffnen(config::Einstellungen& cfg, const Oeffnen& wie) {
  const audio_wahl::Wahl wahl = waehlen(cfg);
  std::string satz;
  if (wahl.verloren()) {
    satz = hinweis(wahl, {}, wie.t);
    audio_wahl::laufend_setzen({}, {}, wahl.gewuenscht, true);
  } else {
    try {
      auto rec = gestartet(wie.fabrik, wahl.nummer, wahl.name);
      const std::string name = rec->geraet_ist.empty() ? wahl.name : rec->geraet_ist;
      audio_wahl::laufend_setzen(name, rec->hostapi_ist, wahl.name, false);
      wie.seite_frisch();
      return {std::move(rec), name, {}};
    } catch (const audio::FalschesGeraet& e) {
      satz = hinweis(wahl, e.bekommen, wie.t);
      audio_wahl::laufend_setzen(e.bekommen, {}, wahl.name, true);
    } catch (const std::exception&) {
      satz = hinweis(wahl, {}, wie.t);
      audio_wahl::laufend_setzen({}, {}, wahl.name, true);
    }
  }
  if (wie.discord_scharf) throw discord_pushmute::PushMuteError("discord.setup.error.mic");
  auto rec = gestartet(wie.fabrik, std::nullopt, {});
  try {
    audio_wahl::laufend_setzen(rec->geraet_ist, rec->hostapi_ist, audio_wahl::laufend().erwartet, true);
  } catch (const std::exception&) {
  }
  wie.seite_frisch();
  std::string name = rec->geraet_ist;
  return {std::move(rec), std::move(name), std::move(satz)};
}

void stille_schwelle_setzen(const config::Quelle& cfg, const std::string& geraet) noexcept {
  try {
    speech_guard::setze_stille_schwelle(mikro_diktat::aufnahme_beginnt(cfg, geraet));
  } catch (...) {
    try {
      speech_guard::setze_stille_schwelle(std::optional<double>());
    } catch (...) {
    }
  }
}

}  // namespace quorvel::diktat::mikrofon
