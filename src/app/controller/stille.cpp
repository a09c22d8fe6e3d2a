// A take the silence gate judged silent is closed without recognition, on
// its own worker: live text that already came goes to the history, and the
// dictation ends as "D-102", a short tap or "D-101".
#include <fmt/format.h>

#include "app/fenster/anzeige_texte.h"
#include "app/verdrahtung/app_log.h"
#include "app/controller/aufnahme_abschluss.h"
#include "app/diktat/mitlauf.h"
#include "app/verdrahtung/nachbarn.h"
#include "core/diktat_codes.h"
#include "dictation/audio/audio_recorder.h"

namespace quorvel::controller {
namespace {

constexpr double WARTEN_MELDEN_AB_S = 0.05;

}  // namespace

// Runs on the completion's worker. It acts only while the dictation is its
// own, and frees the busy flag after following the emergency exit's
// replacements like the dictation run, so a replaced flight recorder never
// leaves the flag set.
void Controller::stille_abschliessen(const std::shared_ptr<Abschluss>& a) noexcept {
  std::shared_ptr<diktat::Diktatlauf> eigen = a->eigen;
  auto ist_eigen = [&] { return diktatlauf() == eigen; };
  try {
    if (a->lauf) {
      try {
        const double gewartet = a->lauf->stillegen();
        if (gewartet >= WARTEN_MELDEN_AB_S) {
          verdrahtung::log_zeile("mitlauf", fmt::format("Stille-Tor: {:.2f} s auf den laufenden Abschnitt gewartet", gewartet));
        }
      } catch (const std::exception&) {
        verdrahtung::log_internal("stille_stillegen", std::current_exception());
      }
    }
    if (ist_eigen() && !eigen->flugschreiber->beendet()) {
      const bool null = a->u.contains("regel") && a->u["regel"] == "nullaufnahme";
      const long long woerter = _mitlauf_notrettung(a->lauf, a->audio, a->rec->sample_spitze.load(), null);
      _melde_lauf_woerter(0);
      try {
        DiktatEnde ende;
        ende.audio = a->audio;
        ende.idle_vor_hinweis = true;
        if (woerter != 0) {
          ende.msg = fenster::teil_im_verlauf_text(woerter);
          ende.code_im_text = false;
          _diktat_ende("D-102", ende);
        } else if (a->duration < diktat_codes::KURZ_TIPP_S) {
          _diktat_kurz(true);
        } else {
          ende.msg = verdrahtung::nachbarn::alle().oberflaeche.t(_kein_ton_hinweis(a->rec.get()), {});
          _diktat_ende("D-101", ende);
        }
      } catch (...) {
        _fangzaun_notweg(a->audio, std::current_exception());
      }
    }
  } catch (...) {
    try {
      if (ist_eigen()) _fangzaun_notweg(a->audio, std::current_exception());
    } catch (...) {
    }
  }
  try {
    if (_ersatz_folgen(eigen)) _busy_beenden();
  } catch (...) {
    _busy_beenden();
  }
}

}  // namespace quorvel::controller
