#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "core/crypto_store.h"
#include "core/text/utf8_text.h"
#include "core/wortzahl.h"
#include "records/history/history_intern.h"
#include "records/stats.h"

namespace quorvel::history {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t MAX_VORSCHLAG = 100000;
constexpr std::size_t MAX_KORREKTUR_WERT = 256;

std::mutex grenzen_sperre;
std::pair<long long, long long> grenzen_aktuell{50, 50};

// Text that cannot be written as UTF-8 (a lone surrogate half, any broken
// byte) becomes U+FFFD rather than costing the save.
std::string sauber(std::string_view text) { return text::repair_utf8(text); }

void pruefe_zeit(double t, const char* meldung) {
  if (!std::isfinite(t) || t <= 0) throw std::invalid_argument(meldung);
}

// The text form Python would print for a correction value.
std::size_t textlaenge(const Json& wert) {
  if (wert.is_boolean()) return wert.get<bool>() ? 4 : 5;
  return text::utf8_length(wert.get_ref<const std::string&>());
}

void pruefe_korrektur(const Json& korrektur) {
  static const std::array<std::string_view, 4> SCHLUESSEL = {"model", "status", "provider", "changed"};
  const auto ungueltig = [] { return std::invalid_argument("invalid_correction"); };
  if (!korrektur.is_object()) throw ungueltig();
  for (const auto& [k, v] : korrektur.items()) {
    if (std::find(SCHLUESSEL.begin(), SCHLUESSEL.end(), k) == SCHLUESSEL.end()) throw ungueltig();
  }
  for (const auto& [k, v] : korrektur.items()) {
    if (!v.is_string() && !v.is_boolean()) throw ungueltig();
  }
  for (const auto& [k, v] : korrektur.items()) {
    if (textlaenge(v) > MAX_KORREKTUR_WERT) throw ungueltig();
  }
}

// Splits `liste` into the entries stamped `ts` and the rest, both in order.
std::pair<Liste, Liste> teile(const Liste& liste, double ts) {
  std::pair<Liste, Liste> teile;
  for (const auto& e : liste) (zeit_von(e) == ts ? teile.first : teile.second).push_back(e);
  return teile;
}

Liste umgekehrt(const Liste& liste) { return Liste(liste.rbegin(), liste.rend()); }

}  // namespace

std::pair<long long, long long> aktuelle_grenzen() {
  const std::lock_guard lock(grenzen_sperre);
  return grenzen_aktuell;
}

void setze_aktuelle_grenzen(long long items, long long trash) {
  const std::lock_guard lock(grenzen_sperre);
  grenzen_aktuell = {std::max(1LL, items), std::max(1LL, trash)};
}

std::optional<Eintrag> History::add(std::string_view text, std::string_view language, double duration,
                                    std::string_view model, const AddOptionen& o) {
  const std::string text_s = sauber(text), original_s = sauber(o.original_text);
  const std::string sprache_s = sauber(language), modell_s = sauber(model);
  const double booking_ts = o.ts ? *o.ts : uhr_();
  pruefe_zeit(booking_ts, "invalid_timestamp");
  if (o.activity_ts) {
    for (const double t : *o.activity_ts) pruefe_zeit(t, "invalid_activity_timestamp");
  }
  std::optional<std::string> erwartet;
  if (o.expected_account) erwartet = schluessel(*o.expected_account);
  std::shared_ptr<stats::Stats> statistik;
  Eintrag eintrag;
  {
    const std::lock_guard lock(_lock);
    if (erwartet && _account_key != *erwartet) return std::nullopt;
    if (erwartet) {
      // Only figures of the same account book this dictation.
      try {
        auto s = stats::get();
        if (s && s->key() == *erwartet) statistik = std::move(s);
      } catch (...) {
      }
    }
    eintrag = Eintrag{{"ts", booking_ts},
                      {"text", text_s},
                      {"language", sprache_s},
                      {"duration", std::nearbyint(duration * 100.0) / 100.0},
                      {"words", wortzahl::zaehle(std::string_view(text_s))}};
    if (!o.record_stats) eintrag["record_stats"] = false;
    if (o.activity_ts) eintrag["activity_ts"] = *o.activity_ts;
    if (!modell_s.empty()) eintrag["model"] = modell_s;
    if (!original_s.empty() && original_s != text_s) eintrag["original_text"] = original_s;
    if (!o.correction_suggestion.empty()) {
      if (text::utf8_length(o.correction_suggestion) > MAX_VORSCHLAG) {
        throw std::invalid_argument("invalid_correction_suggestion");
      }
      eintrag["correction_suggestion"] = o.correction_suggestion;
    }
    if (o.correction) {
      pruefe_korrektur(*o.correction);
      eintrag["correction"] = *o.correction;
    }
    _items.push_back(eintrag);
    if (_items.size() > _max_items) _items.erase(_items.begin());
    if (!_save()) (void)crypto_store::zeile_anhaengen(_notfall_path_for(_account_key), eintrag, _account_key);
  }
  try {
    if (!erwartet) statistik = stats::get();
    if (o.record_stats && statistik) {
      statistik->record(eintrag["words"].get<long long>(), duration, booking_ts, o.activity_ts);
    }
  } catch (...) {
  }
  return eintrag;
}

Liste History::items() const {
  const std::lock_guard lock(_lock);
  return umgekehrt(_items);
}

Liste History::trash_items() const {
  const std::lock_guard lock(_lock);
  return umgekehrt(_trash);
}

void History::_to_trash(const Liste& entries) {
  const std::lock_guard lock(_lock);
  const double deleted_ts = uhr_();
  for (Eintrag e : entries) {
    e["deleted_ts"] = deleted_ts;
    _trash.push_back(std::move(e));
  }
  (void)_save_trash();
}

void History::delete_item(double ts) {
  const std::lock_guard lock(_lock);
  auto [treffer, rest] = teile(_items, ts);
  if (treffer.empty()) return;
  _items = std::move(rest);
  (void)_save();
  _to_trash(treffer);
}

void History::clear() {
  const std::lock_guard lock(_lock);
  if (_items.empty()) return;
  _to_trash(_items);
  _items.clear();
  (void)_save();
}

void History::zurueck_in_die_liste(Liste entries) {
  for (auto& e : entries) {
    e.erase("deleted_ts");
    _items.push_back(std::move(e));
  }
  std::stable_sort(_items.begin(), _items.end(),
                   [](const Eintrag& a, const Eintrag& b) { return zeit_von(a) < zeit_von(b); });
  (void)_save();
}

void History::restore(double ts) {
  const std::lock_guard lock(_lock);
  auto [treffer, rest] = teile(_trash, ts);
  if (treffer.empty()) return;
  _trash = std::move(rest);
  (void)_save_trash();
  zurueck_in_die_liste(std::move(treffer));
}

void History::restore_all() {
  const std::lock_guard lock(_lock);
  if (_trash.empty()) return;
  Liste alle = std::move(_trash);
  _trash.clear();
  (void)_save_trash();
  zurueck_in_die_liste(std::move(alle));
}

void History::purge_item(double ts) {
  const std::lock_guard lock(_lock);
  const std::size_t vorher = _trash.size();
  std::erase_if(_trash, [ts](const Eintrag& e) { return zeit_von(e) == ts; });
  if (_trash.size() != vorher) (void)_save_trash();
}

void History::empty_trash() {
  const std::lock_guard lock(_lock);
  _trash.clear();
  (void)_save_trash();
}

}  // namespace quorvel::history
