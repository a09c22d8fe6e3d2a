#include "account/statistik_uebernahme.h"

#include <algorithm>
#include <mutex>

#include "account/anfragen.h"
#include "account/konstanten.h"
#include "account/zustand_intern.h"
#include "core/json_wert.h"
#include "core/local_time.h"
#include "core/text/utf8_text.h"

namespace quorvel::account {

namespace {

// A count from the server: whole, never below 0; `alt` when it is missing
// or no number.
long long ganz(const Json& quelle, const char* key, long long alt) {
  const auto it = quelle.find(key);
  if (it == quelle.end()) return alt;
  const auto zahl = json_wert::als_ganzzahl(*it);
  return zahl ? std::max(0LL, *zahl) : alt;
}

std::string text_von(const Json& quelle, const char* key) {
  const auto it = quelle.find(key);
  return it == quelle.end() ? std::string() : json_wert::text_oder_leer(*it);
}

void korrektur_uebernehmen(AccountState& st, const Json& kor, bool& senken) {
  const long long kid = ganz(kor, "id", 0);
  st.srv_korrigiert = std::max(st.srv_korrigiert, ganz(kor, "summe", 0));
  const bool gelesen = kor.contains("gelesen") && json_wert::wahr(kor["gelesen"]);
  if (kid > st.srv_korrektur_id) {
    senken = true;
    st.srv_korrektur_id = kid;
    if (!gelesen) {
      st.korrektur_text = std::string(text::utf8_prefix(text_von(kor, "text"), 500));
      st.korrektur_abzug = ganz(kor, "abzug", 0);
      st.korrektur_offen = kid;
    }
  } else if (kid != 0 && gelesen && st.korrektur_offen == kid) {
    st.korrektur_offen = 0;
    st.korrektur_text.clear();
  }
}

// A day or week whose key sorts before the stored one is an older answer:
// the stored key and count stay; the same key never lowers the count.
void zeitraum_mergen(std::string& neu_key, long long& neu_zahl, const std::string& alt_key, long long alt_zahl) {
  if (neu_key == alt_key) {
    neu_zahl = std::max(neu_zahl, alt_zahl);
  } else if (!neu_key.empty() && !alt_key.empty() && neu_key < alt_key) {
    neu_key = alt_key;
    neu_zahl = alt_zahl;
  }
}

}  // namespace

void _stats_uebernehmen(AccountState& st, const Json& quelle) {
  if (!quelle.is_object()) return;
  const auto s_it = quelle.find("stats");
  if (s_it == quelle.end() || !s_it->is_object()) return;
  const Json& s = *s_it;
  bool senken = false;
  if (const auto kor = quelle.find("zahlen_korrektur"); kor != quelle.end() && kor->is_object()) {
    korrektur_uebernehmen(st, *kor, senken);
  }
  const bool hat_basis = st.srv_stats_at > 0 && !senken;
  long long neu_total = ganz(s, "words_total", st.srv_words_total);
  std::string neu_day_key = text_von(s, "day_key");
  long long neu_day = ganz(s, "day_words", st.srv_day_words);
  std::string neu_week_key = text_von(s, "week_key");
  long long neu_week = ganz(s, "week_words", st.srv_week_words);
  const long long neu_month = ganz(s, "month_words", st.srv_month_words);
  if (hat_basis) {
    neu_total = std::max(neu_total, st.srv_words_total);
    zeitraum_mergen(neu_day_key, neu_day, st.srv_day_key, st.srv_day_words);
    zeitraum_mergen(neu_week_key, neu_week, st.srv_week_key, st.srv_week_words);
  }
  st.srv_words_total = neu_total;
  st.srv_day_words = neu_day;
  st.srv_day_key = neu_day_key;
  st.srv_week_words = neu_week;
  st.srv_week_key = neu_week_key;
  st.srv_month_words = neu_month;
  if (s.contains("streak")) {
    st.srv_streak = ganz(s, "streak", 0);
    st.srv_streak_day = local_time::now("%Y-%m-%d");
  }
  if (s.contains("best_streak")) st.srv_best_streak = std::max(ganz(s, "best_streak", 0), st.srv_best_streak);
  st.srv_stats_at = wand_jetzt();
}

void _uebernehme_stats_snapshot(const Json& body, const std::optional<AccountState>& request_state,
                                std::optional<std::uint64_t> generation) noexcept {
  if (!body.is_object() || !body.contains("stats") || !body["stats"].is_object()) return;
  try {
    const std::lock_guard lock(intern::state_lock());
    AccountState cur = load_state();
    if (cur.refresh_token.empty()) return;
    if (request_state && !_same_request(cur, session_identity(*request_state), generation)) return;
    _stats_uebernehmen(cur, body);
    save_state(cur);
  } catch (...) {
  }
}

}  // namespace quorvel::account
