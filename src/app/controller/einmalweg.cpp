// The recognition run of one dictation: resets the run's state, binds it to
// its owner, picks one road, turns the outcome into a state and, when
// anything fails, keeps the audio and the partial text with the code.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/verdrahtung/app_log.h"
#include "app/diktat/ausgabeweg.h"
#include "app/controller/controller.h"
#include "app/diktat/einmalweg.h"
#include "app/start/fehler.h"
#include "app/diktat/mitlauf.h"
#include "core/diktat_codes.h"
#include "core/http_client.h"
#include "core/meldungen.h"
#include "dictation/injection/injector/text_injector.h"
#include "dictation/nachbearbeitung_modell/notfall.h"
#include "dictation/nachbearbeitung_modell/texte.h"
#include "app/fenster/anzeige_texte.h"
#include "records/diktat_journal/journal.h"
#include "records/rettung/rettung.h"
#include "ui/widgets/i18n.h"
#include "watch/qt/fadenwache.h"

namespace quorvel::controller {
namespace {

constexpr double MITLAUF_WARTEN_MELDEN_S = 0.1;
// The output's account changed before the output: the code of exactly that,
// silent by its own rule and never repeated blindly.
constexpr std::string_view KONTO_GEWECHSELT = "D-603";

std::string text_von(const Json& wert) { return wert.is_string() ? wert.get<std::string>() : std::string(); }

// The end of a run whose account changed while it ran, quiet for everyone.
// A run a newer dictation replaced is closed by the watchdog, quietly, since
// it no longer owns the controller.
void konto_weg_beenden(Controller& c, const std::shared_ptr<diktat::Diktatlauf>& lauf) {
  const auto jetzt = c.diktatlauf();
  if (!lauf || !jetzt || jetzt->flugschreiber != lauf->flugschreiber) return;
  lauf->teil_erkannt.set({});
  lauf->richter_scharf.store(false);
  // Nothing of it reaches the account now signed in: no notice, no pill, no
  // card. The journal still closes the entry, else its watchdog would take
  // the quiet worker for a dead one and report that to the new account; the
  // recording goes to the rescue store under the account it belongs to.
  diktat_codes::Flugschreiber& flug = *lauf->flugschreiber;
  const std::string kennung = flug.kennung();
  if (kennung.empty() || !flug.beende(std::string(KONTO_GEWECHSELT))) return;
  try {
    auto& journal = diktat_journal::JOURNAL();
    journal.befoerdern(kennung, {.grund = std::string(KONTO_GEWECHSELT),
                                 .sprache = text_von(c.config().get("language", "")),
                                 .owner_key = c._rettung_owner(kennung),
                                 .retry_unsafe = true});
    journal.ende(kennung, diktat_journal::GEMELDET, KONTO_GEWECHSELT);
  } catch (const std::exception&) {
    verdrahtung::log_internal("diktat_konto_weg", std::current_exception());
  }
  verdrahtung::log_zeile("diktat_ende", kennung + " " + std::string(KONTO_GEWECHSELT) + " Konto gewechselt, still beendet");
}


// The exception during whose handling `fehler` arose, if any.
std::exception_ptr davor_von(std::exception_ptr fehler) {
  try {
    std::rethrow_exception(fehler);
  } catch (const std::nested_exception& n) {
    return n.nested_ptr();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void Controller::_transcribe_and_insert(diktat::DiktatTon audio, double dauer, const diktat::Laufart& art) {
  require_legal_proof();
  const auto lauf = diktatlauf();
  if (!lauf) {
    verdrahtung::log_zeile("diktat", "Erkennung ohne Diktatlauf abgelehnt");
    return;
  }
  double sprechbeginn = record_start_.load();
  if (art.aus_rettung) {
    try {
      const auto eintrag = rettung::_eintrag(*art.aus_rettung);
      sprechbeginn = eintrag && eintrag->speech_started_at ? *eintrag->speech_started_at : 0.0;
    } catch (...) {
      sprechbeginn = 0.0;
    }
  }
  lauf->speech_activity_start.store(sprechbeginn);
  _serie_beginnen(sprechbeginn);
  _ausgabe_snapshot_binden();
  lauf->richter_scharf.store(true);
  lauf->ausgabe_unbestaetigt.store(false);

  lauf->neuversuche.store(0);
  diktat_neuversuche_.store(0);
  lauf->kaltstart.store(false);
  lauf->zugestellt.store(0);
  lauf->roh_erkannt.set("");
  lauf->ausgabeversuch.store(false);
  lauf->erkennung_vollstaendig.store(false);
  lauf->stumm_grund.set("");
  lauf->teil_erkannt.set({});
  lauf->verlauf_gesichert.store(false);
  lauf->weg.set("");
  lauf->stumm_meldung.set("");
  if (const auto injektor = text_injector()) {
    injektor->meldung.clear();
    injektor->grund.clear();
    injektor->blocked = false;
    try {
      injektor->_wahl_zuruecksetzen();
    } catch (...) {
    }
    try {
      injektor->setze_weg(diktat::injektor_weg(config()), config().get("inject_strict", false) == true);
      injektor->setze_programmwege(config().get("einfuege_weg_je_programm", Json::object()));
    } catch (const std::exception&) {
      verdrahtung::log_internal("wegwahl", std::current_exception());
    }
  }
  lauf->stream_modus_gemeldet.set(std::nullopt);
  const Json cleanup = config().get("cleanup", Json::object());
  lauf->modell_lauf.set(nachbearbeitung_modell::ist_aktiv(cleanup.is_object() ? cleanup : Json::object())
                            ? std::make_shared<nachbearbeitung_modell::Lauf>()
                            : nullptr);
  _warne_vor_nachbesserung(dauer);

  try {
    try {
      int vorgerechnet = 0;
      if (art.mitlauf) {
        const double gewartet = art.mitlauf->stillegen();
        if (gewartet >= MITLAUF_WARTEN_MELDEN_S) {
          verdrahtung::log_zeile("mitlauf", fmt::format("{:.1f} s auf den laufenden Abschnitt gewartet - {}", gewartet,
                                           art.mitlauf->bericht()));
        }
        vorgerechnet = static_cast<int>(art.mitlauf->stuecke().size());
      }
      if (stimmgrenzfall_.load() && !art.aus_rettung) {
        _stimmgrenzfall_vorschau(audio, dauer);
      } else {
        const bool streaming = vorgerechnet > 0 ? _stream_enabled(dauer, vorgerechnet) : _stream_enabled(dauer);
        const auto plan = art.aus_rettung ? std::nullopt : ki_diktat_plan_.get();
        const auto mitlauf = vorgerechnet > 0 ? art.mitlauf : nullptr;
        {
          fenster::Wartebalken balken(*this, dauer);
          if (plan) {
            _ki_diktat_volltext(audio, dauer, mitlauf, streaming, *plan);
          } else if (streaming) {
            const bool fliessend = _fliessend_einfuegen(dauer);
            if (fliessend) lauf->fliess_ein_stueck.store(diktat::fliessend_ein_stueck(dauer, vorgerechnet));
            _transcribe_streaming(audio, dauer, mitlauf, fliessend);
          } else {
            std::vector<float> puffer;
            _transcribe_single(diktat::ton_ganz(audio, puffer), dauer);
          }
        }
        if (!_ausgabe_konto_gueltig()) {
          konto_weg_beenden(*this, lauf);
        } else {
          lauf->erkennung_vollstaendig.store(true);
          _melde_tonstoerung(art.mitlauf);
          if (lauf->ausgabe_unbestaetigt.load()) {
            Q_EMIT sig_state(QStringLiteral("idle"));
            _diktat_ende("D-107");
          } else if (lauf->zugestellt.load() > 0) {
            Q_EMIT sig_state(QStringLiteral("done"));
            _melde_wegwechsel();
          } else {
            Q_EMIT sig_state(QStringLiteral("idle"));
            if (!lauf->diktat_code.get().value_or("").empty()) {
              // The road reported its own end; no second notice.
            } else {
              _melde_leeres_diktat();
            }
          }
          if (art.aus_rettung && (lauf->zugestellt.load() > 0 || !lauf->roh_erkannt.get().empty())) {
            rettung::entferne(*art.aus_rettung);
            _rettung_melden();
          }
        }
      }
    } catch (const std::exception&) {
      einmal_fehlschlag(lauf, std::current_exception(), audio, dauer, art);
    }
  } catch (...) {
    einmal_aufraeumen(lauf);
    throw;
  }
  einmal_aufraeumen(lauf);
}

namespace {

// A refused request names its status in the failure line (never its body).
std::string http_status(std::exception_ptr fehler) {
  try {
    std::rethrow_exception(fehler);
  } catch (const http::HttpFehler& e) {
    return " (HTTP " + std::to_string(e.status()) + ")";
  } catch (...) {
  }
  return {};
}

}  // namespace

void Controller::einmal_fehlschlag(const std::shared_ptr<diktat::Diktatlauf>& lauf, std::exception_ptr fehler,
                                   const diktat::DiktatTon& audio, double dauer, const diktat::Laufart& art) {
  if (!_ausgabe_konto_gueltig()) {
    konto_weg_beenden(*this, lauf);
    return;
  }
  const std::string typ = start::art_des_fehlers(fehler);
  if (lauf->erkennung_vollstaendig.load() && lauf->verlauf_gesichert.load() && lauf->zugestellt.load() > 0) {
    const std::string id = verdrahtung::log_internal("diktat_nachlauf", fehler);
    _flug_station("nachlauf_fehler", {{"art", typ}, {"id", id}});
    return;
  }
  _verbuche_fehlschlag();
  const bool ki_capture = !art.aus_rettung && ki_diktat_plan_.get().has_value();
  long long teil_woerter = 0;
  if (!ki_capture) {
    _notfall_retten();
    if (lauf->teil_erkannt.get().empty() && art.mitlauf) _mitlauf_notspeicher(art.mitlauf);
    teil_woerter = _teiltext_retten();
  }
  // The reason of a rescued recording is the failure's code, which the store
  // and the retry rules read; a type name would mean nothing to them.
  const std::string code = ki_capture ? "D-606" : std::string(diktat_codes::code_fuer_ausnahme(fehler));
  const bool retry_unsafe = ki_capture || lauf->ausgabeversuch.load();
  const std::string sprache = text_von(config().get("language", ""));
  const std::string owner = _rettung_owner(lauf->flugschreiber->kennung());
  std::optional<std::filesystem::path> gerettet = art.aus_rettung;
  if (!gerettet) {
    gerettet = diktat_journal::JOURNAL().befoerdern(
        lauf->flugschreiber->kennung(),
        {.grund = code, .sprache = sprache, .owner_key = owner, .retry_unsafe = retry_unsafe});
  }
  if (!gerettet && audio && !audio->archiv) {
    rettung::SichernAngaben angaben;
    // The samples are always at 16 kHz, whatever `sample_rate` says.
    angaben.sample_rate = 16000;
    angaben.dauer = dauer;
    angaben.grund = code;
    angaben.owner_key = owner;
    angaben.sprache = sprache;
    angaben.retry_unsafe = retry_unsafe;
    angaben.speech_started_at = lauf->speech_activity_start.load();
    gerettet = rettung::sichere(audio->ton, angaben);
  }
  if (gerettet) _rettung_melden(*gerettet);
  const std::string eid = verdrahtung::log_internal("transcribe", fehler);
  const std::string grund = ui::i18n::t(std::string(rettung::grund_schluessel(fehler)));
  std::string msg = gerettet ? ui::i18n::t("main.err.transcribe_gerettet", {{"grund", grund},
                                                                           {"datei", gerettet->filename().string()},
                                                                           {"ordner", std::string(rettung::ORDNER_NAME)},
                                                                           {"id", eid}})
                             : ui::i18n::t("main.err.transcribe_grund", {{"grund", grund}, {"id", eid}});
  if (teil_woerter > 0) msg = fenster::teil_im_verlauf_text(teil_woerter) + " " + msg;
  lauf->diktat_code.set(code);
  if (gerettet) lauf->diktat_rettung.set(gerettet->string());
  const auto davor = davor_von(fehler);
  _flug_station("erkennung_fehler",
                {{"art", typ}, {"id", eid}, {"davor", start::art_des_fehlers(davor)}, {"gesichert", gerettet.has_value()}});
  const std::string weg = lauf->weg.get();
  verdrahtung::log_zeile("diktat", fmt::format("Fehlschlag nach {:.1f} s in {}: {}{}; {} Woerter gerettet, Aufnahme {}", dauer,
                                  weg.empty() ? "unbekanntem Weg" : weg, typ + http_status(fehler),
                                  davor ? " (davor " + start::art_des_fehlers(davor) + ")" : "", teil_woerter,
                                  gerettet ? "gesichert" : "NICHT gesichert"));
  Q_EMIT sig_error(QString::fromStdString(msg));
  banner(msg, {.dauerhaft = true, .quelle = "", .stufe = std::string(meldungen::SCHLIMM)});
  Q_EMIT sig_state(QStringLiteral("idle"));
}

void Controller::einmal_aufraeumen(const std::shared_ptr<diktat::Diktatlauf>& lauf) {
  // Every run, whatever its outcome, and after the text went out.
  _maybe_adapt();
  if (!ist_aktuell(lauf)) return;
  try {
    auto aufraeumen = [this] {
      if (pill_state() == "transcribing") Q_EMIT sig_state(QStringLiteral("idle"));
    };
    if (fadenwache::im_gui_faden()) {
      aufraeumen();
    } else {
      Q_EMIT sig_gui(aufraeumen);
    }
  } catch (...) {
  }
  _melde_lauf_woerter(0);
  // Only texts that reached the history leave the model stage's emergency store.
  const auto modell = lauf->modell_lauf.get();
  lauf->modell_lauf.set(nullptr);
  if (modell && lauf->verlauf_gesichert.load()) nachbearbeitung_modell::notfall_freigeben(modell->id);
}

}  // namespace quorvel::controller
