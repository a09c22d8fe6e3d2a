// Every recording ends through this one road, whoever ends it (release,
// toggle, shortcut storm, length limit, a failing backup): capture stopped,
// audio collected, journal entry opened, silence judged, and exactly one
// worker started that closes the dictation.
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <fmt/format.h>

#include "app/fenster/anzeige_texte.h"
#include "app/verdrahtung/app_log.h"
#include "app/controller/aufnahme_abschluss.h"
#include "app/start/fehler.h"
#include "app/diktat/mitlauf.h"
#include "app/verdrahtung/nachbarn.h"
#include "app/fenster/t_oder.h"
#include "app/verdrahtung/zeitgeber.h"
#include "core/json_wert.h"
#include "dictation/audio/audio_recorder.h"
#include "dictation/audio/aufnahme_speicher.h"
#include "dictation/audio/resample.h"
#include "dictation/guards/speech_guard/stille.h"
#include "dictation/triggers/hotkeys/global_hotkeys.h"
#include "models/perf_governor.h"
#include "overlays/pill/pill.h"
#include "platform/backend.h"
#include "records/diktat_journal/journal.h"
#include "records/rettung/rettung.h"

namespace quorvel::controller {
namespace {

constexpr double KURZ_ARCHIV_S = 45.0;

double wanduhr() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double zahl(const Json& u, const char* key, double vorgabe) {
  const auto it = u.find(key);
  if (it == u.end()) return vorgabe;
  return it->is_number() ? it->get<double>() : 0.0;
}


}  // namespace

// One thread per dictation. A finished one is joined when the next starts,
// the rest when the controller goes.
class Controller::Diktatfaeden {
 public:
  // Whether the started worker still runs, for the journal watchdog.
  std::function<bool()> starten(const char* name, std::function<void()> arbeit) {
    std::erase_if(faeden_, [](const Faden& f) { return !f.lebt->load(); });
    auto lebt = std::make_shared<std::atomic<bool>>(true);
    faeden_.push_back({lebt, std::jthread([name, lebt, arbeit = std::move(arbeit)] {
                         pthread_setname_np(pthread_self(), name);
                         arbeit();
                         lebt->store(false);
                       })});
    return [lebt] { return lebt->load(); };
  }

 private:
  struct Faden {
    std::shared_ptr<std::atomic<bool>> lebt;
    std::jthread faden;
  };
  std::vector<Faden> faeden_;
};

void Controller::_finish_recording() {
  lage_.diktat_schliesst = true;
  std::exception_ptr fehler;
  try {
    _finish_recording_daza();
  } catch (...) {
    fehler = std::current_exception();
  }
  // The mute guard ends on every finish, also one the core already ended.
  try {
    _discord_schutz_beenden();
  } catch (...) {
    lage_.diktat_schliesst = false;
    throw;
  }
  lage_.diktat_schliesst = false;
  if (fehler) std::rethrow_exception(fehler);
}

void Controller::_finish_recording_daza() {
  aufnahme_takte_stoppen();
  auto a = std::make_shared<Abschluss>();
  a->rec = recorder_.exchange(nullptr);
  a->lauf = mitlauf_.exchange(nullptr);
  if (!a->rec) {
    verdrahtung::log_zeile("diktat", "Ende ohne laufende Aufnahme, nichts zu beenden");
    return;
  }
  // The take's own running time, for a start that left no start time.
  const double laufzeit = a->rec->elapsed();
  auto lauf = std::make_shared<diktat::Diktatlauf>(std::make_shared<diktat_codes::Flugschreiber>());
  lauf->aufnahme_rec.set(a->rec);
  diktatlauf_.store(lauf);
  tor_urteil_.set(std::nullopt);

  long long verzug_ms = -1;
  if (auto los = hotkeys_ ? hotkeys_->zuletzt_losgelassen() : std::nullopt) {
    verzug_ms = static_cast<long long>((platform::clock()->seconds() - *los) * 1000);
  }
  _flug_station("loslassen", {{"verzug_ms", verzug_ms},
                              {"orig_sr", a->rec->orig_sr()},
                              {"spitze", a->rec->sample_spitze.load()},
                              {"mitlauf", a->lauf != nullptr},
                              {"anlauf", _anlauf_text(a->rec.get())}});

  _ton_zurueck();

  std::exception_ptr fehler;
  try {
    if (a->lauf) {
      std::exception_ptr zu;
      try {
        a->rec->schliessen();
      } catch (const std::exception&) {
        zu = std::current_exception();
      }
      _discord_schutz_beenden();
      if (zu) std::rethrow_exception(zu);
      a->audio = std::make_shared<const audio::TakeTon>(a->rec->hole_alles(true));
    } else {
      // The guard's key comes up the moment the microphone is closed.
      a->audio = std::make_shared<const audio::TakeTon>(
          discord_armed() ? a->rec->stop([this] { _discord_schutz_beenden(); }) : a->rec->stop());
    }
  } catch (const std::exception&) {
    fehler = std::current_exception();
  }
  if (fehler && !ton_nach_archivfehler(*a, fehler)) {
    // The partial text into the history, the saved beginning into the rescue
    // store, the end state: disk work for the job runner, not for the key
    // release on the interface thread. The controller stays busy until then.
    lage_.busy = true;
    // The tray and the microphone page belong to the interface thread.
    try {
      _geraet_weg_melden(*a->rec);
    } catch (const std::exception&) {
      verdrahtung::log_internal("geraet_weg", std::current_exception());
    }
    const auto abschluss = [this, a, fehler] {
      ton_verloren_abschluss(a, fehler);
      _busy_beenden();
    };
    if (!auftraege_.starten(abschluss)) abschluss();
    return;
  }
  _geraet_weg_melden(*a->rec);

  const double mono = record_start_mono_.load();
  const double wand = record_start_.load();
  a->duration = mono != 0.0 ? zeitgeber_->sekunden() - mono : wand != 0.0 ? wanduhr() - wand : laufzeit;
  // Every end of this take names its audio, also one at the silence gate.
  try {
    lauf->flugschreiber->setze_ton_s(std::max(0.0, a->duration));
  } catch (...) {
  }
  if (a->lauf) verdrahtung::log_zeile("mitlauf", "beim Loslassen: " + a->lauf->bericht());

  kurz_archiv_tauschen(*a);
  journal_eroeffnen(*a);
  archiv_rest_aufgeben(*a);
  aufnahme_guete(*a);
  const bool still = stille_tor_pruefen(*a);
  a->eigen = diktatlauf();

  std::function<bool()> lebt;
  if (still) {
    lage_.busy = true;
    Q_EMIT sig_state("transcribing");
    try {
      lebt = diktat_faeden()->starten("diktat-stille", [this, a] { stille_abschliessen(a); });
    } catch (...) {
      _start_fehler(a->audio, std::current_exception());
      _busy_beenden();
      return;
    }
  } else {
    try {
      if (json_wert::wahr(config_->get("beep", true))) play(1);
      lage_.busy = true;
      {
        std::lock_guard lock(arbeit_lock_);
        auslastung_ton_s_ = a->duration;
      }
      Q_EMIT sig_state("transcribing");
      if (a->lauf && _mitlauf_running()) {
        pill_->set_preview(fenster::t_oder("main.mitlauf.uebergabe", "Fast fertig, der letzte Teil läuft noch."));
      }
      lebt = diktat_faeden()->starten("diktat", [this, a] { erst_warten_dann_diktat(a); });
    } catch (...) {
      _start_fehler(a->audio, std::current_exception());
      return;
    }
  }
  waechter_armen(*a, std::move(lebt));
}

std::shared_ptr<Controller::Diktatfaeden> Controller::diktat_faeden() {
  if (!diktat_faeden_) diktat_faeden_ = std::make_shared<Diktatfaeden>();
  return diktat_faeden_;
}

// The watchdog thread outlives nothing: its verdict reaches only the
// controller that armed it, while that controller still runs.
void Controller::waechter_armen(const Abschluss& a, std::function<bool()> lebt) {
  if (!diktat_waechter_an_.load()) return;
  diktat_journal::JOURNAL().waechter(a.eigen->flugschreiber->kennung(), diktat_journal::frist_fuer(a.duration), std::move(lebt),
                                     [this](const std::string& kennung, std::string_view urteil) {
                                       if (Controller::laufend() == this) _diktat_waechter_fehler(kennung, urteil);
                                     });
}

// A short archived take is recognised from the batch resampler's samples,
// never mixed with the live planner's grid; the archive stays the journal's
// durable copy and is closed at once.
void Controller::kurz_archiv_tauschen(Abschluss& a) {
  a.journal_audio = a.audio;
  const bool verbraucht = a.lauf && a.lauf->planner().consumed != 0;
  if (!a.audio->archiv || a.duration >= KURZ_ARCHIV_S || verbraucht) return;
  try {
    if (auto kurz = a.rec->kurzaufnahme_original()) {
      a.audio = std::make_shared<const audio::TakeTon>(audio::TakeTon{std::move(*kurz), nullptr});
    }
  } catch (const std::exception&) {
    verdrahtung::log_internal("kurzaufnahme_original", std::current_exception());
  }
}

void Controller::journal_eroeffnen(Abschluss& a) {
  try {
    auto& journal = diktat_journal::JOURNAL();
    diktat_journal::Beginn beginn;
    beginn.dauer_s = a.duration;
    beginn.owner_key = _aufnahme_besitzer();
    if (const double start = record_start_.load(); start != 0.0) beginn.speech_started_at = start;
    const std::string kennung = journal.beginnen(beginn);
    diktatlauf()->flugschreiber->setze_kennung(kennung);
    a.rec->sicherung_journal_setzen(kennung);
    const auto& ton = a.journal_audio;
    if (auto archiv = std::dynamic_pointer_cast<const aufnahme_speicher::TonProtokoll>(ton->archiv)) {
      journal.sichern(kennung, std::move(archiv));
    } else if (!ton->archiv) {
      journal.sichern(kennung, std::shared_ptr<const std::vector<float>>(ton, &ton->ton), audio::TARGET_SR);
    }
  } catch (const std::exception&) {
    verdrahtung::log_internal("diktat_journal", std::current_exception());
  }
  if (a.audio != a.journal_audio && a.journal_audio->archiv) {
    try {
      a.journal_audio->archiv->close();
    } catch (const std::exception&) {
      verdrahtung::log_internal("archiv_kurz_schliessen", std::current_exception());
    }
  }
}

// A live run that reported the disturbance itself has told the user already.
void Controller::aufnahme_guete(const Abschluss& a) noexcept {
  try {
    const std::string bericht = a.rec->aufnahme_bericht();
    if (!bericht.empty()) verdrahtung::log_zeile("aufnahme", fmt::format("{:.1f}s Diktat: {}", a.duration, bericht));
    if (a.lauf && a.lauf->werte().tonstoerung) return;
    if (perf_governor::aufnahme_gestoert(a.rec->aussetzer.load(), a.rec->overflows.load(), a.duration)) {
      banner(fenster::t_oder("main.mitlauf.tonstoerung",
                    "Die Aufnahme hatte Aussetzer, einzelne Wörter können darin abgeschnitten sein. Schließe "
                    "Programme, die den Rechner gerade stark auslasten."),
             BannerArt{false, "mitlauf", meldungen_leise()});
    }
  } catch (...) {
  }
}

// A long take whose archive failed (a full disk, a stalled disk) is still
// whole: its beginning in the take folder, the rest in memory. It goes on as
// a take held in memory, which the journal keeps as it keeps any such take.
bool Controller::ton_nach_archivfehler(Abschluss& a, std::exception_ptr fehler) noexcept {
  try {
    auto ton = a.rec->ton_nach_archivfehler();
    if (!ton) return false;
    const std::string eid = verdrahtung::log_internal("aufnahme_archiv", fehler);
    verdrahtung::log_zeile("aufnahme", fmt::format("Aufnahmespeicher ausgefallen ({}), die ganze Aufnahme geht aus dem "
                                      "Arbeitsspeicher weiter ({:.1f}s)",
                                      eid, static_cast<double>(ton->size()) / audio::TARGET_SR));
    a.audio = std::make_shared<const audio::TakeTon>(audio::TakeTon{std::move(*ton), nullptr});
  } catch (const std::exception&) {
    verdrahtung::log_internal("aufnahme_archiv_ton", std::current_exception());
    return false;
  }
  try {
    if (auto ordner = a.rec->archiv_prefix_freigeben()) a.archiv_rest = *ordner;
  } catch (const std::exception&) {
    verdrahtung::log_internal("aufnahme_archiv_rest", std::current_exception());
  }
  return true;
}

// The failed archive's take folder goes once the journal has kept the whole
// take; until then it is the only copy on disk of its beginning.
void Controller::archiv_rest_aufgeben(const Abschluss& a) {
  if (a.archiv_rest.empty()) return;
  const std::string kennung = diktatlauf()->flugschreiber->kennung();
  auftraege_.starten([kennung, ordner = a.archiv_rest] {
    auto& journal = diktat_journal::JOURNAL();
    if (!kennung.empty() && journal.wav(kennung)) journal._weg(ordner);
  });
}

// A failing check never loses a dictation: it is recognised.
bool Controller::stille_tor_pruefen(Abschluss& a) {
  stimmgrenzfall_ = false;
  bool still = false;
  try {
    still = _mikro_ist_wirklich_still(*a.rec, a.audio);
  } catch (const std::exception&) {
    const std::string eid = verdrahtung::log_internal("stille_tor", std::current_exception());
    verdrahtung::log_zeile("stille_tor", "Pruefung warf (" + eid + "), das Diktat wird trotzdem erkannt");
    _flug_station("tor_fehler", {{"art", start::art_des_fehlers(std::current_exception())}, {"id", eid}});
    still = false;
  }
  a.u = tor_urteil_.get().value_or(Json::object());
  const Json& u = a.u;
  const std::string fehler = u.contains("fehler") && u["fehler"].is_string() ? u["fehler"].get<std::string>() : "";
  const bool abgekuerzt = u.contains("abgekuerzt") && json_wert::wahr(u["abgekuerzt"]);
  _flug_station("stille_tor", {{"still", still},
                               {"regel", u.contains("regel") ? u["regel"].get<std::string>() : "pegel"},
                               {"spitze", zahl(u, "spitze", a.rec->sample_spitze.load())},
                               {"schwelle", zahl(u, "schwelle", speech_guard::stille_schwelle())},
                               {"stimme_s", zahl(u, "stimme_s", 0.0)},
                               {"leise_s", zahl(u, "leise_s", 0.0)},
                               {"abgekuerzt", abgekuerzt},
                               {"ton_s", zahl(u, "dauer_s", 0.0)},
                               {"fehler", fehler.empty() ? "-" : fehler}});
  return still;
}

// The audio could not be collected: the live text goes to the history, the
// archive's saved beginning to the rescue store, and one message says so.
void Controller::ton_verloren_abschluss(const std::shared_ptr<Abschluss>& a, std::exception_ptr fehler) {
  const long long woerter = _mitlauf_notrettung(a->lauf);
  const auto lauf = diktatlauf();
  try {
    if (auto prefix = a->rec->archiv_prefix_freigeben()) {
      rettung::Angaben angaben;
      angaben.grund = "D-201";
      angaben.owner_key = a->rec->archiv_konto();
      if (const double start = record_start_.load(); start != 0.0) angaben.speech_started_at = start;
      if (auto gerettet = rettung::uebernehmen(*prefix, angaben)) {
        lauf->diktat_rettung.set(gerettet->string());
        _rettung_melden(*gerettet);
      }
    }
  } catch (const std::exception&) {
    verdrahtung::log_internal("aufnahme_prefix", std::current_exception());
  }
  auto& ui = verdrahtung::nachbarn::alle().oberflaeche;
  std::string msg = ui.t("main.err.record_stop", {{"err", "Fehler " + verdrahtung::log_internal("record_stop", fehler)}});
  if (lauf->diktat_rettung.get()) {
    msg = fenster::t_oder("main.aufnahme.tonanfang",
                 "Der gesicherte Anfang der Aufnahme liegt unter „Letztes Diktat“ zum Wiederholen bereit.") +
          " " + msg;
  }
  if (woerter != 0) msg = fenster::teil_im_verlauf_text(woerter) + " " + msg;
  try {
    Q_EMIT sig_state("idle");
  } catch (const std::exception&) {
  }
  _melde_lauf_woerter(0);
  _flug_station("ton_einsammeln_fehler", {{"art", start::art_des_fehlers(fehler)}});
  DiktatEnde ende;
  ende.msg = msg;
  ende.code_im_text = false;
  try {
    _diktat_ende("D-201", ende);
  } catch (...) {
    _fangzaun_notweg(nullptr, std::current_exception());
  }
}

void Controller::erst_warten_dann_diktat(const std::shared_ptr<Abschluss>& a) {
  try {
    _diktat_lauf(a->audio, a->duration, diktat::Laufart{a->lauf, std::nullopt, true});
  } catch (...) {
    verdrahtung::log_internal("diktat_lauf", std::current_exception());
  }
}

}  // namespace quorvel::controller
