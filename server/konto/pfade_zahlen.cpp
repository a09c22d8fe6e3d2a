// The account's word statistics as the apps take them over from the token
// answers and /me, and the acknowledgement of a count correction.
#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "konto/dienst_intern.h"

namespace quorvel::konto {

using nlohmann::json;
using namespace std::chrono;

Serien serien(const std::vector<std::string>& aktive_tage, const std::string& heute) {
  Serien s;
  const auto heute_tag = tag_aus_text(heute);
  if (!heute_tag) return s;
  const sys_days h{*heute_tag};
  sys_days vorher{};
  int64_t lauf = 0;
  for (const auto& text : aktive_tage) {  // sorted, each day once
    const auto gelesen = tag_aus_text(text);
    if (!gelesen || sys_days{*gelesen} > h) continue;
    const sys_days t{*gelesen};
    lauf = lauf > 0 && t - vorher == days{1} ? lauf + 1 : (lauf > 0 && t == vorher ? lauf : 1);
    vorher = t;
    s.beste = std::max(s.beste, lauf);
  }
  // The current run counts while its last day is today or yesterday.
  if (lauf > 0 && h - vorher <= days{1}) s.aktuell = lauf;
  return s;
}

Wortfrage wortfrage(int64_t jetzt) {
  // The service counts in UTC days; the week starts on Monday, keyed by
  // that Monday's date, so that later keys sort after earlier ones.
  const sys_days heute = floor<days>(system_clock::time_point{seconds{jetzt}});
  const year_month_day tag{heute};
  const sys_days montag = heute - days{weekday{heute}.iso_encoding() - 1};
  const std::string tag_text = text_von(tag);
  const std::string montag_text = text_von(year_month_day{montag});
  const std::string sonntag_text = text_von(year_month_day{montag + days{6}});
  const std::string monatsanfang = text_von(year_month_day{tag.year(), tag.month(), day{1}});
  return {{{"", ""}, {tag_text, tag_text}, {montag_text, sonntag_text}, {monatsanfang, tag_text}},
          tag_text,
          montag_text};
}

json wortstatistik(const Wortfrage& frage, const speicher::Wortstand& stand) {
  const Serien s = serien(stand.tage, frage.tag);
  return {{"words_total", stand.woerter[0]},
          {"day_key", frage.tag},
          {"day_words", stand.woerter[1]},
          {"week_key", frage.woche},
          {"week_words", stand.woerter[2]},
          {"month_words", stand.woerter[3]},
          {"streak", s.aktuell},
          {"best_streak", s.beste}};
}

json wortstatistik(Kontext& k, const std::string& konto_id) {
  const Wortfrage frage = wortfrage(k.jetzt());
  return wortstatistik(frage, k.db->wortstand(konto_id, frage.spannen));
}

namespace {

// The service corrects no counts of its own, so no correction is ever
// open: a well-formed acknowledgement is taken and changes nothing.
Antwort korrektur_gelesen(Kontext& k, const Anfrage& a) {
  auto wer = angemeldet(k, a);
  if (auto* f = std::get_if<Antwort>(&wer)) return *f;
  const auto it = a.body.find("id");
  if (it == a.body.end() || !it->is_number_integer() || it->get<int64_t>() <= 0) return fehler(400, "id_invalid");
  return Antwort{200, {{"ok", true}}};
}

}  // namespace

std::vector<Pfad> pfade_zahlen() {
  return {
      {"POST", "/zahlen/korrektur-gelesen", korrektur_gelesen},
  };
}

}  // namespace quorvel::konto
