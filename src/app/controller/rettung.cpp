// The ways back from the rescue store: recognised again into the history,
// retried through the whole dictation road, and the card that follows the
// store. Both recognitions are bound to the account frozen at their start.
#include <QMetaObject>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "account/account.h"
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/diktat/rettung_pruefung.h"
#include "core/diktat_codes.h"
#include "core/meldungen.h"
#include "core/wortzahl.h"
#include "dictation/nachbearbeitung_modell/lauf.h"
#include "dictation/nachbearbeitung_modell/texte.h"
#include "records/diktat_journal/journal.h"
#include "records/rettung/rettung.h"
#include "ui/widgets/i18n.h"
#include "ui/widgets/tray.h"

namespace quorvel::controller {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view KONTO = "account:";

// A way that ends without a word: the account or the recording moved on.
struct StillesEnde {};

// Both ways back serve a signed-in account alone; anybody else learns why.
void nur_angemeldet(Controller& c) {
  c.banner(ui::i18n::t("main.rettung.nur_angemeldet"), Controller::BannerArt{.dauerhaft = false, .quelle = {}});
}

// A retry that cannot start releases the controller, puts the pill at rest
// and says so; the recording stays for another try.
void start_gescheitert(Controller& c, const char* stelle) {
  verdrahtung::log_internal(stelle, std::current_exception());
  c._busy_beenden();
  try {
    Q_EMIT c.sig_state("idle");
  } catch (const std::exception&) {
  }
  c.banner(ui::i18n::t("home.rettung.vorschau_fehler"), Controller::BannerArt{.dauerhaft = false, .quelle = {}});
}

std::string getrimmt(const std::string& text) {
  const auto anfang = text.find_first_not_of(" \t\r\n");
  if (anfang == std::string::npos) return {};
  return text.substr(anfang, text.find_last_not_of(" \t\r\n") - anfang + 1);
}

}  // namespace

void Controller::rettung_verbinden(fenster::Hauptbruecke& b) {
  connect(&b, &fenster::Hauptbruecke::rettungVerlaufRequested, this,
          [this](const QString& pfad) { _rettung_in_verlauf(pfad.toStdString()); });
  connect(&b, &fenster::Hauptbruecke::rettungErneutRequested, this,
          [this](const QString& pfad) { _rettung_erneut(pfad.toStdString()); });
  connect(&b, &fenster::Hauptbruecke::rettungVorschauRequested, this,
          [this](const QString& pfad, const QString& owner, long long epoch) {
            _rettung_vorschau_fenster(pfad.toStdString(), owner.toStdString(), epoch);
          });
  connect(&b, &fenster::Hauptbruecke::rettungPreviewChanged, this, &Controller::_rettung_vorschau_abgleich);
  connect(&b, &fenster::Hauptbruecke::accountTransitionChanged, this, &Controller::_rettung_vorschau_abbruch);
}

void Controller::rettung_ohne_bruecke_verbinden() {
  connect(this, &Controller::sig_rettung_vorschau_fehler, this, &Controller::_on_rettung_vorschau_fehler,
          Qt::QueuedConnection);
  if (!tray_) return;
  connect(tray_.get(), &Tray::rettung_erneut, this, [this](const QString& pfad) { _rettung_erneut(pfad.toStdString()); });
  connect(tray_.get(), &Tray::rettung_vorschau, this,
          [this](const QString& pfad) { _rettung_vorschau_aus_tray(pfad.toStdString()); });
}

void Controller::_rettung_melden(std::optional<fs::path> pfad) {
  try {
    fenster::Hauptbruecke* b = bruecke();
    if (!b) return;
    if (pfad) {
      Q_EMIT b->rettungNeu(QString::fromStdString(pfad->string()));
    } else {
      QMetaObject::invokeMethod(b, [b] { b->rettung_aktualisieren(); }, Qt::QueuedConnection);
    }
  } catch (...) {
  }
}

fenster::Hauptbruecke* Controller::bruecke() const { return window_ ? window_->backend() : nullptr; }

bool Controller::rettung_beschaeftigt() const { return lage_.busy.load() || recorder() != nullptr || capture_; }

bool Controller::rettung_konto_aktuell(const RettungsKonto& konto) const noexcept {
  try {
    fenster::Hauptbruecke* b = bruecke();
    return b && b->correction_offer_valid(konto.account_id, konto.generation) &&
           account::rescue_owner_key() == konto.owner_key;
  } catch (...) {
    return false;
  }
}

std::shared_ptr<diktat::Diktatlauf> Controller::rettungslauf_einrichten(const RettungsKonto& konto,
                                                                        double sprechbeginn) {
  // A fresh run: the finished recorder of an earlier dictation gets no
  // stations from here, and every per-run value starts anew.
  auto lauf = std::make_shared<diktat::Diktatlauf>(std::make_shared<diktat_codes::Flugschreiber>());
  lauf->ausgabe_kontext.set(diktat::AusgabeKontext{konto.owner_key, konto.generation});
  const Json cleanup = config().get("cleanup", Json::object());
  if (nachbearbeitung_modell::ist_aktiv(cleanup.is_object() ? cleanup : Json::object()))
    lauf->modell_lauf.set(std::make_shared<nachbearbeitung_modell::Lauf>());
  lauf->speech_activity_start.store(sprechbeginn);
  diktatlauf_setzen(lauf);
  _serie_beginnen(sprechbeginn);
  return lauf;
}

bool Controller::_rettung_in_verlauf(const std::string& pfad) {
  fenster::Hauptbruecke* b = bruecke();
  if (!b) return false;
  RettungsKonto konto{account::rescue_owner_key(), {}, 0};
  if (!diktat::rettung_wiederholbar(konto.owner_key)) {
    nur_angemeldet(*this);
    return false;
  }
  konto.account_id = konto.owner_key.substr(KONTO.size());
  konto.generation = b->account_transition_generation();
  if (!rettung_konto_aktuell(konto)) return false;
  if (rettung_beschaeftigt()) {
    Q_EMIT sig_rettung_vorschau_fehler(QString::fromStdString(ui::i18n::t("main.rettung.beschaeftigt")),
                                       QString::fromStdString(konto.account_id), konto.generation);
    return false;
  }
  if (!_modell_bereit() || !rettung_konto_aktuell(konto)) return false;
  lage_.busy = true;
  Q_EMIT sig_state("transcribing");
  try {
    if (rettung_faden_.joinable()) rettung_faden_.join();
    rettung_faden_ = std::jthread([this, pfad, konto] {
      pthread_setname_np(pthread_self(), "rettung-verlauf");
      rettung_in_verlauf_erkennen(pfad, konto);
    });
  } catch (const std::exception&) {
    _busy_beenden();
    Q_EMIT sig_state("idle");
    return false;
  }
  return true;
}

void Controller::rettung_in_verlauf_erkennen(const std::string& pfad, const RettungsKonto& konto) {
  bool fertig = false;
  std::optional<fs::path> datei;
  diktat::DiktatTon ton;
  std::shared_ptr<diktat::Diktatlauf> lauf;
  try {
    datei = diktat::rettungs_datei(pfad);
    const auto eintrag = rettung::_eintrag(*datei);
    if (!eintrag || eintrag->owner_key != konto.owner_key) throw StillesEnde{};
    const double dauer = diktat::rettungs_dauer(eintrag->dauer_s);
    verdrahtung::log_zeile("rettung", fmt::format("in den Verlauf: Aufnahme von {:.1f}s", dauer));
    ton = diktat::rettungs_ton(*datei);
    if (!rettung_konto_aktuell(konto)) throw StillesEnde{};
    lauf = rettungslauf_einrichten(konto, eintrag->speech_started_at.value_or(0.0));
    const auto erkannt = _erkennen_nur(ton, dauer);
    const std::string text = getrimmt(erkannt ? erkannt->text : "");
    const auto danach = rettung::_eintrag(*datei);
    if (!rettung_konto_aktuell(konto) || !danach || danach->owner_key != konto.owner_key) throw StillesEnde{};
    if (text.empty()) throw std::invalid_argument("Kein Text erkannt");
    // Nothing reached a cursor: these words do not count as delivered.
    _woerter_ohne(static_cast<long long>(wortzahl::zaehle(std::string_view(text))), "vorschau");
    diktat::Ergebnisangaben angaben;
    angaben.expected_account = konto.account_id;
    _record_result(text, erkannt->language.value_or(""), dauer, 0, false, angaben);
    fertig = lauf->verlauf_gesichert.load();
    if (!fertig) throw std::invalid_argument("Verlauf nicht gesichert");
  } catch (const StillesEnde&) {
  } catch (const std::exception&) {
    verdrahtung::log_internal("rettung_in_verlauf", std::current_exception());
    if (rettung_konto_aktuell(konto))
      Q_EMIT sig_rettung_vorschau_fehler(QString::fromStdString(ui::i18n::t("home.rettung.vorschau_fehler")),
                                         QString::fromStdString(konto.account_id), konto.generation);
  }
  diktat::rettungs_ton_schliessen(ton, "rettung_in_verlauf");
  if (lauf) {
    lauf->modell_lauf.set(nullptr);
    lauf->teil_erkannt.set({});
  }
  _busy_beenden();
  Q_EMIT sig_state("idle");
  // Deleted only once the history confirmed the entry: every failure keeps
  // the recording for another try.
  if (fertig && datei) {
    rettung::entferne(*datei);
    _rettung_melden();
  }
}

bool Controller::_rettung_erneut(const std::string& pfad) {
  fenster::Hauptbruecke* b = bruecke();
  if (!b) return false;
  RettungsKonto konto{account::rescue_owner_key(), {}, b->account_transition_generation()};
  if (!diktat::rettung_wiederholbar(konto.owner_key)) {
    nur_angemeldet(*this);
    return false;
  }
  konto.account_id = konto.owner_key.substr(KONTO.size());
  if (!b->correction_offer_valid(konto.account_id, konto.generation)) return false;

  std::optional<rettung::Eintrag> eintrag;
  if (!pfad.empty()) {
    std::error_code fehler;
    if (fs::exists(pfad, fehler)) {
      for (const auto& e : rettung::alle())
        if (e.pfad.string() == pfad) eintrag = rettung::_eintrag(e.pfad);
    }
  } else {
    eintrag = rettung::neueste();
  }
  if (!rettung_konto_aktuell(konto)) return false;
  if (!eintrag) {
    banner(ui::i18n::t("main.rettung.leer"), BannerArt{.dauerhaft = true, .quelle = {}, .stufe = std::string(meldungen::SCHLIMM)});
    return false;
  }
  // A recording that may have been typed in part is only ever shown for
  // review: typing it again could put its text in twice.
  if (eintrag->retry_unsafe || !diktat_codes::direkter_neuversuch(eintrag->grund)) {
    _rettung_vorschau_aus_tray(eintrag->pfad.string());
    return false;
  }
  if (lage_.busy) {
    banner(ui::i18n::t("main.rettung.beschaeftigt"), BannerArt{.dauerhaft = false, .quelle = {}, .stufe = meldungen_leise()});
    return false;
  }
  // Loading happens on the worker: no disk work on the interface thread.
  lage_.busy = true;
  try {
    if (rettung_faden_.joinable()) rettung_faden_.join();
    rettung_faden_ = std::jthread([this, eintrag = *eintrag, konto] {
      rettung::Ton ton;
      try {
        ton = rettung::lade(eintrag.pfad);
      } catch (const std::exception&) {
        const std::string id = verdrahtung::log_internal("rettung_lade", std::current_exception());
        if (rettung_konto_aktuell(konto))
          banner(ui::i18n::t("main.rettung.kaputt", {{"datei", eintrag.name()}, {"id", id}}),
                 BannerArt{.dauerhaft = true, .quelle = {}, .stufe = std::string(meldungen::SCHLIMM)});
        _busy_beenden();
        return;
      }
      if (!rettung_konto_aktuell(konto)) {
        _busy_beenden();
        return;
      }
      verdrahtung::log_zeile("rettung", fmt::format("erneuter Anlauf auf eine Aufnahme von {:.1f}s", eintrag.dauer_s));
      banner(ui::i18n::t("main.rettung.laeuft", {{"datei", eintrag.name()}}),
             BannerArt{.dauerhaft = false, .quelle = {}, .stufe = meldungen_leise()});
      Q_EMIT sig_state("transcribing");
      std::shared_ptr<diktat::Diktatlauf> lauf;
      try {
        lauf = std::make_shared<diktat::Diktatlauf>(std::make_shared<diktat_codes::Flugschreiber>(
            diktat::retry_journal_beginnen({.dauer_s = eintrag.dauer_s,
                                    .quelle = "rettung",
                                    .owner_key = eintrag.owner_key,
                                    .speech_started_at = eintrag.speech_started_at})));
      } catch (const std::exception&) {
        // Nothing of the road ran: the recording stays for another try.
        start_gescheitert(*this, "rettung_erneut_journal");
        return;
      }
      lauf->flugschreiber->station("wiederholen", {{"datei", eintrag.name()}});
      lauf->diktat_rettung.set(eintrag.pfad.string());
      lauf->ausgabe_kontext.set(diktat::AusgabeKontext{konto.owner_key, konto.generation});
      diktatlauf_setzen(lauf);
      _diktat_lauf(diktat::diktat_ton(std::move(ton)), eintrag.dauer_s,
                   diktat::Laufart{.mitlauf = nullptr, .aus_rettung = eintrag.pfad, .warte_mods = false});
    });
  } catch (const std::exception&) {
    start_gescheitert(*this, "rettung_erneut");
    return false;
  }
  return true;
}

std::optional<diktat::Erkannt> Controller::_erkennen_nur(diktat::DiktatTon audio, double dauer,
                                                         const std::atomic<bool>* abbruch) {
  if (!audio) throw std::invalid_argument("Erfassung ohne Ton");
  if (abbruch && abbruch->load()) return std::nullopt;
  if (audio->archiv) {
    // A long take stays on disk: only the piecewise road reads it in parts.
    const auto text = _transcribe_streaming(audio, dauer, nullptr, Erfassen{.cancelled = {}, .abgebrochen = abbruch});
    if (!text || (abbruch && abbruch->load())) return std::nullopt;
    return diktat::Erkannt{.text = text->text, .language = text->language, .basis = 0.0, .segmente = std::nullopt};
  }
  auto text = _transcribe_single(audio->ton, dauer, true, abbruch);
  if (!text || (abbruch && abbruch->load())) return std::nullopt;
  return diktat::Erkannt{.text = text->text, .language = text->language, .basis = 0.0, .segmente = std::nullopt};
}

}  // namespace quorvel::controller
