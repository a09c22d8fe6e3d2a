// The rating of one dictation of the history and the copy buttons.
#include <QClipboard>
#include <QGuiApplication>

#include <charconv>
#include <cmath>

#include "account/account.h"
#include "account/konto_stand.h"
#include "app/fenster/hauptbruecke.h"
#include "app/fenster/listenregeln.h"
#include "dictation/correction/ki_dictation_corrector/run.h"
#include "records/history/history.h"
#include "ui/widgets/i18n.h"
#include "watch/qt/dictation_review.h"

namespace quorvel::fenster {
namespace {

std::string text_von(const nlohmann::ordered_json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The shortest decimal that reads back as the same number; a whole number
// keeps ".0".
std::string kurz(double wert) {
  char puffer[400];
  const double betrag = std::fabs(wert);
  // Plain digits from 1e-4 up to 1e16, an exponent outside.
  const auto format = betrag == 0.0 || (betrag >= 1e-4 && betrag < 1e16) ? std::chars_format::fixed : std::chars_format::scientific;
  const auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, wert, format);
  std::string text(puffer, fehler == std::errc{} ? ende : puffer);
  if (std::isfinite(wert) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

watch::DictationReview::Korrektur korrigieren(const std::string& original,
                                              const watch::DictationReview::KorrekturAuftrag& a) {
  ki_dictation_corrector::CorrectionCall call;
  call.resolve_provider = a.resolve_provider;
  call.model = a.model;
  call.account_id = a.account_id;
  call.cancelled = a.cancelled;
  call.provider_kind = "groq";
  call.enabled = true;
  call.timeout_s = 15;
  call.language = a.language;
  call.basic_only = true;
  const auto r = ki_dictation_corrector::correct_dictation_result(original, {}, call);
  return {r.status, r.text, r.suggestion, r.accepted()};
}

}  // namespace

void Hauptbruecke::bewertung_einrichten() {
  watch::DictationReview::Umgebung u;
  u.logout_laeuft = [this] { return logout_in_progress(); };
  u.wechsel_laeuft = [this] { return account_transition_in_progress(); };
  u.sprache = [] { return ui::i18n::current(); };
  u.version = [this] { return _get_app_version().toStdString(); };
  u.postfach_schluessel = [this] { return postfach_schluessel_ ? postfach_schluessel_() : std::string(); };
  u.pilot = [this]() -> const ki_bruecke::Pilot* { return ki_app_ ? ki_app_->groq_pilot() : nullptr; };
  u.korrigieren = korrigieren;
  dictation_review_ = new watch::DictationReview(this, std::move(u));
  connect(this, &Hauptbruecke::logoutStarted, dictation_review_, &watch::DictationReview::invalidate);
  connect(this, &Hauptbruecke::accountTransitionChanged, dictation_review_, [this](bool laeuft) {
    if (laeuft) dictation_review_->invalidate();
  });
}

QObject* Hauptbruecke::dictationReview() const { return dictation_review_; }

bool Hauptbruecke::reviewDictation(double timestamp, const QString& rating) {
  try {
    const auto st = account::load_state_strict();
    if (!st || !st->is_logged_in() || history_ == nullptr || dictation_review_ == nullptr) return false;
    const std::string key = account::account_key(st->email);
    if (history_->account_key() != key) return false;
    // Newest first, so of two dictations with one time stamp the newer counts.
    const auto eintraege = history_->items();
    if (const auto i = listenregeln::diktat_finden(eintraege, timestamp)) {
      const auto& e = eintraege[*i];
      const auto k = e.find("correction");
      const nlohmann::ordered_json korrektur = k != e.end() && k->is_object() ? *k : nlohmann::ordered_json::object();
      const std::string status = text_von(korrektur, "status");
      std::string original = text_von(e, "original_text");
      if (original.empty()) original = text_von(e, "text");
      const std::string ergebnis = status == "preview" ? text_von(e, "correction_suggestion") : text_von(e, "text");
      std::string modell = text_von(korrektur, "model");
      if (modell.empty()) modell = text_von(e, "model");
      return dictation_review_->show(original, ergebnis, status, key, key + ":" + kurz(timestamp), modell,
                                     text_von(korrektur, "provider"), rating.toStdString());
    }
    return false;
  } catch (...) {
    return false;
  }
}

bool Hauptbruecke::copyToClipboard(const QString& text) {
  try {
    QClipboard* ablage = QGuiApplication::clipboard();
    if (ablage == nullptr) return false;
    ablage->setText(text);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::fenster
