// The AI dictation: the recording is recognised completely, corrected by
// the provider the user chose, checked again and typed at most once. What
// goes out is the corrected text, or the unchanged recognised text when the
// user asked for it or the correction gave nothing accepted; never both, and
// a part that arrived is never sent again. Whenever account, AI choice,
// model release or target window changed, nothing is typed: the recognised
// text goes into the history for review and the dictation ends with a code.
#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>

#include "account/konto_stand.h"
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/diktat/einmalweg.h"
#include "app/start/fehler.h"
#include "app/diktat/ki_diktat_plan.h"
#include "app/fenster/t_oder.h"
#include "core/text/utf8_text.h"
#include "core/wortzahl.h"
#include "dictation/correction/ki_correction_service.h"
#include "dictation/injection/injector/text_injector.h"
#include "platform/backend.h"
#include "records/history/history.h"

namespace quorvel::controller {
namespace {

using ki_correction_service::CorrectionPlan;
using ki_correction_service::CorrectionResult;

// Both the controller's wait and the limit handed to the correction.
constexpr double KI_CORRECTION_TIMEOUT_S = 60.0;
constexpr platform::Micros WARTE_SCHEIBE{50000};

constexpr std::array<std::string_view, 16> BEKANNTE_STATUS = {
    "timeout", "context_limit", "cancelled", "context_changed", "review", "invalid_response", "empty", "incomplete",
    "unchanged", "auth", "rate_limit", "quota", "error", "skipped", "model_missing", "corrected"};

const std::string WECHSEL = "main.ki_diktat.wechsel";

std::string owner_key_von(const diktat::KiDiktatPlan& plan) { return "account:" + plan.account_id; }

// The correction thread's answer, written once; `finished` last.
struct Ergebniskasten {
  std::mutex m;
  std::condition_variable cv;
  std::optional<CorrectionResult> ergebnis;
  bool finished = false;

  void ablegen(CorrectionResult r) {
    {
      std::scoped_lock lock(m);
      ergebnis = std::move(r);
      finished = true;
    }
    cv.notify_all();
  }
};

struct Wartefazit {
  std::optional<CorrectionResult> ergebnis;
  bool abgelaufen = false;
};

// Waits on the dictation thread until the correction answers, the user asks
// for the recognised text or the time limit expires. The user's request
// wins over an answer of the same moment; an answer after the wait ended is
// never read.
Wartefazit abwarten(Ergebniskasten& kasten, std::stop_source& anfrage, const std::string& original,
                    platform::Micros frist) {
  auto& uhr = *platform::clock();
  std::unique_lock lock(kasten.m);
  while (!anfrage.stop_requested()) {
    const auto rest = frist - uhr.now();
    if (rest <= platform::Micros::zero()) {
      if (kasten.finished) return {kasten.ergebnis, false};
      anfrage.request_stop();
      return {CorrectionResult{original, "timeout", {}}, true};
    }
    if (uhr.wait_for(kasten.cv, lock, std::min(WARTE_SCHEIBE, rest),
                     [&] { return kasten.finished || anfrage.stop_requested(); }) &&
        kasten.finished) {
      return {kasten.ergebnis, false};
    }
  }
  return {kasten.finished ? kasten.ergebnis : std::nullopt, false};
}

std::string status_fuer_log(const std::optional<CorrectionResult>& ergebnis) {
  if (!ergebnis) return "error";
  const bool bekannt =
      std::find(BEKANNTE_STATUS.begin(), BEKANNTE_STATUS.end(), ergebnis->status) != BEKANNTE_STATUS.end();
  return bekannt ? ergebnis->status : "error";
}

Json correction_angabe(const diktat::KiDiktatPlan& plan, const std::string& status, bool changed) {
  return Json{{"provider", plan.provider_kind}, {"model", plan.model}, {"status", status}, {"changed", changed}};
}

}  // namespace

bool Controller::_ki_diktat_uebergang_gueltig(const diktat::KiDiktatPlan& plan) const noexcept {
  try {
    const fenster::Hauptbruecke* b = bruecke();
    const bool laeuft = b && b->account_transition_in_progress();
    const long long generation = b ? b->account_transition_generation() : 0;
    return !laeuft && generation == plan.account_generation;
  } catch (...) {
    return false;
  }
}

bool Controller::_ki_diktat_konto_gueltig(const diktat::KiDiktatPlan& plan) const noexcept {
  try {
    if (!_ki_diktat_uebergang_gueltig(plan)) return false;
    const auto* ki = window_ ? window_->ki_korrektur() : nullptr;
    return ki && ki->execution_access_account_id() == plan.account_id &&
           _aufnahme_besitzer() == owner_key_von(plan);
  } catch (...) {
    return false;
  }
}

bool Controller::_ki_diktat_ziel_gueltig(const diktat::KiDiktatPlan& plan, bool fokus) const noexcept {
  try {
    constexpr std::array<std::string_view, 3> ARTEN = {"local", "openai", "groq"};
    if (std::find(ARTEN.begin(), ARTEN.end(), plan.provider_kind) == ARTEN.end()) return false;
    if (!_ki_diktat_konto_gueltig(plan)) return false;
    const auto* ki = window_ ? window_->ki_korrektur() : nullptr;
    if (!ki || !diktat::ki_wahl_gilt(plan, *ki, &ki_bruecke::MODELS())) return false;
    return !fokus || (plan.ziel_hwnd && injector::TextInjector::vordergrund_hwnd() == plan.ziel_hwnd);
  } catch (...) {
    return false;
  }
}

void Controller::_ki_original_anfordern() noexcept {
  try {
    ki_original_request_.mit([](std::optional<std::stop_source>& anfrage) {
      if (anfrage) anfrage->request_stop();
    });
  } catch (...) {
  }
}

void Controller::_ki_diktat_volltext(diktat::DiktatTon audio, double dauer,
                                     const std::shared_ptr<diktat::Mitlauf>& mitlauf, bool streaming,
                                     const diktat::KiDiktatPlan& plan) {
  const auto lauf = eigener_lauf();
  if (!lauf) return;
  lauf->weg.set("ki_volltext");
  std::stop_source anfrage;
  // The one-shot road asks a flag; it follows the event.
  ki_voice::Abbruch abgebrochen{false};
  std::stop_callback spiegel(anfrage.get_token(), [&abgebrochen] { abgebrochen.store(true); });

  std::optional<ki_voice::RecognizedText> erkannt;
  if (streaming) {
    erkannt = _transcribe_streaming(audio, dauer, mitlauf, Erfassen{.cancelled = anfrage.get_token(), .abgebrochen = nullptr});
  } else {
    std::vector<float> puffer;
    erkannt = _transcribe_single(diktat::ton_ganz(audio, puffer), dauer, true, &abgebrochen);
  }
  if (!erkannt) return;
  const std::string original(text::strip_utf8(erkannt->text));
  if (original.empty()) return;
  ut_melde(&Controller::sig_untertitel_verbessern, original);
  const std::string lang = erkannt->language;
  const auto fehler = [&](const std::string& code, const std::string& message, const KiFehlerArt& art = {}) {
    _ki_diktat_fehler(original, lang, dauer, audio, code, message, plan, art);
  };

  const CorrectionPlan korrektur{.provider_kind = plan.provider_kind,
                                 .model = plan.model,
                                 .account_id = plan.account_id,
                                 .confirmed_spellings = plan.spellings,
                                 .language = lang};
  if (!_ki_diktat_konto_gueltig(plan)) {
    return fehler("D-603", fenster::t_oder(WECHSEL, "Konto oder Zielfenster geändert. Original prüfen."));
  }

  // The event exists before the flag says so, and the flag goes first.
  const auto anfrage_zeigen = [this](const std::optional<std::stop_source>& ereignis) {
    if (ereignis) {
      ki_original_request_.set(ereignis);
      lage_.ki_original_request = true;
    } else {
      lage_.ki_original_request = false;
      ki_original_request_.set(std::nullopt);
    }
    Q_EMIT sig_ki_original_offer(ereignis.has_value());
  };
  anfrage_zeigen(anfrage);
  Wartefazit fazit;
  try {
    const auto frist = platform::clock()->now() + std::chrono::duration_cast<platform::Micros>(
                                                      std::chrono::duration<double>(KI_CORRECTION_TIMEOUT_S));
    ki_types::ProviderResolver resolver;
    if (const auto* ki = window_ ? window_->ki_korrektur() : nullptr) {
      const auto* pilot = ki->groq_pilot();
      resolver = plan.provider_kind == "groq" ? (pilot ? pilot->resolve() : nullptr) : ki->providers();
    }
    auto kasten = std::make_shared<Ergebniskasten>();
    const bool gestartet = ki_faeden_.starten(
        [this, kasten, anfrage, original, korrektur, plan, resolver](std::stop_token halt) mutable {
          // At quit the running correction is told to stop as well.
          std::stop_callback beim_beenden(halt, [&anfrage] { anfrage.request_stop(); });
          try {
            kasten->ablegen(ki_correction_service::run_correction(
                original, korrektur,
                {.resolve_provider = resolver,
                 .cancelled = anfrage.get_token(),
                 // The user may look at another window while waiting.
                 .context_valid = [this, plan] { return _ki_diktat_ziel_gueltig(plan, false); },
                 .enabled = true,
                 .timeout_s = KI_CORRECTION_TIMEOUT_S}));
          } catch (const std::exception& e) {
            verdrahtung::log_zeile("ki_diktat_correction", start::art_von(e));
            kasten->ablegen(CorrectionResult{original, "error", {}});
          }
        },
        "ki-korrektur");
    if (!gestartet) kasten->ablegen(CorrectionResult{original, "error", {}});
    fazit = abwarten(*kasten, anfrage, original, frist);
  } catch (...) {
    anfrage_zeigen(std::nullopt);
    throw;
  }
  anfrage_zeigen(std::nullopt);

  const auto& ergebnis = fazit.ergebnis;
  const bool original_requested = anfrage.stop_requested() && !fazit.abgelaufen;
  verdrahtung::log_zeile("ki_diktat_ergebnis", "status=" + status_fuer_log(ergebnis) + " vorschlag=" +
                                      (ergebnis && !ergebnis->suggestion.empty() ? "True" : "False"));
  const bool original_fallback = !original_requested && (!ergebnis || !ergebnis->accepted());
  // A choice or model release that changed during the correction is a
  // change like that of the account: the recognised text does not stand in.
  const bool gewechselt =
      original_fallback && ergebnis && !ki_correction_service::original_einfuegen_erlaubt(ergebnis->status);
  if (gewechselt || !_ki_diktat_konto_gueltig(plan)) {
    return fehler("D-603", fenster::t_oder(WECHSEL, "Konto oder Zielfenster geändert. Original prüfen."));
  }
  const std::string text = original_requested || original_fallback ? original : ergebnis->text;

  std::recursive_mutex eigene_sperre;
  fenster::Hauptbruecke* b = bruecke();
  std::unique_lock sperre(b ? b->ki_delivery_lock() : eigene_sperre);
  if (!_ki_diktat_konto_gueltig(plan)) return fehler("D-603", fenster::t_oder(WECHSEL, "Konto geändert. Original prüfen."));
  std::string token;
  try {
    const Json stand = bausteine_.konto_laden();
    if (account::is_logged_in(stand) && account::account_key(account::email(stand)) == plan.account_id) {
      token = account::access_token(stand);
    }
  } catch (...) {
    token.clear();
  }
  if (!_ausgabe_konto_gueltig(std::nullopt, true)) return;

  const auto injektor = text_injector();
  const auto bilanz_vorher = injektor ? injektor->bilanz : nullptr;
  lauf->ausgabeversuch.store(true);
  try {
    Q_EMIT sig_pill_phase(QStringLiteral("inserting"));
    require_legal_proof();
    if (!injektor) throw std::runtime_error("kein Injektor");
    // The text may go only into the window of the recording start.
    injektor->insert(text, plan.ziel_hwnd, plan.ziel_hwnd.has_value(),
                     [this, plan] { return _ki_diktat_uebergang_gueltig(plan); });
  } catch (const std::exception& e) {
    verdrahtung::log_zeile("ki_diktat_insert", start::art_von(e));
  }
  const bool eingefuegt = injektor && injektor->bilanz != bilanz_vorher;
  const auto ist = eingefuegt ? std::max<std::int64_t>(0, injektor->bilanz->ist.load()) : 0;
  const std::string zugestellt(text::utf8_prefix(text, static_cast<std::size_t>(ist)));
  const bool alles = zugestellt == text;
  if (!zugestellt.empty()) {
    lauf->zugestellt.fetch_add(static_cast<long long>(text::utf8_length(zugestellt)));
    if (_ki_diktat_konto_gueltig(plan) || history_->account_key() == plan.account_id) {
      std::string status = "partial";
      if (alles) status = original_requested ? "original_requested" : original_fallback ? "original_fallback" : "inserted";
      std::optional<std::string> vorschlag;
      if (original_fallback && ergebnis && ergebnis->status == "review" && !ergebnis->suggestion.empty()) {
        vorschlag = ergebnis->suggestion;
      }
      _record_result(zugestellt, lang, dauer, 0, true,
                     {.expected_account = plan.account_id,
                      .original_text = original,
                      .correction_suggestion = vorschlag,
                      .correction = correction_angabe(plan, status, zugestellt != original),
                      .private_result = false,
                      .notfall_lauf = std::nullopt});
      _ingest_words(diktat::woerter_in(zugestellt), plan.account_id,
                    token.empty() ? std::nullopt : std::optional<std::string>(token));
    }
  }
  sperre.unlock();

  if (!zugestellt.empty() && !lauf->verlauf_gesichert.load()) {
    return fehler("D-604", fenster::t_oder("main.ki_diktat.rettung", "Text eingefügt, aber Verlauf nicht gesichert."));
  }
  if (injektor && injektor->grund == injector::GRUND_ZIEL_GEWECHSELT) {
    return fehler("D-603", fenster::t_oder(WECHSEL, "Zielfenster geändert. Original prüfen."));
  }
  if (!alles || (injektor && injektor->blocked)) {
    if (zugestellt.empty() && injektor && injektor->kein_ziel()) {
      return fehler("D-604",
                    fenster::t_oder("main.ki_diktat.kein_schreibfeld",
                           "Kein Schreibfeld aktiv. Klicke vor dem nächsten Diktat in das gewünschte Textfeld. "
                           "Dein Original ist hier erhalten."),
                    {.suggestion = {}, .still = true});
    }
    return fehler("D-604", fenster::t_oder("main.ki_diktat.zustellung", "Text nicht vollständig eingefügt. Original prüfen."));
  }
  banner_loeschen("diktat");
}

void Controller::_ki_diktat_fehler(const std::string& original, const std::string& lang, double dauer,
                                   const diktat::DiktatTon& audio, const std::string& code, const std::string& message,
                                   const diktat::KiDiktatPlan& plan, const KiFehlerArt& art) {
  const auto lauf = eigener_lauf();
  const bool owner_ok = _ki_diktat_konto_gueltig(plan);
  if (!original.empty() && owner_ok) {
    _woerter_ohne(diktat::woerter_in(original), "ki_fehler");
    if (lauf && !lauf->verlauf_gesichert.load()) {
      // Not delivered: the record checks the owner against the disk again.
      _record_result(original, lang, dauer, 0, false,
                     {.expected_account = plan.account_id,
                      .original_text = std::nullopt,
                      .correction_suggestion = art.suggestion,
                      .correction = correction_angabe(plan, "preview", false),
                      .private_result = false,
                      .notfall_lauf = std::nullopt});
    }
  }
  if (lauf) {
    lauf->diktat_code.set(code);
    lauf->still.store(art.still);
  }
  _diktat_ende(code, DiktatEnde{.audio = audio,
                                .msg = message,
                                .hinweis_pruefer = {},
                                .schon_gemeldet = false,
                                .pille = true,
                                .code_im_text = true,
                                .idle_vor_hinweis = false});
}

}  // namespace quorvel::controller
