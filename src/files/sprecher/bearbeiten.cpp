#include "files/sprecher/bearbeiten.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

#include <Eigen/Core>

#include "core/gerundet.h"
#include "core/json_lose.h"
#include "core/json_wert.h"
#include "core/text/chars.h"
#include "core/text/utf.h"

namespace quorvel::sprecher::bearbeiten {

namespace {

// Speaker numbers of non-ids sort after every real one.
constexpr int OHNE_NUMMER = 999;
constexpr double FUGE_S = 0.05;
constexpr double NAECHSTER_ABSTAND_S = 1.0;

std::string text_von(const Json& w) { return json_wert::als_text(w); }

// Python's str(x or ""): null, false, 0 and "" give the empty text.
std::string text_oder_leer(const Json& w) { return json_wert::wahr(w) ? text_von(w) : std::string(); }

std::optional<double> zahl(const Json& w) {
  if (w.is_string() || w.is_number() || w.is_boolean()) return json_lose::als_zahl(w);
  return std::nullopt;
}

const Json& feld(const Json& o, const char* k) {
  static const Json leer;
  if (!o.is_object()) return leer;
  const auto it = o.find(k);
  return it == o.end() ? leer : *it;
}

std::optional<std::string> formatiere(std::string_view v, std::string_view n) {
  std::string aus;
  for (std::size_t i = 0; i < v.size();) {
    const char c = v[i];
    if (c == '{' || c == '}') {
      if (i + 1 < v.size() && v[i + 1] == c) {
        aus += c;
        i += 2;
      } else if (c == '{' && v.substr(i, 3) == "{n}") {
        aus += n;
        i += 3;
      } else {
        return std::nullopt;
      }
      continue;
    }
    aus += c;
    ++i;
  }
  return aus;
}

std::string gross(std::string_view s) { return text::to_utf8(text::upper(text::from_utf8(s))); }

Json eintrag(const std::string& kennung, std::string_view vorlage) {
  Json e = Json::object();
  e["name"] = standard_name(kennung, vorlage);
  e["farbe"] = standard_farbe(kennung);
  e["eigen"] = false;
  return e;
}

int sortier_nummer(const std::string& k) { return nummer(k).value_or(OHNE_NUMMER); }

// The keys of `liste` by speaker number, equal numbers in stored order.
std::vector<std::string> nach_nummer(const Json& liste) {
  std::vector<std::string> k;
  for (const auto& [key, _] : liste.items()) k.push_back(key);
  std::stable_sort(k.begin(), k.end(),
                   [](const std::string& a, const std::string& b) { return sortier_nummer(a) < sortier_nummer(b); });
  return k;
}

// `naechste` as the lowest number a new speaker may take; absent, null and
// zero count as 1.
std::optional<long long> naechste_von(const Json& block) {
  const Json& n = feld(block, "naechste");
  if (!json_wert::wahr(n)) return 1;
  return json_lose::als_ganz(n);
}

struct Stueck {
  double start;
  double ende;
  std::string kennung;
};

std::vector<Stueck> zuordnungs_stuecke(const Json& segmente) {
  std::vector<Stueck> aus;
  if (!segmente.is_array()) return aus;
  for (const Json& s : segmente) {
    if (!s.is_array() || s.size() < 3) continue;
    const auto a = zahl(s[0]);
    const auto b = zahl(s[1]);
    if (!a || !b) continue;
    std::string k = text_von(s[2]);
    if (*b > *a && nummer(k)) aus.push_back({*a, *b, std::move(k)});
  }
  return aus;
}

std::map<std::string, std::vector<std::pair<double, double>>> spuren(const Json& block) {
  std::map<std::string, std::vector<std::pair<double, double>>> aus;
  const Json& segmente = feld(block, "segmente");
  if (!segmente.is_array()) return aus;
  for (const Json& s : segmente) {
    if (!s.is_array() || s.size() < 3) continue;
    const auto a = zahl(s[0]);
    const auto b = zahl(s[1]);
    if (!a || !b) continue;
    if (*b > *a && *a >= 0) aus[text_von(s[2])].emplace_back(*a, *b);
  }
  return aus;
}

// Counted in integers: exact for recordings of any length, where 32-bit
// floats stop counting rows exactly past 2^24 (about 466 hours).
Eigen::MatrixXi raster(const std::map<std::string, std::vector<std::pair<double, double>>>& sp, Eigen::Index zeilen) {
  Eigen::MatrixXi r = Eigen::MatrixXi::Zero(zeilen, static_cast<Eigen::Index>(sp.size()));
  Eigen::Index spalte = 0;
  for (const auto& [_, stuecke] : sp) {
    for (const auto& [a, b] : stuecke) {
      const auto von = static_cast<Eigen::Index>(a * 10.0);
      const auto bis = std::min(static_cast<Eigen::Index>(b * 10.0), zeilen);
      for (Eigen::Index z = von; z < bis; ++z) r(z, spalte) = 1;
    }
    ++spalte;
  }
  return r;
}

}  // namespace

std::optional<int> nummer(std::string_view k) {
  if (k.size() < 2 || k.size() > 3 || k[0] != 'S' || k[1] < '1' || k[1] > '9') return std::nullopt;
  if (k.size() == 3 && (k[2] < '0' || k[2] > '9')) return std::nullopt;
  int n = k[1] - '0';
  if (k.size() == 3) n = n * 10 + (k[2] - '0');
  return n;
}

bool ist_farbe(std::string_view f) {
  if (f.size() != 7 || f[0] != '#') return false;
  return std::all_of(f.begin() + 1, f.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

std::string standard_name(const Json& kennung, std::string_view vorlage) {
  const auto n = nummer(text_von(kennung));
  const std::string ziffern = n ? std::to_string(*n) : "?";
  if (auto f = formatiere(vorlage, ziffern)) return *f;
  return "Sprecher " + ziffern;
}

std::string standard_farbe(const Json& kennung) {
  const auto n = nummer(text_von(kennung));
  return std::string(PALETTE[n ? static_cast<std::size_t>((*n - 1) % 8) : 0]);
}

Json neuer_block(const Json& segmente, std::string_view weg, std::string_view modell,
                 std::optional<long long> anzahl_vorgabe, std::string_view vorlage) {
  if (!segmente.is_null() && !segmente.is_array()) throw std::invalid_argument("segmente");
  Json liste = Json::object();
  Json segs = Json::array();
  for (const Json& s : segmente.is_array() ? segmente : Json::array()) {
    if (!s.is_array() || s.size() < 3) throw std::invalid_argument("segment");
    const auto a = zahl(s[0]);
    const auto b = zahl(s[1]);
    if (!a || !b) throw std::invalid_argument("segmentzeit");
    const std::string k = text_von(s[2]);
    if (nummer(k) && !liste.contains(k)) liste[k] = eintrag(k, vorlage);
    segs.push_back(Json::array({zahl::gerundet(*a, 3), zahl::gerundet(*b, 3), k}));
  }
  Json block = Json::object();
  block["version"] = VERSION;
  block["weg"] = weg == "cloud" ? "cloud" : "lokal";
  block["modell"] = std::string(modell);
  block["anzahl_vorgabe"] = anzahl_vorgabe && *anzahl_vorgabe != 0 ? Json(*anzahl_vorgabe) : Json();
  block["segmente"] = std::move(segs);
  block["liste"] = std::move(liste);
  return block;
}

const Json* _block(const Json& aufnahme) {
  const Json& b = feld(aufnahme, "sprecher");
  if (!b.is_object() || !feld(b, "liste").is_object()) return nullptr;
  return &b;
}

Json* _block(Json& aufnahme) { return const_cast<Json*>(_block(static_cast<const Json&>(aufnahme))); }

Json uebersicht(const Json& aufnahme) {
  Json zeilen = Json::array();
  const Json* block = _block(aufnahme);
  if (!block) return zeilen;
  std::map<std::string, int> anzahl;
  std::map<std::string, double> zeit;
  bool satzzeit = false;
  for (const Json& s : feld(aufnahme, "saetze").is_array() ? aufnahme["saetze"] : Json::array()) {
    if (!s.is_object() || !json_wert::wahr(feld(s, "sprecher"))) continue;
    const std::string k = text_von(s["sprecher"]);
    ++anzahl[k];
    const auto a = zahl(feld(s, "start_s"));
    const auto b = zahl(feld(s, "ende_s"));
    if (!a || !b) continue;
    zeit[k] += std::max(0.0, *b - *a);
    satzzeit = true;
  }
  if (!satzzeit) {
    zeit.clear();
    const Json& segmente = feld(*block, "segmente");
    for (const Json& s : segmente.is_array() ? segmente : Json::array()) {
      if (!s.is_array() || s.size() < 3) continue;
      const auto a = zahl(s[0]);
      const auto b = zahl(s[1]);
      if (a && b) zeit[text_von(s[2])] += std::max(0.0, *b - *a);
    }
  }
  const Json& liste = (*block)["liste"];
  for (const std::string& k : nach_nummer(liste)) {
    const Json& e = liste[k];
    Json z = Json::object();
    z["kennung"] = k;
    z["name"] = e.is_object() && e.contains("name") ? e["name"] : Json(standard_name(k));
    z["farbe"] = e.is_object() && e.contains("farbe") ? e["farbe"] : Json(standard_farbe(k));
    z["anteil_s"] = zeit.count(k) ? zahl::gerundet(zeit[k], 2) : 0.0;
    z["saetze"] = anzahl.count(k) ? anzahl[k] : 0;
    zeilen.push_back(std::move(z));
  }
  return zeilen;
}

bool umbenennen(Json& aufnahme, std::string_view kennung, const Json& name) {
  std::u32string neu = text::collapse_space(text::from_utf8(text_oder_leer(name)));
  if (neu.size() > MAX_NAME) neu.resize(MAX_NAME);
  Json* block = _block(aufnahme);
  const std::string k(kennung);
  if (!block || !(*block)["liste"].contains(k) || neu.empty()) return false;
  Json& e = (*block)["liste"][k];
  if (!e.is_object()) return false;
  e["name"] = text::to_utf8(neu);
  e["eigen"] = true;
  return true;
}

bool farbe_setzen(Json& aufnahme, std::string_view kennung, const Json& farbe) {
  Json* block = _block(aufnahme);
  const std::string k(kennung);
  const std::string f = farbe.is_null() ? std::string() : text_von(farbe);
  if (!block || !(*block)["liste"].contains(k) || !ist_farbe(f)) return false;
  Json& e = (*block)["liste"][k];
  if (!e.is_object()) return false;
  e["farbe"] = gross(f);
  return true;
}

bool zusammenlegen(Json& aufnahme, std::string_view ziel_sv, std::string_view quelle_sv) {
  Json* block = _block(aufnahme);
  const std::string ziel(ziel_sv);
  const std::string quelle(quelle_sv);
  if (!block || ziel == quelle) return false;
  Json& liste = (*block)["liste"];
  if (!liste.contains(ziel) || !liste.contains(quelle)) return false;

  // Everything that can fail is read first, so a merge that stops leaves
  // the recording as it was.
  std::optional<long long> naechste;
  if (const auto q = nummer(quelle)) {
    const auto alt = naechste_von(*block);
    if (!alt) throw std::invalid_argument("naechste");
    naechste = std::max<long long>(*alt, *q + 1);
  }
  struct Teil {
    double start;
    double ende;
    Json start_w;
    Json ende_w;
    std::string kennung;
  };
  std::vector<Teil> teile;
  const Json& segmente = feld(*block, "segmente");
  for (const Json& s : segmente.is_array() ? segmente : Json::array()) {
    if (!s.is_array() || s.size() != 3) throw std::invalid_argument("segment");
    const auto a = zahl(s[0]);
    const auto b = zahl(s[1]);
    if (!a || !b) throw std::invalid_argument("segmentzeit");
    std::string k = text_von(s[2]);
    if (k == quelle) k = ziel;
    teile.push_back({*a, *b, s[0], s[1], std::move(k)});
  }
  std::stable_sort(teile.begin(), teile.end(), [](const Teil& x, const Teil& y) {
    return std::tie(x.kennung, x.start) < std::tie(y.kennung, y.start);
  });
  std::vector<Teil> behalten;
  for (Teil& t : teile) {
    if (!behalten.empty() && behalten.back().kennung == t.kennung && t.start <= behalten.back().ende + FUGE_S) {
      if (t.ende > behalten.back().ende) {
        behalten.back().ende = t.ende;
        behalten.back().ende_w = t.ende_w;
      }
      continue;
    }
    behalten.push_back(std::move(t));
  }
  std::stable_sort(behalten.begin(), behalten.end(), [](const Teil& x, const Teil& y) {
    return std::tie(x.start, x.ende) < std::tie(y.start, y.ende);
  });

  // Objects keep their members in one vector: an insertion moves them, so
  // each member is looked up again after the last one was added.
  if (const auto it = aufnahme.find("saetze"); it != aufnahme.end() && it->is_array()) {
    for (Json& s : *it)
      if (s.is_object() && feld(s, "sprecher") == quelle) s["sprecher"] = ziel;
  }
  liste.erase(quelle);
  Json neu = Json::array();
  for (const Teil& t : behalten) neu.push_back(Json::array({t.start_w, t.ende_w, t.kennung}));
  (*block)["segmente"] = std::move(neu);
  if (naechste) (*block)["naechste"] = *naechste;
  return true;
}

bool satz_zuweisen(Json& aufnahme, const Json& index, std::string_view kennung) {
  Json* block = _block(aufnahme);
  if (!block || !feld(aufnahme, "saetze").is_array() || !(*block)["liste"].contains(std::string(kennung)))
    return false;
  if (!index.is_number_integer()) return false;
  Json& saetze = aufnahme["saetze"];
  if (index.is_number_unsigned() ? index.get<std::uint64_t>() >= saetze.size()
                                 : (index.get<long long>() < 0 ||
                                    static_cast<std::uint64_t>(index.get<long long>()) >= saetze.size()))
    return false;
  Json& satz = saetze[index.get<std::size_t>()];
  if (!satz.is_object()) return false;
  satz["sprecher"] = std::string(kennung);
  return true;
}

std::optional<std::string> neuer_sprecher(Json& aufnahme, std::string_view vorlage) {
  Json* block = _block(aufnahme);
  if (!block) return std::nullopt;
  Json& liste = (*block)["liste"];
  long long hoechste = 0;
  for (const auto& [k, _] : liste.items())
    if (const auto n = nummer(k)) hoechste = std::max<long long>(hoechste, *n);
  const Json& segmente = feld(*block, "segmente");
  for (const Json& s : segmente.is_array() ? segmente : Json::array()) {
    if (!s.is_array() || s.size() <= 2) continue;
    if (const auto n = nummer(text_von(s[2]))) hoechste = std::max<long long>(hoechste, *n);
  }
  const auto naechste = naechste_von(*block);
  hoechste = std::max(hoechste, naechste ? *naechste - 1 : 0);
  const long long neu = hoechste + 1;
  if (neu > 99) return std::nullopt;
  const std::string k = "S" + std::to_string(neu);
  liste[k] = eintrag(k, vorlage);
  (*block)["naechste"] = neu + 1;
  return k;
}

std::string als_text(const Json& aufnahme) {
  static const Json leere_liste = Json::object();
  const Json* block = _block(aufnahme);
  const Json& liste = block ? (*block)["liste"] : leere_liste;
  std::vector<std::string> absaetze;
  std::string puffer;
  bool hat_puffer = false;
  std::optional<Json> vorher;
  auto schliessen = [&] {
    if (hat_puffer) absaetze.push_back(std::move(puffer));
    puffer.clear();
    hat_puffer = false;
  };
  for (const Json& s : feld(aufnahme, "saetze").is_array() ? aufnahme["saetze"] : Json::array()) {
    if (!s.is_object()) continue;
    const Json& t = feld(s, "text");
    const std::string text =
        t.is_null() ? std::string() : text::to_utf8(text::strip(text::from_utf8(text_von(t))));
    if (text.empty()) continue;
    const Json& k = feld(s, "sprecher");
    if (!vorher || *vorher != k) {
      schliessen();
      if (json_wert::wahr(k)) {
        const std::string kt = text_von(k);
        const Json& e = liste.contains(kt) ? liste[kt] : Json();
        const Json& n = feld(e, "name");
        puffer = (json_wert::wahr(n) ? text_von(n) : standard_name(kt)) + ":";
        hat_puffer = true;
      }
      vorher = k;
    }
    if (hat_puffer && !puffer.empty()) puffer += ' ';
    puffer += text;
    hat_puffer = true;
  }
  schliessen();
  if (absaetze.empty()) return {};
  std::string aus;
  for (std::size_t i = 0; i < absaetze.size(); ++i) {
    if (i) aus += "\n\n";
    aus += absaetze[i];
  }
  return aus + "\n";
}

Json zuordnen(const Json& saetze, const Json& segmente, bool ueberschreiben) {
  Json aus = Json::array();
  if (!saetze.is_array()) return aus;
  const std::vector<Stueck> segs = zuordnungs_stuecke(segmente);
  for (const Json& satz : saetze) {
    if (!satz.is_object()) {
      aus.push_back(satz);
      continue;
    }
    Json kopie = satz;
    const auto a = zahl(feld(satz, "start_s"));
    const auto b = zahl(feld(satz, "ende_s"));
    if ((!ueberschreiben && json_wert::wahr(feld(satz, "sprecher"))) || !a || !b) {
      aus.push_back(std::move(kopie));
      continue;
    }
    std::map<std::string, double> anteil;
    for (const Stueck& g : segs) {
      const double ueber = std::min(*b, g.ende) - std::max(*a, g.start);
      if (ueber > 0) anteil[g.kennung] += ueber;
    }
    std::optional<std::string> wer;
    if (!anteil.empty()) {
      auto best = anteil.begin();
      for (auto it = anteil.begin(); it != anteil.end(); ++it)
        if (it->second > best->second) best = it;
      wer = best->first;
    } else {
      const double mitte = (*a + *b) / 2;
      const Stueck* naechstes = nullptr;
      double abstand = 0;
      for (const Stueck& g : segs) {
        const double d = std::min(std::abs(g.start - mitte), std::abs(g.ende - mitte));
        if (!naechstes || d < abstand) {
          naechstes = &g;
          abstand = d;
        }
      }
      if (naechstes && abstand <= NAECHSTER_ABSTAND_S) wer = naechstes->kennung;
    }
    if (wer) {
      kopie["sprecher"] = *wer;
    } else if (ueberschreiben) {
      kopie.erase("sprecher");
    }
    aus.push_back(std::move(kopie));
  }
  return aus;
}

int namen_uebernehmen(const Json& alter, Json& neuer) {
  const Json& alte_liste = feld(alter, "liste");
  if (!neuer.is_object() || !alte_liste.is_object() || alte_liste.empty() || !feld(neuer, "liste").is_object() ||
      neuer["liste"].empty())
    return 0;
  const auto alt_sp = spuren(alter);
  const auto neu_sp = spuren(neuer);
  if (alt_sp.empty() || neu_sp.empty()) return 0;
  double ende = 0;
  for (const auto* sp : {&alt_sp, &neu_sp})
    for (const auto& [_, st] : *sp)
      for (const auto& [a, b] : st) ende = std::max(ende, b);
  const auto zeilen = static_cast<Eigen::Index>(ende * 10.0) + 2;
  const Eigen::MatrixXi alt_r = raster(alt_sp, zeilen);
  const Eigen::MatrixXi neu_r = raster(neu_sp, zeilen);
  const Eigen::MatrixXi ueb = alt_r.transpose() * neu_r;
  const Eigen::RowVectorXi zeit_neu = neu_r.colwise().sum();

  std::vector<std::string> alt_namen;
  std::vector<std::string> neu_namen;
  for (const auto& [k, _] : alt_sp) alt_namen.push_back(k);
  for (const auto& [k, _] : neu_sp) neu_namen.push_back(k);
  std::vector<std::tuple<double, Eigen::Index, Eigen::Index>> paare;
  for (Eigen::Index i = 0; i < ueb.rows(); ++i)
    for (Eigen::Index j = 0; j < ueb.cols(); ++j) paare.emplace_back(static_cast<double>(ueb(i, j)), i, j);
  std::sort(paare.begin(), paare.end(), std::greater<>());

  Json& liste = neuer["liste"];
  std::vector<bool> alt_frei(alt_namen.size(), true);
  std::vector<bool> neu_frei(neu_namen.size(), true);
  std::set<std::string> uebernommen;
  int genommen = 0;
  for (const auto& [menge, i, j] : paare) {
    const auto ui = static_cast<std::size_t>(i);
    const auto uj = static_cast<std::size_t>(j);
    if (!alt_frei[ui] || !neu_frei[uj]) continue;
    if (menge <= 0.5 * static_cast<double>(zeit_neu(j))) continue;
    const Json& alt_e = feld(alte_liste, alt_namen[ui].c_str());
    if (!alt_e.is_object() || !liste.contains(neu_namen[uj]) || !liste[neu_namen[uj]].is_object()) continue;
    Json& neu_e = liste[neu_namen[uj]];
    alt_frei[ui] = false;
    neu_frei[uj] = false;
    if (json_wert::wahr(feld(alt_e, "eigen")) && json_wert::wahr(feld(alt_e, "name"))) {
      std::u32string n = text::from_utf8(text_von(alt_e["name"]));
      if (n.size() > MAX_NAME) n.resize(MAX_NAME);
      neu_e["name"] = text::to_utf8(n);
      neu_e["eigen"] = true;
    }
    const std::string f = text_oder_leer(feld(alt_e, "farbe"));
    if (ist_farbe(f)) neu_e["farbe"] = gross(f);
    uebernommen.insert(neu_namen[uj]);
    ++genommen;
  }

  std::set<std::string> belegt;
  for (const std::string& k : uebernommen) belegt.insert(gross(text_oder_leer(feld(liste[k], "farbe"))));
  for (const std::string& k : nach_nummer(liste)) {
    Json& e = liste[k];
    if (!e.is_object()) continue;
    e.erase("_uebernommen");
    if (uebernommen.count(k)) continue;
    if (belegt.count(gross(text_oder_leer(feld(e, "farbe"))))) {
      for (std::string_view p : PALETTE) {
        if (!belegt.count(std::string(p))) {
          e["farbe"] = std::string(p);
          break;
        }
      }
    }
    belegt.insert(gross(text_oder_leer(feld(e, "farbe"))));
  }
  return genommen;
}

Json anwenden(const Json& aufnahme, const Json& block) {
  Json neu = aufnahme.is_object() ? aufnahme : Json::object();
  neu["sprecher"] = block;
  if (neu.contains("saetze") && neu["saetze"].is_array()) {
    const Json& segmente = feld(block, "segmente");
    neu["saetze"] = zuordnen(neu["saetze"], segmente.is_array() ? segmente : Json::array());
  }
  return neu;
}

}  // namespace quorvel::sprecher::bearbeiten
