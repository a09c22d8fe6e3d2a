// The rescue preview: a recording that may already have been typed in part
// is recognised once more and only shown for review in the main window;
// nothing is typed, booked, recorded or deleted. Each preview answers once:
// its text, its error, or the deadline's message.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <condition_variable>

#include "account/account.h"
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/diktat/rettung_pruefung.h"
#include "platform/backend.h"
#include "records/diktat_journal/journal.h"
#include "records/rettung/rettung.h"
#include "ui/widgets/i18n.h"

namespace quorvel::controller {

namespace fs = std::filesystem;

struct Controller::Vorschau {
  std::string pfad;
  std::string owner_key;
  long long epoch = 0;
  long long generation = 0;
  fs::path datei;
  double dauer = 0.0;
  double sprechbeginn = 0.0;
  // Set by the deadline, the reconciliation, an account change or a failed start.
  std::atomic<bool> abgebrochen{false};
  // Makes the deadline and the worker's end exclusive.
  std::mutex gate;
  std::condition_variable wecker;
  bool fertig = false;
  bool abgelaufen = false;
  // The controller goes: the deadline stops waiting and says nothing.
  bool ende = false;

  // The window still waits for this preview's answer.
  bool aktuell(const fenster::Hauptbruecke* b) const {
    return b && !b->account_transition_in_progress() && b->rettung_vorschau_epoch() == epoch &&
           account::rescue_owner_key() == owner_key;
  }
};

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void Controller::_rettung_vorschau_aus_tray(const std::string& pfad) {
  show_window();
  if (einrichtung_vorn()) return;
  if (fenster::Hauptbruecke* b = bruecke()) b->rettungVorschauStart(q(pfad));
}

bool Controller::_rettung_vorschau_fenster(const std::string& pfad, const std::string& owner_key, long long epoch) {
  fenster::Hauptbruecke* b = bruecke();
  if (!b || b->account_transition_in_progress() || b->rettung_vorschau_epoch() != epoch) return false;
  const auto fehler = [&](const char* schluessel) {
    Q_EMIT b->rettungVorschauFehler(q(pfad), q(owner_key), epoch, q(ui::i18n::t(schluessel)));
    return false;
  };
  if (!_modell_bereit()) return fehler("home.rettung.vorschau_fehler");
  const std::string jetzt = account::rescue_owner_key();
  if (jetzt.empty() || jetzt != owner_key) return fehler("home.rettung.vorschau_fehler");
  auto v = std::make_shared<Vorschau>();
  try {
    v->datei = diktat::rettungs_datei(pfad);
    const auto eintrag = rettung::_eintrag(v->datei);
    if (!eintrag || eintrag->owner_key != owner_key) throw std::invalid_argument("fremde oder eigentuemerlose WAV");
    v->dauer = diktat::rettungs_dauer(eintrag->dauer_s);
    v->sprechbeginn = eintrag->speech_started_at.value_or(0.0);
  } catch (const std::exception&) {
    return fehler("home.rettung.vorschau_fehler");
  }
  if (lage_.busy) {
    // A dictation hanging past its deadline still holds the controller.
    const auto lauf = diktatlauf();
    const auto code = lauf && lauf->flugschreiber ? lauf->flugschreiber->code() : std::nullopt;
    return fehler(code.value_or("") == "D-904" ? "home.rettung.vorschau_zeit" : "main.rettung.beschaeftigt");
  }
  if (recorder() || capture_) return fehler("main.rettung.beschaeftigt");
  if (!_modell_bereit()) return fehler("home.rettung.vorschau_fehler");

  v->pfad = pfad;
  v->owner_key = owner_key;
  v->epoch = epoch;
  v->generation = b->account_transition_generation();
  lage_.busy = true;
  vorschau_.set(v);
  Q_EMIT sig_state("transcribing");
  try {
    if (vorschau_frist_faden_.joinable()) vorschau_frist_faden_.join();
    if (rettung_vorschau_faden_.joinable()) rettung_vorschau_faden_.join();
    vorschau_frist_faden_ = std::jthread([this, v](std::stop_token halt) {
      const std::stop_callback beim_ende(halt, [v] {
        {
          std::scoped_lock l(v->gate);
          v->ende = true;
        }
        v->abgebrochen = true;
        v->wecker.notify_all();
      });
      vorschau_frist(v);
    });
    rettung_vorschau_faden_ = std::jthread([this, v] {
      pthread_setname_np(pthread_self(), "rettung-vorscha");
      vorschau_erkennen(v);
    });
  } catch (const std::exception&) {
    {
      std::scoped_lock l(v->gate);
      v->fertig = true;
      v->abgebrochen = true;
    }
    v->wecker.notify_all();
    _busy_beenden();
    vorschau_.set(nullptr);
    Q_EMIT sig_state("idle");
    return fehler("home.rettung.vorschau_fehler");
  }
  return true;
}

void Controller::vorschau_erkennen(const std::shared_ptr<Vorschau>& v) {
  std::optional<diktat::Erkannt> ergebnis;
  std::string meldung;
  diktat::DiktatTon ton;
  std::shared_ptr<diktat::Diktatlauf> lauf;
  try {
    ton = diktat::rettungs_ton(v->datei);
    if (!v->abgebrochen) {
      lauf = rettungslauf_einrichten(RettungsKonto{v->owner_key, {}, v->generation}, v->sprechbeginn);
      ergebnis = _erkennen_nur(ton, v->dauer, &v->abgebrochen);
      if (!ergebnis || ergebnis->text.find_first_not_of(" \t\r\n") == std::string::npos)
        meldung = ui::i18n::t("home.rettung.vorschau_fehler");
    }
  } catch (const std::exception&) {
    verdrahtung::log_internal("rettung_vorschau", std::current_exception());
    meldung = ui::i18n::t("home.rettung.vorschau_fehler");
  }
  diktat::rettungs_ton_schliessen(ton, "rettung_vorschau_ton");
  bool zugelassen;
  {
    std::scoped_lock l(v->gate);
    zugelassen = !v->abgelaufen && !v->abgebrochen;
    v->fertig = true;
  }
  v->wecker.notify_all();
  if (lauf) {
    lauf->modell_lauf.set(nullptr);
    lauf->teil_erkannt.set({});
  }
  _busy_beenden();
  // A preview admitted meanwhile keeps its own state.
  vorschau_.mit([&v](std::shared_ptr<Vorschau>& laufend) {
    if (laufend == v) laufend.reset();
  });
  Q_EMIT sig_state("idle");

  fenster::Hauptbruecke* b = bruecke();
  if (!zugelassen || !v->aktuell(b)) return;
  const auto eintrag = rettung::_eintrag(v->datei);
  const bool noch_eigen = eintrag && eintrag->owner_key == v->owner_key;
  if (!meldung.empty() || !noch_eigen) {
    Q_EMIT b->rettungVorschauFehler(q(v->pfad), q(v->owner_key), v->epoch,
                                    q(meldung.empty() ? ui::i18n::t("home.rettung.vorschau_fehler") : meldung));
  } else if (ergebnis) {
    Q_EMIT b->rettungVorschauBereit(q(v->datei.string()), q(v->owner_key), v->epoch, q(ergebnis->text));
  }
}

void Controller::vorschau_frist(const std::shared_ptr<Vorschau>& v) {
  const double frist = std::max(0.01, diktat_journal::frist_fuer(v->dauer));
  {
    std::unique_lock l(v->gate);
    const auto uhr = platform::clock();
    if (uhr->wait_for(v->wecker, l, platform::Micros(static_cast<long long>(frist * 1e6)),
                      [&] { return v->fertig || v->ende; }))
      return;
    v->abgelaufen = true;
    v->abgebrochen = true;
  }
  fenster::Hauptbruecke* b = bruecke();
  if (v->aktuell(b))
    Q_EMIT b->rettungVorschauFehler(q(v->pfad), q(v->owner_key), v->epoch, q(ui::i18n::t("home.rettung.vorschau_zeit")));
}

void Controller::_rettung_vorschau_abgleich() {
  const auto v = vorschau_.get();
  if (!v || v->abgebrochen) return;
  if (!v->aktuell(bruecke())) v->abgebrochen = true;
}

void Controller::_rettung_vorschau_abbruch(bool active) {
  if (!active) return;
  if (const auto v = vorschau_.get()) v->abgebrochen = true;
}

void Controller::_on_rettung_vorschau_fehler(const QString& message, const QString& account_id, long long generation) {
  fenster::Hauptbruecke* b = bruecke();
  if (b && b->correction_offer_valid(account_id.toStdString(), generation))
    banner(message.toStdString(), BannerArt{.dauerhaft = false, .quelle = {}, .stufe = meldungen_leise()});
}

}  // namespace quorvel::controller
