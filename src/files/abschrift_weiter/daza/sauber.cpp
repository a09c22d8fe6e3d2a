#include "files/abschrift_weiter/daza/daza.h"
#include "files/abschrift_weiter/daza/rahmen.h"
#include "files/abschrift_weiter/sprachen.h"
#include "files/abschrift_weiter/text.h"
#include "sessions/sitzung_ki/sitzung_ki.h"

namespace quorvel::abschrift_weiter::daza {

using sitzung_ki::KiFehler;

Json SauberSatz::als_dict() const {
  Json j = {{"start_s", start_s}, {"ende_s", ende_s}, {"text", text}, {"geaendert", geaendert}};
  if (!sprecher.empty()) j["sprecher"] = sprecher;
  if (!spur.empty()) j["spur"] = spur;
  return j;
}

Json Sauber::als_dict() const {
  Json s = Json::array();
  for (const SauberSatz& x : saetze) s.push_back(x.als_dict());
  return {{"stufe", stufe}, {"entfernt", entfernt}, {"verworfen", verworfen}, {"saetze", s}};
}

Sauber saeubere(const Json& saetze, const SauberOptionen& o, const KiEingabe& ki) {
  if (o.stufe != "schnell" && o.stufe != "gruendlich") throw KiFehler("invalid_input");
  const std::vector<text::Satz> normal = text::normalisiere(saetze);
  const std::string code = code_von(o.sprache);
  std::vector<std::string> lokal;
  for (const text::Satz& s : normal) lokal.push_back(sauber_lokal_satz(s.text, code));
  std::vector<std::string> final_ = lokal;
  long long verworfen = 0;
  if (o.stufe == "gruendlich") {
    if (!o.mit_ki && !ki.frage) throw KiFehler("keine_ki");
    std::optional<Start> st;
    if (!o.zeilenweise) {
      KiEingabe e = ki;
      e.sprache = sprachcode_bekannt(code) ? code : "en";
      st.emplace(start(saetze, e));
    }
    std::vector<Json> zeilen;
    std::vector<std::size_t> stelle;
    for (std::size_t i = 0; i < normal.size(); ++i) {
      if (lokal[i].empty()) continue;
      text::Satz z = normal[i];
      z.text = lokal[i];
      zeilen.push_back(z.als_dict());
      stelle.push_back(i);
    }
    if (!zeilen.empty()) {
      std::map<std::size_t, std::string> antwort;
      if (o.zeilenweise) {
        antwort = o.zeilenweise({zeilen, SAUBER_AUFGABE, "saeubern", true, 1.0});
      } else {
        std::vector<std::string> texte;
        for (const Json& z : zeilen) texte.push_back(z["text"].get<std::string>());
        antwort = zeilenweise(st->lauf, texte, SAUBER_AUFGABE, "saeubern", true, 1.0, ki.stueck_zeichen);
      }
      for (std::size_t k = 0; k < stelle.size(); ++k) {
        auto it = antwort.find(k);
        if (it == antwort.end()) continue;
        const std::string& alt = lokal[stelle[k]];
        if (it->second == alt) continue;
        if (nur_entfernt(alt, it->second)) {
          final_[stelle[k]] = it->second;
        } else {
          ++verworfen;
        }
      }
    }
  }
  Sauber aus{o.stufe, {}, 0, verworfen};
  for (std::size_t i = 0; i < normal.size(); ++i) {
    if (final_[i].empty()) {
      ++aus.entfernt;
      continue;
    }
    const bool geaendert = final_[i] != normal[i].text;
    if (geaendert) ++aus.entfernt;
    aus.saetze.push_back({normal[i].start_s, normal[i].ende_s, normal[i].sprecher, final_[i], geaendert, normal[i].spur});
  }
  if (aus.saetze.empty()) throw KiFehler("empty_session");
  return aus;
}

}  // namespace quorvel::abschrift_weiter::daza
