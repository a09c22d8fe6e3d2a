#include "app/verdrahtung.h"

#include "app/nachbarn.h"
#include "core/config_appdata.h"
#include "core/diktat_codes.h"
#include "core/erststart.h"
#include "core/protokoll.h"
#include "dictation/audio/audio_pruefung.h"
#include "dictation/audio/audio_wahl.h"
#include "dictation/audio/normalisiere_pegel.h"
#include "dictation/engines/dienste.h"
#include "dictation/engines/whispercpp/job.h"
#include "dictation/guards/speech_guard/stille.h"
#include "records/diktat_journal/journal.h"
#include "dictation/injection/inject_guard.h"
#include "dictation/injection/injector/feldwache.h"
#include "dictation/injection/injector/uebersetzung.h"
#include "dictation/nachbearbeitung_modell/waisen.h"
#include "watch/fehlermelder.h"

namespace quorvel::start {

void dienste_verdrahten() {
  erststart::set_mikro_aufloesung(
      [](const config::Quelle& cfg, const nlohmann::ordered_json& geraete) {
        return audio_wahl::stand_aus_config(cfg, geraete);
      });
  audio_pruefung::setze_schwellen_quelle([] { return speech_guard::stille_schwelle(); });
  engines::set_appdata_dir([] { return config::appdata_dir(); });
  engines::set_log_begrenzen([](const std::filesystem::path& pfad, std::int64_t max_bytes,
                                std::int64_t behalten, bool nur_ohne_schreiber) {
    return protokoll::begrenzen(pfad, max_bytes, behalten, nur_ohne_schreiber);
  });
  engines::set_normalisiere_pegel([](std::span<const float> ton) {
    auto eingang = std::make_shared<const std::vector<float>>(ton.begin(), ton.end());
    return *audio::normalisiere_pegel(eingang);
  });
  diktat_codes::setze_melder(fehlermelder::melden_ausnahme_kurz);
  diktat_journal::JOURNAL().setze_rettung(diktat_journal::echte_rettung());
  injector::setze_uebersetzer(
      [](const std::string& key, const injector::Werte& werte) { return nachbarn::alle().oberflaeche.t(key, werte); });
  injector::setze_passwortfeld_frage(inject_guard::is_password_field_focused);
  nachbarn::alle().dienste.whispercpp_cleanup_orphans = [] { whispercpp::cleanup_orphans(); };
  nachbarn::alle().dienste.modell_waisen_aufraeumen = [] { nachbearbeitung_modell::waisen_aufraeumen(); };
}

}  // namespace quorvel::start
