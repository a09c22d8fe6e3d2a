#include "files/abschrift_weiter/daza/daza.h"
#include "files/abschrift_weiter/daza/rahmen.h"
#include "sessions/sitzung_ki/fehler.h"
#include "sessions/sitzung_ki/lesen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quorvel::abschrift_weiter::daza {

namespace {

constexpr const char* FORM_KAPITEL = "{\"chapters\": [{\"title\": \"short chapter title\", \"start\": \"hh:mm:ss\"}]}";
constexpr const char* GANZ =
    "Split this recording into chapters for a YouTube video description. Give 3 to 12 chapters in time order, each "
    "with a short title (at most 8 words, in the language of the transcript, no quotes) and the time where it starts. "
    "The first chapter starts at 00:00:00 and every chapter is at least 10 seconds long.";

std::string teil_aufgabe(int nr, int n) {
  return "This is part " + std::to_string(nr) + " of " + std::to_string(n) +
         " of a long recording. Name the 2 to 5 places in THIS part where a new topic begins, each with a short title "
         "(at most 8 words, in the language of the transcript, no quotes) and the time where it starts.";
}

std::function<std::vector<Kap>(const Json&)> pruefer_kapitel(double dauer_s, std::size_t mindestens) {
  return [=](const Json& wert) {
    const Json wurzel = sitzung_ki::_wurzel(wert, "chapters");
    const Json& liste = sitzung_ki::_liste(wurzel, {"chapters", "kapitel"});
    std::vector<Kap> kapitel;
    for (const Json& e : liste) {
      if (!e.is_object()) continue;
      const Json f = sitzung_ki::_felder(e);
      const Json* t = sitzung_ki::_hole(f, {"title", "titel"});
      std::string titel = sitzung_ki::_sauber(t ? *t : Json(nullptr), 80);
      const auto start_s = sitzung_ki::_zeit_von(f, dauer_s);
      if (!titel.empty() && start_s) kapitel.push_back({std::move(titel), *start_s});
    }
    if (kapitel.empty()) throw sitzung_ki::Unbrauchbar("no_valid_chapter");
    if (mindestens > 1) {
      auto erzwungen = erzwinge_kapitel(kapitel, dauer_s, mindestens);
      if (!erzwungen) throw sitzung_ki::Unbrauchbar("too_few_chapters");
      return *erzwungen;
    }
    std::stable_sort(kapitel.begin(), kapitel.end(), [](const Kap& a, const Kap& b) { return a.start_s < b.start_s; });
    return kapitel;
  };
}

}  // namespace

Json Kap::als_dict() const { return {{"titel", titel}, {"start_s", start_s}}; }

Json KapitelListe::als_dict() const {
  Json k = Json::array();
  for (const Kap& x : kapitel) k.push_back(x.als_dict());
  return {{"kapitel", k}, {"dauer_s", dauer_s}, {"youtube", youtube_text(kapitel)}};
}

std::optional<std::vector<Kap>> erzwinge_kapitel(const std::vector<Kap>& roh, double dauer_s, std::size_t mindestens) {
  std::vector<Kap> kandidaten;
  for (const Kap& k : roh) {
    if (!k.titel.empty() && k.start_s >= 0 && k.start_s < dauer_s) kandidaten.push_back(k);
  }
  std::stable_sort(kandidaten.begin(), kandidaten.end(), [](const Kap& a, const Kap& b) { return a.start_s < b.start_s; });
  if (kandidaten.empty()) return std::nullopt;
  std::vector<Kap> aus = {{kandidaten[0].titel, 0.0}};
  for (std::size_t i = 1; i < kandidaten.size(); ++i) {
    if (kandidaten[i].start_s - aus.back().start_s >= MIN_KAPITEL_ABSTAND_S) {
      aus.push_back({kandidaten[i].titel, std::trunc(kandidaten[i].start_s)});
    }
  }
  while (aus.size() > 1 && dauer_s - aus.back().start_s < MIN_KAPITEL_ABSTAND_S) aus.pop_back();
  if (aus.size() > MAX_KAPITEL) {
    const double schritt = static_cast<double>(aus.size()) / static_cast<double>(MAX_KAPITEL);
    std::vector<Kap> duenn = {aus[0]};
    for (std::size_t i = 1; i < MAX_KAPITEL; ++i) duenn.push_back(aus[static_cast<std::size_t>(static_cast<double>(i) * schritt)]);
    aus = std::move(duenn);
  }
  if (aus.size() < mindestens) return std::nullopt;
  return aus;
}

std::string youtube_text(const std::vector<Kap>& kapitel) {
  const bool lang = std::any_of(kapitel.begin(), kapitel.end(), [](const Kap& k) { return k.start_s >= 3600; });
  std::string aus;
  for (const Kap& k : kapitel) {
    const long long s = k.start_s > 0 ? static_cast<long long>(std::trunc(std::min(k.start_s, 9.0e18))) : 0;
    char zeit[48];
    if (lang) {
      std::snprintf(zeit, sizeof zeit, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    } else {
      std::snprintf(zeit, sizeof zeit, "%02lld:%02lld", s / 60, s % 60);
    }
    if (!aus.empty()) aus += "\n";
    aus += std::string(zeit) + " " + k.titel;
  }
  return aus;
}

KapitelListe kapitel(const Json& saetze, const KiEingabe& e) {
  Start s = start(saetze, e);
  if (s.roh.dauer_s < MIN_DAUER_KAPITEL_S) throw sitzung_ki::KiFehler("zu_kurz");
  const auto stuecke = stuecke_von(s.roh, e.stueck_zeichen);
  const int n = static_cast<int>(stuecke.size());
  s.lauf.beginne(n);
  // Titles follow the recording's language, not the interface's.
  const std::string sprachsatz =
      "Write every text value in " + s.lauf.sprache + " (language code \"" + s.lauf.code + "\").";
  std::vector<Kap> gesammelt;
  for (int nr = 1; nr <= n; ++nr) {
    const std::string aufgabe = mit_namen(n == 1 ? std::string(GANZ) : teil_aufgabe(nr, n), s.roh);
    const std::string auftrag =
        ersetze(sitzung_ki::_auftrag(s.lauf, aufgabe, FORM_KAPITEL, s.roh.text(&stuecke[static_cast<std::size_t>(nr - 1)])),
                sprachsatz, "Write every text value in the language of the transcript.");
    const std::string label = "kapitel " + std::to_string(nr) + "/" + std::to_string(n);
    const auto teil = frage_mit_klar<std::vector<Kap>>(s.lauf, label, auftrag,
                                                       pruefer_kapitel(s.roh.dauer_s, n == 1 ? MIN_KAPITEL : 1));
    gesammelt.insert(gesammelt.end(), teil.begin(), teil.end());
    s.lauf.schritt();
  }
  if (n == 1) return {std::move(gesammelt), s.roh.dauer_s};
  auto erzwungen = erzwinge_kapitel(gesammelt, s.roh.dauer_s);
  if (!erzwungen) throw sitzung_ki::KiUnbrauchbar("too_few_chapters");
  return {std::move(*erzwungen), s.roh.dauer_s};
}

}  // namespace quorvel::abschrift_weiter::daza
