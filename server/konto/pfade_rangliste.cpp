// The ranking: word reports booked once per report id on the user's own
// local day, days with speech, the ranking of four periods with the
// caller's row, and the public profile.
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "konto/dienst_intern.h"
#include "konto/eingabe.h"
#include "konto/krypto.h"
#include "records/namensfilter/badwords.h"

namespace quorvel::konto {

namespace {

using nlohmann::json;

// Most words one report may carry, and rows of the ranking's top.
constexpr int64_t MAX_WOERTER = 100000;
constexpr size_t TOP = 50;
constexpr size_t MAX_PUNKTE = 400;

std::optional<Tag> tag_aus(const json& wert) {
  if (!wert.is_string()) return std::nullopt;
  return tag_aus_text(wert.get_ref<const std::string&>());
}

std::optional<int64_t> ganzzahl(const json& body, const char* name) {
  const auto it = body.find(name);
  if (it == body.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int64_t>();
}

// A signed-in account that accepted the current legal terms.
std::variant<Angemeldet, Antwort> teilnehmer(Kontext& k, const Anfrage& a) {
  auto wer = angemeldet(k, a);
  if (auto* f = std::get_if<Antwort>(&wer)) return *f;
  if (auto f = recht_fehlt(std::get<Angemeldet>(wer).konto)) return *f;
  return wer;
}

Antwort ingest(Kontext& k, const Anfrage& a) {
  auto wer = teilnehmer(k, a);
  if (auto* f = std::get_if<Antwort>(&wer)) return *f;
  const auto& konto = std::get<Angemeldet>(wer).konto;
  if (auto d = drossel(k, "lb-ingest:" + konto.id, 600, 3600)) return *d;
  const auto woerter = ganzzahl(a.body, "words");
  if (!woerter || *woerter < 0 || *woerter > MAX_WOERTER) return fehler(400, "words_invalid");
  if (a.body.contains("seq") && !ganzzahl(a.body, "seq")) return fehler(400, "seq_invalid");
  const auto tag = tag_aus(a.body.value("day", json()));
  if (!tag) return fehler(400, "day_invalid");
  std::string report_id;
  if (a.body.contains("report_id")) {
    auto id = eingabe::text(a.body, "report_id", 64);
    if (!id || id->empty()) return fehler(400, "report_id_invalid");
    report_id = *id;
  } else {
    // Without an id the report cannot be told from another one.
    report_id = "ohne-" + krypto::zufall_hex(16);
  }
  std::vector<std::string> tage;
  const auto nachtrag = eingabe::wahr(a.body, "nachtrag");
  const auto tage_liste = a.body.find("activity_days");
  if (!nachtrag || (tage_liste != a.body.end() && !tage_liste->is_null() && !tage_liste->is_array()))
    return fehler(400, "bad_data");
  if (!*nachtrag && a.body.contains("activity_at")) tage.push_back(text_von(*tag));
  if (const auto it = tage_liste; !*nachtrag && it != a.body.end() && it->is_array()) {
    for (const auto& bericht : *it) {
      if (bericht.is_object()) {
        if (auto t = tag_aus(bericht.value("day", json()))) tage.push_back(text_von(*t));
      }
    }
  }
  const bool neu = k.db->woerter_buchen(konto.id, report_id, text_von(*tag), *woerter, k.jetzt());
  if (neu && !tage.empty()) k.db->tage_vermerken(konto.id, tage);
  return Antwort{200, {{"ok", true}, {"deduped", !neu}, {"added", neu ? *woerter : 0}}};
}

Antwort aktivitaet(Kontext& k, const Anfrage& a) {
  auto wer = teilnehmer(k, a);
  if (auto* f = std::get_if<Antwort>(&wer)) return *f;
  const auto& konto = std::get<Angemeldet>(wer).konto;
  if (auto d = drossel(k, "lb-activity:" + konto.id, 60, 3600)) return *d;
  const auto punkte = a.body.find("points");
  if (punkte == a.body.end() || !punkte->is_array() || punkte->size() > MAX_PUNKTE) return fehler(400, "points_invalid");
  std::vector<std::string> tage;
  for (const auto& p : *punkte) {
    const auto tag = p.is_object() ? tag_aus(p.value("day", json())) : std::nullopt;
    if (!tag) return fehler(400, "points_invalid");
    tage.push_back(text_von(*tag));
  }
  k.db->tage_vermerken(konto.id, tage);
  return Antwort{200, {{"ok", true}, {"tage", tage.size()}}};
}

Antwort rangliste(Kontext& k, const Anfrage& a) {
  auto wer = teilnehmer(k, a);
  if (auto* f = std::get_if<Antwort>(&wer)) return *f;
  const auto& konto = std::get<Angemeldet>(wer).konto;
  if (auto d = drossel(k, "lb-fetch:" + konto.id, 240, 3600)) return *d;
  const std::string periode = a.body.value("period", json("week")).is_string() ? a.body.value("period", std::string("week")) : "";
  const auto tag = tag_aus(a.body.value("day", json()));
  if (!tag) return fehler(400, "day_invalid");
  using namespace std::chrono;
  std::string von, bis;
  if (periode == "day") {
    von = bis = text_von(*tag);
  } else if (periode == "week") {
    const sys_days t{*tag};
    const sys_days montag = t - days{weekday{t}.iso_encoding() - 1};
    von = text_von(Tag{montag});
    bis = text_von(Tag{montag + days{6}});
  } else if (periode == "month") {
    von = text_von(Tag{tag->year(), tag->month(), day{1}});
    bis = text_von(Tag{year_month_day_last{tag->year(), month_day_last{tag->month()}}});
  } else if (periode != "total") {
    return fehler(400, "period_invalid");
  }
  const auto zeilen = k.db->rangliste(von, bis);
  json top = json::array();
  json du = {{"rank", nullptr}, {"handle", nullptr}, {"words", k.db->woerter_von(konto.id, von, bis)}};
  if (auto p = k.db->profil(konto.id)) du["handle"] = p->handle;
  for (size_t i = 0; i < zeilen.size(); ++i) {
    if (i < TOP) top.push_back({{"rank", i + 1}, {"handle", zeilen[i].handle}, {"words", zeilen[i].woerter}});
    if (zeilen[i].konto_id == konto.id) du["rank"] = i + 1;
  }
  return Antwort{200, {{"period", periode}, {"day", text_von(*tag)}, {"von", von}, {"bis", bis}, {"top", top}, {"you", du}}};
}

Antwort profil(Kontext& k, const Anfrage& a) {
  auto wer = teilnehmer(k, a);
  if (auto* f = std::get_if<Antwort>(&wer)) return *f;
  const auto& konto = std::get<Angemeldet>(wer).konto;
  if (auto d = drossel(k, "lb-profil:" + konto.id, 20, 3600)) return *d;
  const auto handle = a.body.contains("handle") && a.body["handle"].is_string()
                          ? std::optional(a.body["handle"].get<std::string>())
                          : std::nullopt;
  const auto bisher = k.db->profil(konto.id);
  if (!handle) return fehler(400, "handle_invalid");
  // The program's own name check, with its word lists: a name the input
  // field accepts is stored, one it refuses is refused here too.
  if (const std::string grund = badwords::pruefe_name(*handle, bisher ? bisher->handle : ""); !grund.empty()) {
    Antwort f = fehler(400, "handle_invalid");
    f.body["grund"] = grund;
    return f;
  }
  auto land = eingabe::text(a.body, "country", 8);
  if (a.body.contains("country") && !land) return fehler(400, "country_invalid");
  const auto lb = eingabe::wahr(a.body, "lb_opt_in");
  const auto battle = eingabe::wahr(a.body, "battle_opt_in");
  if (!lb || !battle) return fehler(400, "bad_data");
  speicher::Profil p{konto.id, *handle, land.value_or(""), *lb, false};
  p.battle_opt_in = a.body.contains("battle_opt_in") ? *battle : (bisher && bisher->battle_opt_in);
  if (!k.db->profil_setzen(p)) return fehler(409, "handle_taken");
  return Antwort{200, {{"ok", true}, {"handle", p.handle}, {"lb_opt_in", p.lb_opt_in}, {"battle_opt_in", p.battle_opt_in}}};
}

}  // namespace

std::vector<Pfad> pfade_rangliste() {
  return {
      {"POST", "/leaderboard/ingest", ingest},
      {"POST", "/leaderboard/activity", aktivitaet},
      {"GET", "/leaderboard", rangliste},
      {"POST", "/profile", profil},
  };
}

}  // namespace quorvel::konto
