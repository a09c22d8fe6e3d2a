#pragma once

#include "../../../sessions/sitzung_ki/skript_ki.h"
#include "files/abschrift_weiter/daza/daza.h"
#include "sessions/sitzung_ki/fehler.h"

#include <utility>
#include <vector>

namespace quorvel::abschrift_weiter::daza::testing {

using sitzung_ki::testing::SkriptKi;

// Sentence maps of `texte`, 10 s each from 0, optionally with speaker ids.
inline Json saetze(const std::vector<std::string>& texte, const std::vector<std::string>& sprecher = {},
                   double laenge_s = 10.0) {
  Json aus = Json::array();
  for (std::size_t i = 0; i < texte.size(); ++i) {
    Json s = {{"start_s", laenge_s * static_cast<double>(i)}, {"ende_s", laenge_s * static_cast<double>(i + 1)},
              {"text", texte[i]}};
    if (i < sprecher.size()) s["sprecher"] = sprecher[i];
    aus.push_back(s);
  }
  return aus;
}

// Sentence maps `abstand_s` apart, each 5 s long: a gap over 8 s makes
// every sentence a paragraph of its own.
inline Json mit_pausen(const std::vector<std::string>& texte, double abstand_s = 20.0) {
  Json aus = Json::array();
  for (std::size_t i = 0; i < texte.size(); ++i) {
    const double start = abstand_s * static_cast<double>(i);
    aus.push_back({{"start_s", start}, {"ende_s", start + 5.0}, {"text", texte[i]}});
  }
  return aus;
}

// The inputs of an AI kind over `ki`, recording every progress report.
struct Eingabe {
  explicit Eingabe(SkriptKi& ki) {
    e.frage = ki.frage();
    e.fortschritt = [this](int a, int b) { fortschritt.emplace_back(a, b); };
  }
  KiEingabe e;
  std::vector<std::pair<int, int>> fortschritt;
};

template <class F>
std::string code_von(F&& f) {
  try {
    f();
    return "ok";
  } catch (const sitzung_ki::KiUnbrauchbar& u) {
    return "invalid_response:" + u.grund;
  } catch (const sitzung_ki::KiFehler& k) {
    return k.code;
  }
}

}  // namespace quorvel::abschrift_weiter::daza::testing
