// Whom the output of a dictation belongs to, checked at every boundary where
// text leaves the program, and the partial text a failed dictation keeps.
#include "app/verdrahtung/app_log.h"
#include "app/controller/controller.h"
#include "app/diktat/einmalweg.h"
#include "core/text/utf8_text.h"
#include "dictation/textrules/diktat_text.h"
#include "platform/backend.h"
#include "records/diktat_journal/journal.h"
#include "records/history/history.h"

namespace quorvel::controller {
namespace {

constexpr int BESITZER_NEU_LESEN = 3;
constexpr platform::Micros BESITZER_PAUSE{50000};

// What a worker bound at its start. Kept per thread and per controller, so
// a newer recording that rebinds the controller leaves a running job alone.
struct Bindung {
  std::uint64_t controller = 0;
  std::optional<diktat::AusgabeKontext> context;
  std::shared_ptr<diktat::Diktatlauf> lauf;
  std::optional<account::Besitz> besitz;
};

thread_local Bindung bindung;

const Bindung* eigene(std::uint64_t kennung) { return bindung.controller == kennung ? &bindung : nullptr; }

bool ist_besitzer(const std::string& owner) { return owner == "local" || owner.rfind("account:", 0) == 0; }

}  // namespace

std::uint64_t Controller::neue_bindungs_kennung() {
  static std::atomic<std::uint64_t> zaehler{0};
  return ++zaehler;
}

void Controller::_ausgabe_snapshot_binden() {
  bindung = Bindung{.controller = bindungs_kennung_, .context = ausgabe_account_context_.get(), .lauf = diktatlauf(),
                    .besitz = ausgabe_besitz_.get()};
}

std::shared_ptr<diktat::Diktatlauf> Controller::eigener_lauf() const {
  if (const auto* b = eigene(bindungs_kennung_); b && b->lauf) return b->lauf;
  return diktatlauf();
}

bool Controller::ist_aktuell(const std::shared_ptr<diktat::Diktatlauf>& lauf) const {
  const auto jetzt = diktatlauf();
  return (jetzt ? jetzt->flugschreiber : nullptr) == (lauf ? lauf->flugschreiber : nullptr);
}

std::optional<diktat::AusgabeKontext> Controller::_ausgabe_context_holen() const {
  if (const auto* b = eigene(bindungs_kennung_)) return b->context;
  return ausgabe_account_context_.get();
}

std::optional<account::Besitz> Controller::_ausgabe_besitz_holen() const {
  if (const auto* b = eigene(bindungs_kennung_)) return b->besitz;
  return ausgabe_besitz_.get();
}

void Controller::_ausgabe_besitz_setzen(std::optional<account::Besitz> besitz) {
  if (eigene(bindungs_kennung_) != nullptr) {
    bindung.besitz = std::move(besitz);
  } else {
    ausgabe_besitz_.set(std::move(besitz));
  }
}

account::Besitz Controller::_besitz_jetzt(const std::string& erwartet) {
  auto besitz = account::besitz_lesen();
  for (int i = 0; i < BESITZER_NEU_LESEN && besitz.owner.empty() && !erwartet.empty(); ++i) {
    platform::clock()->sleep_for(BESITZER_PAUSE);
    besitz = account::besitz_lesen();
  }
  return besitz;
}

bool Controller::_ausgabe_konto_gueltig(const std::optional<diktat::AusgabeKontext>& kontext, bool platte,
                                        bool allow_finished) {
  const bool eigen = !kontext.has_value();
  std::optional<diktat::AusgabeKontext> ctx = kontext;
  if (eigen) {
    ctx = _ausgabe_context_holen();
    const auto* b = eigene(bindungs_kennung_);
    if (b != nullptr && b->lauf && !ist_aktuell(b->lauf)) return false;
    const auto lauf = b != nullptr && b->lauf ? b->lauf : diktatlauf();
    if (!allow_finished && lauf && lauf->flugschreiber && lauf->flugschreiber->beendet()) return false;
  }
  if (!ctx) return true;
  try {
    auto* bruecke = window() != nullptr ? window()->backend() : nullptr;
    const long long generation = bruecke != nullptr ? bruecke->account_transition_generation() : 0;
    const bool wechsel =
        bruecke != nullptr && (bruecke->account_transition_in_progress() || bruecke->logout_in_progress());
    const auto lokal_gilt = [&] { return ctx->generation == generation && !wechsel; };
    const auto besitz = _ausgabe_besitz_holen();
    if (!platte && besitz && besitz->owner == ctx->besitzer && ist_besitzer(ctx->besitzer) &&
        account::besitz_unveraendert(*besitz)) {
      return lokal_gilt();
    }
    const auto jetzt = _besitz_jetzt(ctx->besitzer);
    bool antwort = false;
    if (jetzt.owner == ctx->besitzer) {
      if (ctx->besitzer == "local") {
        antwort = lokal_gilt();
      } else if (ctx->besitzer.rfind("account:", 0) == 0) {
        antwort = bruecke != nullptr && bruecke->correction_offer_valid(ctx->besitzer.substr(8), ctx->generation);
      }
    }
    if (eigen) _ausgabe_besitz_setzen(antwort ? std::optional(jetzt) : std::nullopt);
    return antwort;
  } catch (...) {
    return false;
  }
}

std::string Controller::_aufnahme_besitzer() const {
  if (auto rettung = aufnahme_rettung_owner_key_.get()) return *rettung;
  return aufnahme_owner_key_.get();
}

std::string Controller::_rettung_owner(const std::string& diktat_id) const {
  std::string kennung = diktat_id;
  if (kennung.empty()) {
    if (const auto lauf = diktatlauf(); lauf && lauf->flugschreiber) kennung = lauf->flugschreiber->kennung();
  }
  if (!kennung.empty()) {
    if (auto eintrag = diktat_journal::JOURNAL().eintrag(kennung)) return eintrag->owner_key;
  }
  return _aufnahme_besitzer();
}

long long Controller::_teiltext_retten() {
  const auto lauf = eigener_lauf();
  if (!lauf) return 0;
  const auto stuecke = lauf->teil_erkannt.get();
  std::string text;
  for (const auto& s : stuecke) text += s;
  // The pieces are kept as recognised; a blocked word must not reach the
  // history through them, and without the stage nothing goes there.
  try {
    text = std::string(text::strip_utf8(diktat_text::sperrwoerter(text, config().get("cleanup", {}), dict_data_)));
  } catch (const std::exception&) {
    return 0;
  }
  if (text.empty()) return 0;
  const auto woerter = diktat::woerter_in(text);
  if (lauf->verlauf_gesichert.load()) return woerter;
  try {
    _record_result(text, "", 0.0, 0, false);
    // The record answers for itself: a refused owner or a failed write
    // leaves the mark unset, and then nothing may claim the text is saved.
    if (!lauf->verlauf_gesichert.load()) return 0;
  } catch (const std::exception&) {
    try {
      history::AddOptionen ohne_statistik;
      ohne_statistik.record_stats = false;
      history().add(text, "", 0.0, {}, ohne_statistik);
    } catch (const std::exception&) {
      return 0;
    }
  }
  lauf->verlauf_gesichert.store(true);
  verdrahtung::log_zeile("teilrettung", std::to_string(woerter) + " Woerter aus " + std::to_string(stuecke.size()) +
                               " Stueck(en) in den Verlauf gerettet");
  return woerter;
}

}  // namespace quorvel::controller
