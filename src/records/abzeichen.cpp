#include "records/abzeichen.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "account/haken.h"
#include "records/stats.h"

namespace quorvel::abzeichen {

namespace {

std::string schwellen_text(const std::vector<long long>& s) {
  std::string t = "[";
  for (std::size_t i = 0; i < s.size(); ++i) t += (i ? ", " : "") + std::to_string(s[i]);
  return t + "]";
}

template <class F>
std::map<std::string, std::string> aus_teilen(F f) {
  std::map<std::string, std::string> m;
  for (const auto& t : TEILE()) m.insert(f(t));
  return m;
}

bool passt_zum_fach(const Teil& t, const std::vector<Fach>& faecher) {
  const bool fach_da = std::any_of(faecher.begin(), faecher.end(), [&](const Fach& f) { return f.id == t.fach; });
  return fach_da && t.teil.rfind(t.fach + "_", 0) == 0;
}

int rang(const std::string& recht) {
  const auto it = RECHT_RANG().find(recht);
  return it == RECHT_RANG().end() ? 0 : it->second;
}

std::string als_text(const Json& wert) {
  if (wert.is_null()) return {};
  if (wert.is_string()) return wert.get<std::string>();
  if (wert.is_boolean()) return wert.get<bool>() ? "True" : "False";
  return wert.dump();
}

}  // namespace

std::string _dez(double n) {
  const long long ganz = std::isfinite(n) ? static_cast<long long>(std::trunc(n)) : 0;
  std::string ziffern = std::to_string(ganz < 0 ? -ganz : ganz);
  std::string out;
  for (std::size_t i = 0; i < ziffern.size(); ++i) {
    if (i > 0 && (ziffern.size() - i) % 3 == 0) out += '.';
    out += ziffern[i];
  }
  return ganz < 0 ? "-" + out : out;
}

std::string _text_woerter(long long n) { return _dez(static_cast<double>(n)) + " Wörter insgesamt gesprochen"; }
std::string _text_sprechzeit(long long s) { return std::to_string(s / 3600) + " Stunden insgesamt gesprochen"; }
std::string _text_tage(long long n) { return "An " + _dez(static_cast<double>(n)) + " Tagen diktiert"; }
std::string _text_diktate(long long n) { return _dez(static_cast<double>(n)) + " Diktate aufgenommen"; }
std::string _text_serie(long long n) { return std::to_string(n) + " Tage am Stück diktiert"; }
std::string _text_laengstes(long long s) { return std::to_string(s / 60) + " Minuten in einem Diktat gesprochen"; }

const std::vector<Stufe>& STUFEN() {
  static const std::vector<Stufe> s = {{"bronze", "Bronze", 0}, {"silber", "Silber", 1}, {"gold", "Gold", 2}};
  return s;
}

const std::map<std::string, int>& RINGE() {
  static const std::map<std::string, int> r = [] {
    std::map<std::string, int> m;
    for (const auto& s : STUFEN()) m[s.id] = s.ringe;
    return m;
  }();
  return r;
}

const std::vector<Sache>& SACHEN() {
  static const std::vector<Sache> s = {
      {"woerter", "Wörter", "sprechblase", {10000, 150000, 1000000}, _text_woerter},
      {"sprechzeit", "Sprechzeit", "sanduhr", {10800, 144000, 900000}, _text_sprechzeit},
      {"tage", "Tage mit Diktat", "kalenderblatt", {10, 100, 500}, _text_tage},
      {"diktate", "Diktate", "blaetterstapel", {25, 300, 2000}, _text_diktate},
      {"laengste_serie", "Längste Serie", "kette", {7, 30, 100}, _text_serie},
      {"laengstes_diktat", "Längstes Diktat", "tonspur", {300, 1200, 3600}, _text_laengstes},
  };
  return s;
}

const std::map<std::string, std::string>& FAMILIEN_TEXT() {
  static const std::map<std::string, std::string> m = [] {
    std::map<std::string, std::string> t;
    for (const auto& s : SACHEN()) t[s.familie] = s.name;
    return t;
  }();
  return m;
}

std::vector<A> _katalog_bauen(const std::vector<Sache>& sachen) {
  std::vector<A> katalog;
  for (const auto& s : sachen) {
    if (s.schwellen.size() != STUFEN().size()) {
      throw std::logic_error(s.familie + ": thresholds per metal " + schwellen_text(s.schwellen));
    }
    const std::set<long long> eindeutig(s.schwellen.begin(), s.schwellen.end());
    if (std::vector<long long>(eindeutig.begin(), eindeutig.end()) != s.schwellen) {
      throw std::logic_error(s.familie + ": thresholds not ascending " + schwellen_text(s.schwellen));
    }
    for (std::size_t i = 0; i < STUFEN().size(); ++i) {
      katalog.push_back(A{s.familie, s.familie, s.schwellen[i], STUFEN()[i].id, s.motiv,
                          s.name + " " + STUFEN()[i].name, s.text(s.schwellen[i]), false});
    }
  }
  if (katalog.size() != 18) throw std::logic_error("catalogue of " + std::to_string(katalog.size()) + " entries");
  return katalog;
}

const std::vector<A>& KATALOG() {
  static const std::vector<A> k = _katalog_bauen(SACHEN());
  return k;
}

const std::vector<std::pair<std::string, std::string>>& FAMILIEN_NAMEN() {
  static const std::vector<std::pair<std::string, std::string>> n = [] {
    std::vector<std::pair<std::string, std::string>> liste;
    for (const auto& a : KATALOG()) {
      if (std::none_of(liste.begin(), liste.end(), [&](const auto& p) { return p.first == a.familie; })) {
        liste.emplace_back(a.familie, FAMILIEN_TEXT().at(a.familie));
      }
    }
    return liste;
  }();
  return n;
}

std::string _txt(const std::string& schluessel, const std::string& deutsch) {
  try {
    const auto katalog = account::haken::i18n();
    if (katalog.hat && katalog.t && katalog.hat(schluessel)) {
      std::string text = katalog.t(schluessel, {});
      if (!text.empty()) return text;
    }
  } catch (...) {
  }
  return deutsch;
}

const std::vector<Fach>& FAECHER() {
  static const std::vector<Fach> f = {{"brille", "Brille"}, {"kappe", "Kappe"}, {"zeichen", "Zeichen"}};
  return f;
}

const std::vector<Teil>& TEILE() {
  static const std::vector<Teil> t = {
      {"woerter", "brille", "brille_sprechblase", "Sprechblasen-Brille"},
      {"sprechzeit", "brille", "brille_sanduhr", "Sanduhr-Brille"},
      {"tage", "kappe", "kappe_kalenderblatt", "Kalender-Kappe"},
      {"diktate", "kappe", "kappe_blaetterstapel", "Stapel-Kappe"},
      {"laengste_serie", "zeichen", "zeichen_kette", "Ketten-Zeichen"},
      {"laengstes_diktat", "zeichen", "zeichen_tonspur", "Tonspur-Zeichen"},
  };
  return t;
}

const std::vector<Teil>& FREIE_TEILE() {
  static const std::vector<Teil> t = {
      {"", "brille", "brille_katze", "Katzenaugen"},  {"", "brille", "brille_herz", "Herzbrille"},
      {"", "brille", "brille_monokel", "Monokel"},    {"", "kappe", "kappe_basecap", "Basecap"},
      {"", "kappe", "kappe_party", "Partyhut"},       {"", "kappe", "kappe_stirnband", "Stirnband"},
      {"", "zeichen", "zeichen_herz", "Herz"},        {"", "zeichen", "zeichen_note", "Note"},
      {"", "zeichen", "zeichen_mond", "Mond"},
  };
  return t;
}

const std::vector<Teil>& LEVEL_TEILE() {
  static const std::vector<Teil> t = {
      {"", "brille", "brille_sonne", "Sonnenbrille", 5},  {"", "brille", "brille_pilot", "Pilotenbrille", 10},
      {"", "brille", "brille_visier", "Visier", 20},      {"", "kappe", "kappe_muetze", "Bommelmütze", 5},
      {"", "kappe", "kappe_zylinder", "Zylinder", 10},    {"", "kappe", "kappe_krone", "Krone", 20},
      {"", "zeichen", "zeichen_stern", "Stern", 5},       {"", "zeichen", "zeichen_mikro", "Mikrofon", 10},
      {"", "zeichen", "zeichen_flamme", "Flamme", 20},
  };
  return t;
}

const std::map<std::string, std::string>& FACH_JE_FAMILIE() {
  static const auto m = aus_teilen([](const Teil& t) { return std::pair(t.familie, t.fach); });
  return m;
}
const std::map<std::string, std::string>& TEIL_JE_FAMILIE() {
  static const auto m = aus_teilen([](const Teil& t) { return std::pair(t.familie, t.teil); });
  return m;
}
const std::map<std::string, std::string>& FAMILIE_JE_TEIL() {
  static const auto m = aus_teilen([](const Teil& t) { return std::pair(t.teil, t.familie); });
  return m;
}
const std::map<std::string, std::string>& FACH_JE_TEIL() {
  static const auto m = aus_teilen([](const Teil& t) { return std::pair(t.teil, t.fach); });
  return m;
}
const std::map<std::string, std::string>& TEIL_NAMEN() {
  static const auto m = aus_teilen([](const Teil& t) { return std::pair(t.teil, t.name); });
  return m;
}

const std::map<std::string, std::string>& RECHTE() {
  static const std::map<std::string, std::string> r = [] {
    std::map<std::string, std::string> m = {{"bronze", "zeigen"}, {"silber", "tragen"}, {"gold", "faerben"}};
    _teile_pruefen(SACHEN(), FAECHER(), TEILE(), m, FREIE_TEILE(), LEVEL_TEILE());
    return m;
  }();
  return r;
}

const std::map<std::string, int>& RECHT_RANG() {
  static const std::map<std::string, int> r = {{"", 0}, {"zeigen", 1}, {"tragen", 2}, {"faerben", 3}};
  return r;
}

void _teile_pruefen(const std::vector<Sache>& sachen, const std::vector<Fach>& faecher, const std::vector<Teil>& teile,
                    const std::map<std::string, std::string>& rechte, const std::vector<Teil>& freie,
                    const std::vector<Teil>& level) {
  std::vector<std::string> a, b;
  for (const auto& s : sachen) a.push_back(s.familie);
  for (const auto& t : teile) b.push_back(t.familie);
  if (a != b) throw std::logic_error("TEILE muss genau die sechs Familien aus SACHEN abdecken, in ihrer Reihenfolge");
  std::set<std::string> verdient, faecher_teile, faecher_ids;
  for (const auto& t : teile) {
    verdient.insert(t.teil);
    faecher_teile.insert(t.fach);
  }
  if (verdient.size() != teile.size()) throw std::logic_error("Teil-Kennung doppelt vergeben");
  for (const auto& f : faecher) faecher_ids.insert(f.id);
  if (faecher_teile != faecher_ids) throw std::logic_error("unbekanntes Fach in TEILE");
  for (const auto& f : faecher) {
    if (std::count_if(teile.begin(), teile.end(), [&](const Teil& t) { return t.fach == f.id; }) != 2) {
      throw std::logic_error("genau zwei Teile je Fach: " + f.id);
    }
  }
  std::set<std::string> metalle, rechte_keys;
  for (const auto& s : STUFEN()) metalle.insert(s.id);
  for (const auto& [k, _] : rechte) rechte_keys.insert(k);
  if (metalle != rechte_keys) throw std::logic_error("RECHTE deckt nicht alle Stufen");
  std::set<std::string> frei_ids;
  for (const auto& t : freie) frei_ids.insert(t.teil);
  for (const auto& t : level) {
    if (frei_ids.count(t.teil) || verdient.count(t.teil)) throw std::logic_error("eine Level-Kennung gibt es schon");
    if (!passt_zum_fach(t, faecher)) throw std::logic_error("Level-Kennung passt nicht zum Fach");
  }
  for (const auto& t : freie) {
    if (verdient.count(t.teil)) throw std::logic_error("eine freie Kennung gibt es schon als verdientes Teil");
  }
  if (frei_ids.size() != freie.size()) throw std::logic_error("freie Teil-Kennung doppelt vergeben");
  for (const auto& t : freie) {
    if (!passt_zum_fach(t, faecher)) throw std::logic_error("freie Kennung passt nicht zum Fach");
  }
}

long long level_aus_woertern(const Json& woerter) {
  long long w = 0;
  if (woerter.is_number()) {
    w = static_cast<long long>(std::trunc(woerter.get<double>()));
  } else if (woerter.is_string()) {
    const std::string& t = woerter.get_ref<const std::string&>();
    std::size_t ende = 0;
    try {
      w = std::stoll(t, &ende);
    } catch (...) {
      throw std::invalid_argument("no whole number: " + t);
    }
    if (t.find_first_not_of(" \t", ende) != std::string::npos) throw std::invalid_argument("no whole number: " + t);
  } else {
    throw std::invalid_argument("no number: " + woerter.dump());
  }
  const long long q = std::max(0LL, w) / LEVEL_WOERTER;
  long long r = static_cast<long long>(std::sqrt(static_cast<double>(q)));
  while (r * r > q) --r;
  while ((r + 1) * (r + 1) <= q) ++r;
  return r + 1;
}

Json alle_teile() {
  Json alle = Json::array();
  for (const auto& t : FREIE_TEILE()) alle.push_back({{"teil", t.teil}, {"fach", t.fach}, {"name", t.name}, {"frei", true}});
  for (const auto& t : LEVEL_TEILE()) {
    alle.push_back({{"teil", t.teil}, {"fach", t.fach}, {"name", t.name}, {"frei", false}, {"level", t.level}});
  }
  for (const auto& t : TEILE()) alle.push_back({{"teil", t.teil}, {"fach", t.fach}, {"name", t.name}, {"frei", false}});
  return alle;
}

std::string recht_fuer_stufe(const Json& stufe) {
  const auto it = RECHTE().find(als_text(stufe));
  return it == RECHTE().end() ? std::string() : it->second;
}

bool recht_reicht(const Json& recht, const std::string& mindestens) { return rang(als_text(recht)) >= rang(mindestens); }

std::vector<std::pair<std::string, std::string>> faecher_namen() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& f : FAECHER()) out.emplace_back(f.id, _txt("abz.fach." + f.id, f.name));
  return out;
}

Json teile_stand(stats::Stats& s, std::optional<double> jetzt) {
  std::map<std::string, std::string> beste;
  for (const auto& zeile : abzeichen_liste(s, nullptr, nullptr, jetzt)) {
    if (zeile.value("erreicht", false) != true) continue;
    const std::string familie = zeile.contains("familie") ? als_text(zeile["familie"]) : "";
    const std::string recht = zeile.contains("recht") ? als_text(zeile["recht"]) : "";
    if (rang(recht) > rang(beste[familie])) beste[familie] = recht;
  }
  const long long level = level_aus_woertern(s.total_words());
  auto name = [](const Teil& t) { return _txt("abz.teil." + t.teil, t.name); };
  Json out = Json::array();
  for (const auto& t : FREIE_TEILE()) {
    out.push_back({{"teil", t.teil}, {"fach", t.fach}, {"familie", ""}, {"name", name(t)}, {"recht", RECHT_FREI},
                   {"frei", true}, {"sichtbar", true}, {"tragbar", true}, {"faerbbar", false}});
  }
  for (const auto& t : LEVEL_TEILE()) {
    const bool da = level >= t.level;
    out.push_back({{"teil", t.teil}, {"fach", t.fach}, {"familie", ""}, {"name", name(t)},
                   {"recht", da ? std::string(RECHT_LEVEL) : std::string()}, {"frei", false}, {"level", t.level},
                   {"sichtbar", true}, {"tragbar", da}, {"faerbbar", false}});
  }
  for (const auto& t : TEILE()) {
    const std::string recht = beste.count(t.familie) ? beste[t.familie] : std::string();
    out.push_back({{"teil", t.teil}, {"fach", t.fach}, {"familie", t.familie}, {"name", name(t)}, {"recht", recht},
                   {"frei", false}, {"sichtbar", recht_reicht(recht, "zeigen")},
                   {"tragbar", recht_reicht(recht, "tragen")}, {"faerbbar", recht_reicht(recht, "faerben")}});
  }
  return out;
}

const std::map<std::string, std::string>& MOTIVE() {
  static const std::map<std::string, std::string> m = [] {
    std::map<std::string, std::string> t;
    for (const auto& s : SACHEN()) t[s.familie] = s.motiv;
    return t;
  }();
  return m;
}

const std::set<std::string>& STUFEN_KENNUNGEN() {
  static const std::set<std::string> s = [] {
    std::set<std::string> t;
    for (const auto& st : STUFEN()) t.insert(st.id);
    return t;
  }();
  return s;
}

Json zier_aufloesen(const Json& kennungen) {
  Json out = Json::array();
  if (kennungen.is_null() || (kennungen.is_array() && kennungen.empty())) return out;
  if (kennungen.is_string()) return out;
  if (!kennungen.is_array()) throw std::invalid_argument("decorations are no list");
  std::set<std::string> gesehen;
  for (const Json& e : kennungen) {
    std::string id = e.is_null() || (e.is_string() && e.get_ref<const std::string&>().empty()) ? "" : als_text(e);
    const auto a = id.find_first_not_of(' ');
    const auto b = id.find_last_not_of(' ');
    id = a == std::string::npos ? "" : id.substr(a, b - a + 1);
    if (id.empty() || gesehen.count(id)) continue;
    const auto doppelpunkt = id.find(':');
    if (doppelpunkt == std::string::npos) continue;
    const std::string familie = id.substr(0, doppelpunkt);
    const std::string metall = id.substr(doppelpunkt + 1);
    const auto motiv = MOTIVE().find(familie);
    if (motiv == MOTIVE().end() || !STUFEN_KENNUNGEN().count(metall)) continue;
    gesehen.insert(id);
    out.push_back({{"kurz", motiv->second}, {"stufe", metall}});
  }
  return out;
}

std::set<std::string> teil_motive() {
  std::set<std::string> m;
  auto nach_strich = [](const std::string& id) { return id.substr(id.find('_') + 1); };
  for (const auto& [teil, _] : FAMILIE_JE_TEIL()) m.insert(nach_strich(teil));
  for (const auto& t : FREIE_TEILE()) m.insert(nach_strich(t.teil));
  for (const auto& t : LEVEL_TEILE()) m.insert(nach_strich(t.teil));
  return m;
}

std::map<std::string, long long> messwerte(stats::Stats& s, std::optional<double> jetzt) {
  const long long dauer = static_cast<long long>(std::trunc(s.diktat_bestwerte()["dauer"].get<double>()));
  const long long tage = s.tage_mit_mindestens(1);
  Json werte{{"woerter", s.total_words()},
             {"sprechzeit", static_cast<long long>(std::trunc(s.total_seconds()))},
             {"tage", tage},
             {"diktate", s.total_dictates()}};
  werte = s.hoechststaende(werte);
  std::map<std::string, long long> m;
  for (const auto& [k, v] : werte.items()) m[k] = v.get<long long>();
  m["laengste_serie"] = s.beste_serie(jetzt);
  m["laengstes_diktat"] = dauer;
  m["aktive_tage"] = m["tage"];
  return m;
}

Json abzeichen_liste(stats::Stats& s, const Json&, const Json&, std::optional<double> jetzt) {
  const auto w = messwerte(s, jetzt);
  const long long aktive = w.at("aktive_tage");
  const bool offen = aktive >= TOR_AKTIVE_TAGE;
  std::map<std::string, int> zaehler;
  Json zeilen = Json::array();
  for (const auto& a : KATALOG()) {
    const int stelle = zaehler[a.familie]++;
    const long long aktuell = w.at(a.art);
    const std::string basis = "abz." + a.familie + "." + std::to_string(stelle);
    zeilen.push_back(Json{{"familie", a.familie},
                          {"metall", a.metall},
                          {"stufe", a.metall},
                          {"ringe", RINGE().at(a.metall)},
                          {"kurz", a.kurz},
                          {"erreicht", aktuell >= a.schwelle && offen},
                          {"fortschritt", {{"aktuell", aktuell}, {"ziel", a.schwelle}}},
                          {"tor", {{"aktuell", aktive}, {"ziel", TOR_AKTIVE_TAGE}, {"offen", offen}}},
                          {"name", _txt(basis + ".name", a.name)},
                          {"bedingung", _txt(basis + ".cond", a.bedingung)},
                          {"verdeckt", false},
                          {"fach", FACH_JE_FAMILIE().at(a.familie)},
                          {"teil", TEIL_JE_FAMILIE().at(a.familie)},
                          {"recht", RECHTE().at(a.metall)}});
  }
  return zeilen;
}

std::vector<std::pair<std::string, std::string>> familien_namen() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [id, name] : FAMILIEN_NAMEN()) out.emplace_back(id, _txt("abz.fam." + id, name));
  return out;
}

}  // namespace quorvel::abzeichen
