#include "notes/sprachnotizen/befehle.h"

#include "core/text/chars.h"
#include "core/text/utf.h"
#include "notes/sprachnotizen/weckwort.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

namespace quorvel::sprachnotizen::befehle {
namespace {

using Liste = std::initializer_list<std::string_view>;

bool in(Liste l, std::string_view w) { return std::find(l.begin(), l.end(), w) != l.end(); }

const Liste PRIO_WOERTER{"prio", "prioritaet", "prioritaeten", "prios", "wichtigkeit", "stufe"};
const Liste EINS_ZAHL{"1", "eins", "ein", "eine", "erste", "ersten"};
const Liste ZWEI_ZAHL{"2", "zwei", "zweite", "zweiten"};
const Liste DREI_ZAHL{"3", "drei", "dritte", "dritten"};
const Liste LOESCH_WOERTER{"loesch", "loesche", "loeschen", "loescht", "entfern", "entferne", "entfernen"};
const Liste ERLEDIGT_WOERTER{"erledigt", "erledige", "erledigen", "fertig", "abhaken", "abgehakt",
                             "hake",     "hak",      "ab",        "gemacht", "done"};
const Liste ERLEDIGT_VORN{"erledige", "hake", "hak"};
const Liste ERLEDIGT_HINTEN{"erledigt", "fertig", "ab", "abhaken", "abgehakt", "gemacht"};
const Liste FUELLER{"aender", "aendere", "aendern", "als",     "also",    "auf",     "aufgabe",  "bei",     "beim",
                    "bitte",  "das",     "dem",     "den",     "der",     "die",     "ein",      "eine",    "einen",
                    "eintrag", "fuer",   "hab",     "habe",    "ich",     "ist",     "jetzt",    "mach",    "mache",
                    "machen", "mal",     "markier", "markiere", "markieren", "mit",  "noch",     "notiz",   "notizen",
                    "ok",     "okay",    "schon",   "setz",    "setze",   "setzen",  "stell",    "stelle",  "stellen",
                    "und",    "vom",     "von",     "zu",      "zur"};

std::optional<Prioritaet> prio_zahl(std::string_view w, bool drei_hoechste) {
  if (in(EINS_ZAHL, w)) return typen::aus_anzeige(1, drei_hoechste);
  if (in(ZWEI_ZAHL, w)) return typen::aus_anzeige(2, drei_hoechste);
  if (in(DREI_ZAHL, w)) return typen::aus_anzeige(3, drei_hoechste);
  if (w == "hoch" || w == "hohe") return Prioritaet::EINS;
  if (w == "mittel" || w == "mittlere") return Prioritaet::ZWEI;
  if (w == "niedrig" || w == "niedrige" || w == "tief") return Prioritaet::DREI;
  return std::nullopt;
}

std::vector<std::string> ziel_aus(const std::vector<std::string>& w, Liste weg) {
  std::vector<std::string> ziel;
  for (const auto& x : w) {
    if (!in(weg, x) && !in(FUELLER, x)) ziel.push_back(x);
  }
  return ziel;
}

std::size_t laenge(std::string_view s) { return text::from_utf8(s).size(); }

}  // namespace

std::string_view wert(HandlungArt a) {
  switch (a) {
    case HandlungArt::PRIO:
      return "prio";
    case HandlungArt::ERLEDIGT:
      return "erledigt";
    case HandlungArt::LOESCHEN:
      break;
  }
  return "loeschen";
}

std::string norm(std::string_view wort) {
  std::u32string aus;
  for (char32_t c : text::lower(text::from_utf8(wort))) {
    switch (c) {
      case U'ä':
        aus += U"ae";
        break;
      case U'ö':
        aus += U"oe";
        break;
      case U'ü':
        aus += U"ue";
        break;
      case U'ß':
        aus += U"ss";
        break;
      default:
        if (text::is_alnum(c)) aus += c;
    }
  }
  return text::to_utf8(aus);
}

std::vector<std::string> woerter(std::string_view t) {
  std::vector<std::string> aus;
  const std::u32string s = text::from_utf8(t);
  for (const std::u32string_view w : text::split_space(s)) {
    std::string n = norm(text::to_utf8(w));
    if (!n.empty()) aus.push_back(std::move(n));
  }
  return aus;
}

std::optional<Sprachbefehl> erkennen_mit(std::string_view text, bool drei_hoechste) {
  const std::vector<std::string> w = woerter(text);
  if (w.empty() || w.size() > HOECHSTENS_WOERTER) return std::nullopt;
  const auto prio_it = std::find_if(w.begin(), w.end(), [](const std::string& x) { return in(PRIO_WOERTER, x); });
  if (prio_it != w.end()) {
    const auto i = static_cast<std::size_t>(prio_it - w.begin());
    std::vector<std::pair<std::size_t, Prioritaet>> stufen;
    for (std::size_t j = 0; j < w.size(); ++j) {
      const bool ein = w[j] == "ein" || w[j] == "eine";
      if (ein && (j > i ? j - i : i - j) != 1) continue;
      if (auto p = prio_zahl(w[j], drei_hoechste)) stufen.emplace_back(j, *p);
    }
    if (stufen.size() != 1) return std::nullopt;
    std::vector<std::string> ziel;
    for (std::size_t j = 0; j < w.size(); ++j) {
      if (j == i || j == stufen[0].first || in(PRIO_WOERTER, w[j]) || in(FUELLER, w[j])) continue;
      ziel.push_back(w[j]);
    }
    if (ziel.empty()) return std::nullopt;
    return Sprachbefehl{Handlung::Prio(stufen[0].second), ziel};
  }
  if (in(LOESCH_WOERTER, w.front()) || in(LOESCH_WOERTER, w.back())) {
    auto ziel = ziel_aus(w, LOESCH_WOERTER);
    if (ziel.empty()) return std::nullopt;
    return Sprachbefehl{LOESCHEN, ziel};
  }
  if (!in(ERLEDIGT_VORN, w.front()) && !in(ERLEDIGT_HINTEN, w.back())) return std::nullopt;
  auto ziel = ziel_aus(w, ERLEDIGT_WOERTER);
  if (ziel.empty()) return std::nullopt;
  return Sprachbefehl{ERLEDIGT, ziel};
}

std::optional<Sprachbefehl> erkennen(std::string_view text) { return erkennen_mit(text, false); }

bool passt(std::string_view gesagt, std::string_view wort) {
  if (gesagt == wort) return true;
  const std::size_t n = std::min(laenge(gesagt), laenge(wort));
  if (n >= 4 && (gesagt.starts_with(wort) || wort.starts_with(gesagt))) return true;
  return n >= 5 && weckwort::editierdistanz(gesagt, wort) <= 1;
}

double treffer(const std::vector<std::string>& ziel, const Notiz& n) {
  const std::vector<std::string> titel = woerter(n.titel);
  std::vector<std::string> text = woerter(n.text);
  if (text.size() > 40) text.resize(40);
  double summe = 0.0;
  for (const auto& z : ziel) {
    const auto fit = [&](const std::string& w) { return passt(z, w); };
    if (std::any_of(titel.begin(), titel.end(), fit)) {
      summe += 1.0;
    } else if (std::any_of(text.begin(), text.end(), fit)) {
      summe += 0.6;
    }
  }
  return summe / static_cast<double>(ziel.size());
}

std::optional<NotizId> ziel_finden(const std::vector<Notiz>& notizen, const Sprachbefehl& befehl) {
  if (befehl.ziel.empty()) return std::nullopt;
  const Notiz* beste = nullptr;
  double beste_t = 0.0;
  bool gleichstand = false;
  for (const Notiz& n : notizen) {
    if (!n.lesbar) continue;
    if (!(befehl.handlung == LOESCHEN) && n.status == typen::Status::ERLEDIGT) continue;
    const double t = treffer(befehl.ziel, n);
    if (t < 0.5) continue;
    if (beste && std::abs(t - beste_t) < 0.01) {
      gleichstand = true;
    } else if (beste && t < beste_t) {
      continue;
    } else {
      beste = &n;
      beste_t = t;
      gleichstand = false;
    }
  }
  if (gleichstand || !beste) return std::nullopt;
  return beste->id;
}

}  // namespace quorvel::sprachnotizen::befehle
