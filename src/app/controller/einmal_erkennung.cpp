// The one-shot road: the whole recording recognised in one pass. The
// recognition lock is held only for the load and the recognition; folding,
// guards, text stages, the history and the insertion run after it, so a
// slow target window never keeps a live piece or a rescue waiting.
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/diktat/einmalweg.h"
#include "models/optimizer.h"
#include "app/engines/engine_laden.h"
#include "core/fehlercodes.h"
#include "core/meldungen.h"
#include "core/text/utf8_text.h"
#include "dictation/guards/speech_guard.h"
#include "dictation/injection/injector/text_injector.h"
#include "dictation/textrules/dictionary.h"
#include "platform/backend.h"
#include "ui/widgets/i18n.h"

namespace quorvel::controller {
namespace {

constexpr double LOCK_TAKT_S = 0.05;

bool leer(const std::string& t) { return text::strip_utf8(t).empty(); }

// The recognition lock through its priority door for one scope. A capture
// with a cancel event waits in short steps, so the event can end the wait.
class Erkennungssperre {
 public:
  Erkennungssperre(diktat::VorrangSperre& sperre, bool capture_only, const ki_voice::Abbruch* cancelled)
      : sperre_(sperre) {
    if (!capture_only || cancelled == nullptr) {
      sperre_.acquire();
    } else {
      do {
        ki_voice::check_capture_cancelled(capture_only, cancelled);
      } while (!sperre_.acquire(true, LOCK_TAKT_S));
    }
    gehalten_ = true;
    try {
      ki_voice::check_capture_cancelled(capture_only, cancelled);
    } catch (...) {
      freigeben();
      throw;
    }
  }
  ~Erkennungssperre() { freigeben(); }
  Erkennungssperre(const Erkennungssperre&) = delete;
  Erkennungssperre& operator=(const Erkennungssperre&) = delete;

  void freigeben() noexcept {
    if (gehalten_) sperre_.release();
    gehalten_ = false;
  }

 private:
  diktat::VorrangSperre& sperre_;
  bool gehalten_ = false;
};

// The account check ends the road quietly: this marks that end.
struct KontoWeg {};

}  // namespace

std::optional<ki_voice::RecognizedText> Controller::_transcribe_single(std::span<const float> audio, double dauer,
                                                                        bool capture_only,
                                                                        const ki_voice::Abbruch* cancelled) {
  const auto lauf = eigener_lauf();
  if (!lauf) return std::nullopt;
  const auto konto = [&](bool platte = false) {
    if (!_ausgabe_konto_gueltig(std::nullopt, platte)) throw KontoWeg{};
  };
  const auto abbruch = [&] { ki_voice::check_capture_cancelled(capture_only, cancelled); };
  if (capture_only) lauf->erkennung_vollstaendig.store(false);
  try {
    konto();
    abbruch();
    auto balken = _balken_von();
    balken->anker(fenster::BALKEN_ANSTELLEN_DECKEL, balken->sperr_massstab());
    auto& uhr = *platform::clock();
    const double warten_seit = uhr.seconds();
    diktat::Erkannt roh;
    {
      Erkennungssperre sperre(infer_lock_, capture_only, cancelled);
      balken->anker(fenster::BALKEN_MODELL_DECKEL, balken->sperr_massstab());
      const auto motor = engine();
      if (!motor) throw diktat::KeineEngine();
      try {
        lauf->kaltstart.store(!motor->ready());
      } catch (...) {
        lauf->kaltstart.store(false);
      }
      konto();
      abbruch();
      app_engines::lade_engine_gemessen(*motor, warten_seit, aufnahme_perf_.load().get(), perf_.load().get(), uhr);
      konto();
      abbruch();
      balken->anker(fenster::BALKEN_HOECHSTSTAND, balken->massstab());
      const auto sprache_cfg = config().get("language", "auto");
      const std::string sprache = sprache_cfg.is_string() ? sprache_cfg.get<std::string>() : "auto";
      const std::string prompt = dictionary::initial_prompt(&dict_data_, sprache, {});
      roh = _erkenne(audio, sprache,
                     {.initial_prompt = prompt.empty() ? std::nullopt : std::optional(prompt), .vad = true,
                      .beam_size = 5, .marke = ""});
      _flug_station("antwort");
      konto();
      if (!leer(roh.text)) {
        try {
          lauf->teil_erkannt.mit([&](auto& teile) { teile.push_back(roh.text); });
        } catch (...) {
        }
      }
      konto();
      abbruch();
      try {
        if (motor->letzter_code() == "A-201") {
          motor->letzter_code_loeschen();
          banner(fehlercodes::mit_code(ui::i18n::t("engine.server_neu_gestartet"), "A-201"),
                 {.dauerhaft = false, .quelle = "engine", .stufe = std::string(meldungen::SCHLIMM)});
        }
      } catch (...) {
      }
      balken->anker(fenster::BALKEN_HOECHSTSTAND, fenster::balken_mindest_massstab_s());
      balken->vollenden(false);
      _verbuche_diktat(roh.basis, optimizer::fenster_anzahl(dauer));
    }
    if (!leer(roh.text)) lauf->roh_erkannt.set(roh.text);
    const std::string vor_den_waechtern = diktat::entschleifen(roh.text);
    const auto probe = speech_guard::tonprobe(ton::Ton(audio));
    const std::string sprache = roh.language.value_or("");
    const std::string bewacht = speech_guard::filter_output(vor_den_waechtern, roh.language,
                                                            {.stille_am_ende = probe && probe->endet_in_stille,
                                                             .probe = probe,
                                                             .segmente = diktat::fuer_den_filter(roh.segmente)});
    if (!leer(vor_den_waechtern) && leer(bewacht)) lauf->stumm_grund.set("nichts_erkannt");
    _serie_messen(bewacht, probe, roh.segmente);
    const std::string text = _pipeline(bewacht, true, sprache, true, "");
    konto();
    abbruch();
    if (capture_only) {
      lauf->erkennung_vollstaendig.store(true);
      return ki_voice::RecognizedText{.text = std::string(text::strip_utf8(text)), .language = sprache, .duration = dauer};
    }
    if (leer(text)) return std::nullopt;
    konto();
    _record_result(text, sprache, dauer, 0, false);
    lauf->erkennung_vollstaendig.store(true);
    _balken_von()->vollenden();
    Q_EMIT sig_pill_phase(QStringLiteral("inserting"));
    require_legal_proof();
    konto(true);
    const auto injektor = text_injector();
    const auto ziel = ziel_hwnd_.get();
    lauf->ausgabeversuch.store(true);
    _flug_station("zustellung");
    injektor->insert(text, ziel);
    if (injektor->blocked) {
      const long long zaehlbar = _zaehlbare_woerter(*injektor, text);
      if (zaehlbar > 0) {
        _ingest_words(zaehlbar);
      } else {
        _woerter_ohne(diktat::woerter_in(text), "nichts_zugestellt");
      }
      return std::nullopt;
    }
    banner_loeschen("diktat");
    if (injektor->zustellstatus == "unbestaetigt") {
      lauf->ausgabe_unbestaetigt.store(true);
      return std::nullopt;
    }
    lauf->zugestellt.fetch_add(static_cast<long long>(text::utf8_length(text)));
    konto();
    _ingest_words(diktat::woerter_in(text));
    return std::nullopt;
  } catch (const KontoWeg&) {
    return std::nullopt;
  }
}

}  // namespace quorvel::controller
