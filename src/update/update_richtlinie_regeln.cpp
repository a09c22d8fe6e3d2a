// The rules of the signed update policy: the strict reader of the block, the
// staged roll-out, the policy memory and the evaluation for this device.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "core/sha256.h"
#include "update/update_richtlinie.h"

namespace quorvel::update_richtlinie {
namespace {

bool ist_leerraum(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::u32string dekodiert(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(c);
    i += n;
  }
  return out;
}

std::string kodiert(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // no lone surrogate
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u32string getrimmt(std::u32string s) {
  std::size_t a = 0, e = s.size();
  while (a < e && ist_leerraum(s[a])) ++a;
  while (e > a && ist_leerraum(s[e - 1])) --e;
  return s.substr(a, e - a);
}

std::string trim(std::string_view s) { return kodiert(getrimmt(dekodiert(s))); }

bool abwesend(const Json& w) {
  return w.is_null() || (w.is_boolean() && !w.get<bool>()) || (w.is_number() && w.get<double>() == 0.0) ||
         (w.is_string() && w.get_ref<const std::string&>().empty()) || (w.is_array() && w.empty()) ||
         (w.is_object() && w.empty());
}

// The text form of a value: a string unchanged, an integer its digits, any
// other value its JSON text.
std::string textform(const Json& w) {
  if (w.is_string()) return w.get<std::string>();
  return w.dump();
}

Json feld(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  const auto it = obj.find(key);
  return it == obj.end() ? Json(nullptr) : *it;
}

std::string text_feld(const Json& obj, const char* key, const std::string& vorgabe = "") {
  const Json w = feld(obj, key);
  return abwesend(w) ? vorgabe : textform(w);
}

bool nur_ziffern(std::string_view s, std::size_t von, std::size_t bis) {
  return s.size() >= von && s.size() <= bis && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool ist_hex64(std::string_view s) {
  return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool ist_id(std::string_view s) {
  return !s.empty() && s.size() <= 40 && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
  });
}

bool klein(char c) { return c >= 'a' && c <= 'z'; }
bool buchstabe(char c) { return klein(c) || (c >= 'A' && c <= 'Z'); }

bool ist_sprache(std::string_view s) {
  if (s.size() < 2 || !klein(s[0]) || !klein(s[1])) return false;
  if (s.size() == 2) return true;
  if (s[2] != '-' || s.size() < 5 || s.size() > 7) return false;
  return std::all_of(s.begin() + 3, s.end(), buchstabe);
}

bool ist_kanal(std::string_view s) {
  return !s.empty() && s.size() <= 20 && std::all_of(s.begin(), s.end(), [](char c) {
    return klein(c) || (c >= '0' && c <= '9') || c == '-';
  });
}

template <std::size_t N>
bool eines_von(const std::string& s, const std::array<const char*, N>& liste) {
  return std::any_of(liste.begin(), liste.end(), [&](const char* x) { return s == x; });
}

std::string klein_ascii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

double systemzeit() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The copy of the memory: only entries that are objects, in their order.
Json merk_kopie(const Json& merk) {
  Json kopie = Json::object();
  if (!merk.is_object()) return kopie;
  for (const auto& [k, v] : merk.items()) {
    if (v.is_object()) kopie[k] = v;
  }
  return kopie;
}

Json keine(std::initializer_list<std::pair<const char*, Json>> felder) {
  Json l = ohne_richtlinie();
  for (const auto& [k, v] : felder) l[k] = v;
  return l;
}

}  // namespace

bool ist_fassung(std::string_view t) {
  const auto p1 = t.find('.');
  if (p1 == std::string_view::npos) return false;
  const auto p2 = t.find('.', p1 + 1);
  if (p2 == std::string_view::npos) return false;
  return nur_ziffern(t.substr(0, p1), 1, 3) && nur_ziffern(t.substr(p1 + 1, p2 - p1 - 1), 1, 4) &&
         nur_ziffern(t.substr(p2 + 1), 1, 4);
}

std::tuple<int, int, int> fassung(std::string_view roh) {
  const std::string t = trim(roh);
  if (!ist_fassung(t)) return {0, 0, 0};
  const auto p1 = t.find('.');
  const auto p2 = t.find('.', p1 + 1);
  return {std::stoi(t.substr(0, p1)), std::stoi(t.substr(p1 + 1, p2 - p1 - 1)), std::stoi(t.substr(p2 + 1))};
}

std::tuple<int, int, int> fassung_wert(const Json& wert) { return fassung(abwesend(wert) ? std::string() : textform(wert)); }

std::int64_t _ganz(const Json& wert, std::int64_t unten, std::int64_t oben, std::int64_t ersatz) {
  std::int64_t n = 0;
  if (wert.is_boolean()) return ersatz;
  if (wert.is_number_unsigned()) {
    if (wert.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return ersatz;
    n = static_cast<std::int64_t>(wert.get<std::uint64_t>());
  } else if (wert.is_number_integer()) {
    n = wert.get<std::int64_t>();
  } else if (wert.is_number_float()) {
    const double d = wert.get<double>();
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return ersatz;
    n = static_cast<std::int64_t>(std::trunc(d));
  } else if (wert.is_string()) {
    const std::string s = trim(wert.get<std::string>());
    std::size_t i = 0;
    bool minus = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) minus = s[i++] == '-';
    if (i == s.size()) return ersatz;
    for (; i < s.size(); ++i) {
      if (s[i] < '0' || s[i] > '9') return ersatz;
      if (n > (INT64_MAX - (s[i] - '0')) / 10) return ersatz;
      n = n * 10 + (s[i] - '0');
    }
    if (minus) n = -n;
  } else {
    return ersatz;
  }
  return n < unten || n > oben ? ersatz : n;
}

std::string _text(const Json& wert, std::size_t laenge) {
  if (abwesend(wert)) return {};
  std::u32string zeichen;
  for (char32_t c : dekodiert(textform(wert))) {
    if ((c < 32 && c != 10) || c == 127) continue;
    zeichen.push_back(c);
  }
  zeichen = getrimmt(std::move(zeichen));
  if (zeichen.size() > laenge) zeichen.resize(laenge);
  return kodiert(zeichen);
}

std::optional<Json> block_pruefen(const Json& roh) {
  try {
    if (!roh.is_object()) return std::nullopt;
    const Json v = feld(roh, "v");
    if (v.is_boolean() || !v.is_number() || v.get<double>() != SCHEMA) return std::nullopt;
    const std::string id = text_feld(roh, "id"), ziel = text_feld(roh, "ziel"), art = text_feld(roh, "art");
    const std::string status = text_feld(roh, "status", "aktiv");
    if (!ist_id(id) || !ist_fassung(ziel) || !eines_von(art, ARTEN) || !eines_von(status, STATUS)) return std::nullopt;
    const std::string sha = klein_ascii(text_feld(roh, "ziel_sha256"));
    if (!sha.empty() && !ist_hex64(sha)) return std::nullopt;
    const std::string grund = text_feld(roh, "grund");
    if (!grund.empty() && !eines_von(grund, GRUENDE)) return std::nullopt;
    const std::string mindest = text_feld(roh, "mindest", ziel);
    if (!ist_fassung(mindest) || fassung(mindest) > fassung(ziel)) return std::nullopt;
    const std::int64_t frist = _ganz(feld(roh, "frist"), 0, GRENZE, 0);
    if (art == "pflicht" && (!eines_von(grund, PFLICHT_GRUENDE) || frist <= 0)) return std::nullopt;

    std::vector<std::int64_t> vorwarnung;
    if (const Json roh_vw = feld(roh, "vorwarnung_tage"); roh_vw.is_array()) {
      for (const auto& e : roh_vw) {
        const auto d = _ganz(e, 1, 60, 0);
        if (d != 0 && std::find(vorwarnung.begin(), vorwarnung.end(), d) == vorwarnung.end()) vorwarnung.push_back(d);
      }
      std::sort(vorwarnung.rbegin(), vorwarnung.rend());
    }

    Json texte = Json::object();
    if (const Json roh_t = feld(roh, "texte"); roh_t.is_object()) {
      int gesehen = 0;
      for (const auto& [sprache, eintrag] : roh_t.items()) {
        if (++gesehen > 30) break;
        if (!ist_sprache(sprache) || !eintrag.is_object()) continue;
        const std::string titel = _text(feld(eintrag, "titel"), 80), text = _text(feld(eintrag, "text"), 300);
        if (titel.empty() && text.empty()) continue;
        texte[sprache] = Json{{"titel", titel}, {"text", text}};
      }
    }

    Json gruppe_roh = feld(roh, "zielgruppe");
    if (!gruppe_roh.is_object()) gruppe_roh = Json::object();
    const std::string von = text_feld(gruppe_roh, "von"), bis = text_feld(gruppe_roh, "bis");
    if ((!von.empty() && !ist_fassung(von)) || (!bis.empty() && !ist_fassung(bis))) return std::nullopt;
    if (!von.empty() && !bis.empty() && fassung(von) > fassung(bis)) return std::nullopt;
    const std::string kanal = text_feld(gruppe_roh, "kanal");
    if (!kanal.empty() && !ist_kanal(kanal)) return std::nullopt;
    Json plaene = Json::array();
    if (const Json p = feld(gruppe_roh, "plaene"); p.is_array()) {
      for (const auto& e : p) {
        if (e.is_string() && eines_von(e.get<std::string>(), _PLAENE)) plaene.push_back(e);
      }
    }
    const std::string rueckkehr = text_feld(roh, "rueckkehr_auf");
    if (!rueckkehr.empty() && (!ist_fassung(rueckkehr) || !(fassung(rueckkehr) < fassung(ziel)))) return std::nullopt;

    Json b = Json::object();
    b["v"] = SCHEMA;
    b["id"] = id;
    b["ziel"] = ziel;
    b["ziel_sha256"] = sha;
    b["ziel_groesse"] = _ganz(feld(roh, "ziel_groesse"), 0, GRENZE, 0);
    b["art"] = art;
    b["status"] = status;
    b["aktiv_ab"] = _ganz(feld(roh, "aktiv_ab"), 0, GRENZE, 0);
    b["veroeffentlicht"] = _ganz(feld(roh, "veroeffentlicht"), 0, GRENZE, 0);
    b["countdown_tage"] = _ganz(feld(roh, "countdown_tage"), 0, 30, 3);
    b["mindest"] = mindest;
    b["frist"] = frist;
    b["vorlauf_tage"] = _ganz(feld(roh, "vorlauf_tage"), 1, 60, 7);
    b["erinnern_stunden"] = _ganz(feld(roh, "erinnern_stunden"), 1, 720, 24);
    b["vorwarnung_tage"] = vorwarnung;
    b["aufschub_max"] = _ganz(feld(roh, "aufschub_max"), 0, 10, 3);
    b["grund"] = grund;
    b["texte"] = texte;
    b["zielgruppe"] = Json{{"von", von},
                           {"bis", bis},
                           {"kanal", kanal},
                           {"plaene", plaene},
                           {"prozent", _ganz(feld(gruppe_roh, "prozent"), 0, 100, 100)},
                           {"salz", _text(feld(gruppe_roh, "salz"), 40)}};
    b["rueckkehr_auf"] = rueckkehr;
    return b;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<Json> aus_payload(const Json& payload) {
  if (!payload.is_object() || !payload.contains("update")) return std::nullopt;
  return block_pruefen(payload["update"]);
}

int eimer(std::string_view salz, std::string_view geraet) {
  const std::string text = kodiert(dekodiert(std::string(salz) + "|" + std::string(geraet)));
  const std::string hex = sha256::hex(text);
  const std::uint32_t n = static_cast<std::uint32_t>(std::stoul(hex.substr(0, 8), nullptr, 16));
  return static_cast<int>(n % 100);
}

bool in_zielgruppe(const Json& block, const std::string& installiert, const std::string& kanal,
                   const std::string& plan, const std::string& geraet) {
  Json g = feld(block, "zielgruppe");
  if (!g.is_object()) g = Json::object();
  const auto ist = fassung(installiert);
  const std::string von = text_feld(g, "von"), bis = text_feld(g, "bis");
  if (!von.empty() && ist < fassung(von)) return false;
  if (!bis.empty() && ist > fassung(bis)) return false;
  const std::string gruppe_kanal = text_feld(g, "kanal");
  if (!gruppe_kanal.empty() && gruppe_kanal != (kanal.empty() ? std::string("stabil") : kanal)) return false;
  const Json plaene = feld(g, "plaene");
  if (plaene.is_array() && !plaene.empty() &&
      std::none_of(plaene.begin(), plaene.end(), [&](const Json& p) { return p.is_string() && p.get<std::string>() == plan; }))
    return false;
  const std::int64_t prozent = g.contains("prozent") ? _ganz(g["prozent"], INT64_MIN, INT64_MAX, 100) : 100;
  if (prozent >= 100) return true;
  if (prozent <= 0 || geraet.empty()) return false;
  std::string salz = text_feld(g, "salz");
  if (salz.empty()) salz = text_feld(block, "id");
  return eimer(salz, geraet) < prozent;
}

Json _merk_von(const Json& merk, const std::string& rid) {
  const Json e = feld(merk, rid.c_str());
  return e.is_object() ? e : Json::object();
}

Json merk_kenntnis(const Json& merk, const Json& block, std::optional<double> jetzt_opt) {
  const double jetzt = jetzt_opt ? *jetzt_opt : systemzeit();
  Json kopie = merk_kopie(merk);
  const std::int64_t aktiv_ab = _ganz(feld(block, "aktiv_ab"), 0, GRENZE, 0);
  if (aktiv_ab != 0 && jetzt < static_cast<double>(aktiv_ab)) return kopie;
  const std::string id = text_feld(block, "id");
  Json eintrag = _merk_von(kopie, id);
  const std::int64_t kenntnis = _ganz(feld(eintrag, "kenntnis"), 1, GRENZE, 0);
  if (kenntnis == 0 || static_cast<double>(kenntnis) > jetzt + 365.0 * TAG)
    eintrag["kenntnis"] = static_cast<std::int64_t>(std::trunc(jetzt));
  eintrag["art"] = text_feld(block, "art");
  eintrag["ziel"] = text_feld(block, "ziel");
  kopie[id] = eintrag;
  if (kopie.size() > 10) {
    std::vector<std::pair<std::int64_t, std::string>> folge;
    for (const auto& [k, v] : kopie.items()) folge.emplace_back(_ganz(feld(v, "kenntnis"), INT64_MIN, INT64_MAX, 0), k);
    std::stable_sort(folge.begin(), folge.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i + 10 < folge.size(); ++i) kopie.erase(folge[i].second);
  }
  return kopie;
}

std::pair<Json, bool> aufschieben(const Json& merk, const Json& block, std::optional<double> jetzt_opt) {
  const double jetzt = jetzt_opt ? *jetzt_opt : systemzeit();
  Json neu = merk_kenntnis(merk, block, jetzt);
  const std::string id = text_feld(block, "id");
  if (!neu.contains(id)) throw std::out_of_range("no memory entry for policy " + id);
  Json& e = neu[id];
  if (text_feld(block, "art") == "automatisch") {
    const std::int64_t zahl = _ganz(feld(e, "aufschub"), 0, 100, 0);
    if (zahl >= _ganz(feld(block, "aufschub_max"), INT64_MIN, INT64_MAX, 3)) return {neu, false};
    e["aufschub"] = zahl + 1;
  }
  e["spaeter_bis"] =
      static_cast<std::int64_t>(std::trunc(jetzt + static_cast<double>(_ganz(feld(block, "erinnern_stunden"), INT64_MIN, INT64_MAX, 24)) * 3600.0));
  return {neu, true};
}

Json vorwarnung_gezeigt(const Json& merk, const Json& block, const Json& tage_roh) {
  const std::int64_t tage = _ganz(tage_roh, INT64_MIN, INT64_MAX, INT64_MIN);
  if (tage == INT64_MIN) throw std::invalid_argument("the pre-warning stage is no whole number");
  Json neu = merk_kenntnis(merk, block, std::nullopt);
  const std::string id = text_feld(block, "id");
  if (!neu.contains(id)) throw std::out_of_range("no memory entry for policy " + id);
  Json& e = neu[id];
  Json gesehen = Json::array();
  if (const Json alt = feld(e, "vorwarnung"); alt.is_array()) {
    for (const auto& x : alt) {
      if (x.is_number_integer()) gesehen.push_back(x);
    }
  }
  std::vector<std::int64_t> dazu{tage};
  if (const Json stufen = feld(block, "vorwarnung_tage"); stufen.is_array()) {
    for (const auto& s : stufen) {
      if (s.is_number_integer() && s.get<std::int64_t>() >= tage) dazu.push_back(s.get<std::int64_t>());
    }
  }
  for (const auto d : dazu) {
    if (std::find(gesehen.begin(), gesehen.end(), Json(d)) == gesehen.end()) gesehen.push_back(d);
  }
  e["vorwarnung"] = gesehen;
  return neu;
}

std::int64_t _tage_bis(double ziel_ts, double jetzt) {
  if (ziel_ts <= jetzt) return 0;
  return static_cast<std::int64_t>(std::ceil((ziel_ts - jetzt) / static_cast<double>(TAG)));
}

namespace {

Json _lage(const Json& payload, const Eingaben& ein) {
  const double jetzt = ein.jetzt ? *ein.jetzt : systemzeit();
  const auto block_opt = aus_payload(payload);
  if (!block_opt) return ohne_richtlinie();
  const Json& b = *block_opt;
  const std::string status = b["status"].get<std::string>();
  if (status != "aktiv") {
    return keine({{"unterdrueckt", true},
                  {"id", b["id"]},
                  {"ziel", b["ziel"]},
                  {"rueckkehr_auf", status == "zurueckgezogen" ? b["rueckkehr_auf"] : Json("")}});
  }
  const std::int64_t aktiv_ab = b["aktiv_ab"].get<std::int64_t>();
  if (aktiv_ab != 0 && jetzt < static_cast<double>(aktiv_ab)) return ohne_richtlinie();
  const std::string ziel = b["ziel"].get<std::string>();
  if (!(fassung(ein.installiert) < fassung(ziel))) return ohne_richtlinie();
  if (!in_zielgruppe(b, ein.installiert, ein.kanal, ein.plan, ein.geraet)) return ohne_richtlinie();

  const Json eintrag = _merk_von(ein.merk, b["id"].get<std::string>());
  std::int64_t kenntnis = _ganz(feld(eintrag, "kenntnis"), 1, GRENZE, 0);
  if (kenntnis == 0) kenntnis = static_cast<std::int64_t>(std::trunc(jetzt));
  const bool ruhig = static_cast<double>(_ganz(feld(eintrag, "spaeter_bis"), 0, GRENZE, 0)) > jetzt;
  const std::int64_t aufschuebe = _ganz(feld(eintrag, "aufschub"), 0, 100, 0);

  Json texte = b["texte"];
  Json gewaehlt = feld(texte, ein.sprache.c_str());
  if (abwesend(gewaehlt)) gewaehlt = feld(texte, "en");
  Json l = ohne_richtlinie();
  l["id"] = b["id"];
  l["ziel"] = ziel;
  l["grund"] = b["grund"];
  l["titel"] = gewaehlt.is_object() ? gewaehlt.value("titel", "") : "";
  l["text"] = gewaehlt.is_object() ? gewaehlt.value("text", "") : "";
  l["ziel_sha256"] = b["ziel_sha256"];
  l["ziel_groesse"] = b["ziel_groesse"];

  const bool manuell = ein.modus == "manual";
  const bool auto_modus = ein.modus == "auto";
  const bool uebersprungen = ein.uebersprungen == ziel;
  std::string art = b["art"].get<std::string>();
  if (art == "pflicht" && !(fassung(ein.installiert) < fassung_wert(b["mindest"]))) art = "empfohlen";

  const auto regel_e = [&] {
    l["art"] = "empfohlen";
    l["zeigen"] = !ruhig && !manuell && !(uebersprungen && art == "empfohlen");
    l["laden"] = auto_modus;
    l["still_einspielen"] = auto_modus;
    l["spaeter_moeglich"] = true;
    return l;
  };
  if (art == "optional") {
    l["art"] = "optional";
    l["zeigen"] = ein.modus == "ask" && !uebersprungen;
    l["laden"] = auto_modus;
    l["still_einspielen"] = auto_modus;
    l["spaeter_moeglich"] = true;
    return l;
  }
  if (art == "empfohlen" || (art == "automatisch" && (manuell || uebersprungen))) return regel_e();
  if (art == "automatisch") {
    std::int64_t start = std::max(aktiv_ab, kenntnis);
    if (ein.merk.is_object()) {
      for (const auto& [k, v] : ein.merk.items()) {
        if (k == b["id"].get<std::string>() || !v.is_object()) continue;
        if (text_feld(v, "art") != "automatisch" || !(fassung(text_feld(v, "ziel")) > fassung(ein.installiert))) continue;
        const std::int64_t frueher = _ganz(feld(v, "kenntnis"), 1, GRENZE, 0);
        if (frueher != 0 && frueher < start) start = frueher;
      }
    }
    const std::int64_t install_ab = start + b["countdown_tage"].get<std::int64_t>() * TAG +
                                    aufschuebe * b["erinnern_stunden"].get<std::int64_t>() * 3600;
    const bool faellig = jetzt >= static_cast<double>(install_ab);
    const std::int64_t rest = std::max<std::int64_t>(0, b["aufschub_max"].get<std::int64_t>() - aufschuebe);
    l["art"] = "automatisch";
    l["install_ab"] = install_ab;
    l["tage_bis"] = _tage_bis(static_cast<double>(install_ab), jetzt);
    l["zeigen"] = faellig || !ruhig;
    l["laden"] = true;
    l["still_einspielen"] = faellig;
    l["spaeter_moeglich"] = rest > 0;
    l["aufschub_rest"] = rest;
    return l;
  }
  // "pflicht"
  const std::int64_t frist = std::max(b["frist"].get<std::int64_t>(), kenntnis + b["vorlauf_tage"].get<std::int64_t>() * TAG);
  std::vector<std::int64_t> gesehen;
  if (const Json vw = feld(eintrag, "vorwarnung"); vw.is_array()) {
    for (const auto& x : vw) {
      if (x.is_number_integer()) gesehen.push_back(x.get<std::int64_t>());
    }
  }
  std::int64_t vorwarnung = 0;
  for (const auto& s : b["vorwarnung_tage"]) {
    const std::int64_t d = s.get<std::int64_t>();
    if (static_cast<double>(frist) - jetzt <= static_cast<double>(d * TAG) &&
        std::find(gesehen.begin(), gesehen.end(), d) == gesehen.end())
      vorwarnung = d;
  }
  l["art"] = "pflicht";
  l["frist"] = frist;
  l["laden"] = true;
  if (jetzt < static_cast<double>(frist)) {
    l["tage_bis"] = _tage_bis(static_cast<double>(frist), jetzt);
    l["zeigen"] = !ruhig || vorwarnung != 0;
    l["vorwarnung"] = vorwarnung;
    l["still_einspielen"] = auto_modus;
    l["spaeter_moeglich"] = true;
    return l;
  }
  const bool moeglich = ein.paket_bereit || ein.feed_erreichbar;
  l["tage_bis"] = 0;
  l["zeigen"] = true;
  l["still_einspielen"] = auto_modus && moeglich;
  l["sperren"] = moeglich;
  l["offline_warnung"] = !moeglich;
  l["spaeter_moeglich"] = false;
  return l;
}

}  // namespace

Json lage(const Json& payload, const Eingaben& eingaben) {
  try {
    return _lage(payload, eingaben);
  } catch (...) {
    return ohne_richtlinie();
  }
}

bool rueckweg_erlaubt(const Json& payload, const std::string& installiert, const std::string& ziel) {
  const auto b = aus_payload(payload);
  if (!b || (*b)["status"] != "zurueckgezogen") return false;
  const std::string rueckkehr = (*b)["rueckkehr_auf"].get<std::string>();
  if (rueckkehr.empty() || rueckkehr != ziel) return false;
  if (!ist_fassung(installiert)) return false;
  return fassung(installiert) == fassung_wert((*b)["ziel"]);
}

}  // namespace quorvel::update_richtlinie
