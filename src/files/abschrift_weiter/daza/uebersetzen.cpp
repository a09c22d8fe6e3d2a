#include "core/text/chars.h"
#include "core/text/utf.h"
#include "core/logging.h"
#include "files/abschrift_weiter/ablaeufe/lauf.h"
#include "files/abschrift_weiter/daza/daza.h"
#include "files/abschrift_weiter/daza/rahmen.h"
#include "files/abschrift_weiter/sprachen.h"
#include "files/abschrift_weiter/text.h"
#include "sessions/sitzung_ki/sitzung_ki.h"

#include <algorithm>

namespace quorvel::abschrift_weiter::daza {

using sitzung_ki::KiAbgebrochen;
using sitzung_ki::KiFehler;

namespace {

constexpr std::size_t STAPEL = 32;

std::string ohne_rand(const std::string& s) { return quorvel::text::to_utf8(quorvel::text::strip(quorvel::text::from_utf8(s))); }

// The translator's own code when it is one of ours, else "internal".
std::string code_des(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const KiFehler& f) {
    return f.code;
  } catch (...) {
    return "internal";
  }
}

}  // namespace

bool lokal_moeglich(Uebersetzer* u, const std::string& von, const std::string& nach) {
  if (!u) return false;
  try {
    return u->vorhanden(von, nach);
  } catch (...) {
    return false;
  }
}

std::vector<std::string> lokal_uebersetzen(Uebersetzer& u, const std::vector<std::string>& texte, const std::string& von,
                                           const std::string& nach, const std::function<void(int, int)>& fortschritt,
                                           const std::function<bool()>& abbruch, const Zerleger& zerleger) {
  std::vector<std::size_t> anzahl;
  std::vector<std::string> stuecke;
  for (const std::string& t : texte) {
    std::vector<std::string> teile = zerleger ? zerleger(t, von) : std::vector<std::string>{};
    if (teile.empty()) teile = {t};
    anzahl.push_back(teile.size());
    stuecke.insert(stuecke.end(), teile.begin(), teile.end());
  }
  const int stapel = static_cast<int>(std::max<std::size_t>(1, (stuecke.size() + STAPEL - 1) / STAPEL));
  if (fortschritt) fortschritt(0, stapel);
  std::vector<std::string> fertig;
  for (int nr = 0; nr < stapel; ++nr) {
    if (abbruch && abbruch()) throw KiAbgebrochen();
    const auto von_i = std::min(stuecke.size(), static_cast<std::size_t>(nr) * STAPEL);
    const auto bis_i = std::min(stuecke.size(), von_i + STAPEL);
    try {
      const auto antwort = u.uebersetze(std::vector<std::string>(stuecke.begin() + von_i, stuecke.begin() + bis_i), von, nach);
      fertig.insert(fertig.end(), antwort.begin(), antwort.end());
    } catch (...) {
      std::string code = code_des(std::current_exception());
      logging::get("abschrift_weiter.daza").warning("weiter lokal uebersetzen: Fehler ({})", code);
      throw KiFehler(ablaeufe::code_gueltig(code) ? code : "internal");
    }
    if (fortschritt) fortschritt(nr + 1, stapel);
  }
  if (fertig.size() != stuecke.size()) throw KiFehler("internal");
  std::vector<std::string> aus;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < texte.size(); ++i) {
    std::string verbunden;
    for (std::size_t k = 0; k < anzahl[i]; ++k) {
      const std::string teil = ohne_rand(fertig[pos++]);
      if (teil.empty()) continue;
      verbunden += (verbunden.empty() ? "" : " ") + teil;
    }
    aus.push_back(verbunden.empty() ? texte[i] : verbunden);
  }
  return aus;
}

Json UebersetzterSatz::als_dict() const {
  Json j = {{"start_s", start_s}, {"ende_s", ende_s}, {"text", text}};
  if (!sprecher.empty()) j["sprecher"] = sprecher;
  if (!spur.empty()) j["spur"] = spur;
  return j;
}

Json Uebersetzung::als_dict() const {
  Json s = Json::array();
  for (const auto& x : saetze) s.push_back(x.als_dict());
  return {{"von", von}, {"nach", nach}, {"engine", engine}, {"saetze", s}};
}

Uebersetzung uebersetze(const Json& saetze, const std::string& nach_roh, const UebersetzeOptionen& o,
                        const KiEingabe& ki) {
  const std::string nach = code_von(nach_roh), von = code_von(o.von);
  if (!sprachcode_bekannt(nach) || (!von.empty() && !sprachcode_bekannt(von))) throw KiFehler("sprache_unbekannt");
  if (!von.empty() && von == nach) throw KiFehler("sprache_gleich");
  const std::vector<text::Satz> normal = text::normalisiere(saetze);
  std::vector<std::string> uebersetzt;
  std::string engine;
  if (o.uebersetzer && !von.empty() && lokal_moeglich(o.uebersetzer, von, nach)) {
    std::vector<std::string> texte;
    for (const auto& s : normal) texte.push_back(s.text);
    uebersetzt = lokal_uebersetzen(*o.uebersetzer, texte, von, nach, o.fortschritt, o.abbruch, o.zerleger);
    engine = "lokal";
  } else {
    if (!o.mit_ki && !ki.frage) throw KiFehler("keine_ki");
    std::string aufgabe = "Translate every line into " + std::string(sprachname(nach)) + ". ";
    aufgabe += von.empty() ? "Detect the language of the lines yourself. "
                           : "The lines are in " + std::string(sprachname(von)) + ". ";
    aufgabe +=
        "Translate each line on its own: keep its meaning, keep names, product names and numbers, never merge, split, "
        "skip or reorder lines. Keep spoken style. If a line is already in the target language, return it unchanged.";
    std::map<std::size_t, std::string> antwort;
    if (o.zeilenweise) {
      std::vector<Json> zeilen;
      for (const auto& s : normal) zeilen.push_back(s.als_dict());
      antwort = o.zeilenweise({zeilen, aufgabe, "uebersetzen", false, 6.0});
    } else {
      Start st = start(saetze, ki);
      std::vector<std::string> texte;
      for (const auto& s : normal) texte.push_back(s.text);
      antwort = zeilenweise(st.lauf, texte, aufgabe, "uebersetzen", false, 6.0, ki.stueck_zeichen);
    }
    for (std::size_t i = 0; i < normal.size(); ++i) {
      auto it = antwort.find(i);
      if (it == antwort.end()) throw KiFehler("internal");
      uebersetzt.push_back(it->second);
    }
    engine = "ki";
  }
  Uebersetzung u{von, nach, engine, {}};
  for (std::size_t i = 0; i < normal.size(); ++i) {
    u.saetze.push_back({normal[i].start_s, normal[i].ende_s, normal[i].sprecher, uebersetzt[i], normal[i].spur});
  }
  return u;
}

}  // namespace quorvel::abschrift_weiter::daza
