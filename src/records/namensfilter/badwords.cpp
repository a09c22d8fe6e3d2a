#include "records/namensfilter/badwords.h"

// GCC 12 reports a bogus overlap in std::u32string's inlined copies (a known
// false positive of -Wrestrict at -O2).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "records/namensfilter/wortlisten.h"

namespace quorvel::badwords {

namespace {

using U32 = std::u32string;

U32 aus(const icu::UnicodeString& u) {
  U32 out;
  for (int32_t i = 0; i < u.length();) {
    const UChar32 c = u.char32At(i);
    out.push_back(static_cast<char32_t>(c));
    i += U16_LENGTH(c);
  }
  return out;
}

U32 u32(std::string_view utf8) {
  return aus(icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size()))));
}

icu::UnicodeString uni(const U32& s) {
  icu::UnicodeString u;
  for (const char32_t c : s) u.append(static_cast<UChar32>(c));
  return u;
}


std::string utf8(const U32& s) {
  std::string out;
  uni(s).toUTF8String(out);
  return out;
}

U32 klein(const U32& s) {
  icu::UnicodeString u = uni(s);
  u.toLower(icu::Locale::getRoot());
  return aus(u);
}

U32 normal(const U32& s, bool nfkc) {
  UErrorCode fehler = U_ZERO_ERROR;
  const icu::Normalizer2* n = nfkc ? icu::Normalizer2::getNFKCInstance(fehler) : icu::Normalizer2::getNFKDInstance(fehler);
  if (U_FAILURE(fehler)) return s;
  const icu::UnicodeString r = n->normalize(uni(s), fehler);
  return U_FAILURE(fehler) ? s : aus(r);
}

bool ist_l_oder_n(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0; }
bool ist_marke(char32_t c) { return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) != 0; }
bool ist_nd(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER; }
bool kombinierend(char32_t c) { return u_getCombiningClass(static_cast<UChar32>(c)) != 0; }

constexpr char32_t TREMA = 0x0308;

const std::map<char32_t, U32>& karte(const std::map<char32_t, std::string>& roh) {
  // Keeps the UTF-32 forms of the three maps.
  static std::mutex m;
  static std::map<const void*, std::map<char32_t, U32>> fertig;
  const std::lock_guard l(m);
  auto& k = fertig[&roh];
  if (k.empty()) {
    for (const auto& [c, v] : roh) k[c] = u32(v);
  }
  return k;
}

const std::map<char32_t, U32>& HOM() { return karte(wortlisten::HOMOGLYPHEN()); }
const std::map<char32_t, U32>& UMS() { return karte(wortlisten::UMSCHRIFT()); }

std::map<char32_t, U32> leet_tab(bool l) {
  std::map<char32_t, U32> t = karte(wortlisten::LEET());
  if (l) t[U'1'] = U"l";
  return t;
}

const std::map<char32_t, U32>& LEET_TAB() {
  static const auto t = leet_tab(false);
  return t;
}
const std::map<char32_t, U32>& LEET_L_TAB() {
  static const auto t = leet_tab(true);
  return t;
}

U32 ueber(const U32& piece, const std::map<char32_t, U32>& tab) {
  if (piece.size() == 1) {
    if (const auto it = tab.find(piece[0]); it != tab.end()) return it->second;
  }
  return piece;
}

U32 uebersetzen(const U32& s, const std::map<char32_t, U32>& tab) {
  U32 out;
  for (const char32_t c : s) {
    const auto it = tab.find(c);
    if (it != tab.end()) {
      out += it->second;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

U32 nur_az(const U32& s) {
  U32 out;
  for (const char32_t c : s) {
    if (c >= U'a' && c <= U'z') out.push_back(c);
  }
  return out;
}

U32 zusammen(const U32& s) {
  U32 out;
  for (const char32_t c : s) {
    if (out.empty() || out.back() != c) out.push_back(c);
  }
  return out;
}

// Lower-cased, decomposed, marks dropped except a diaeresis on a, o, u,
// which becomes a digraph (`digraf`) or a placeholder (`weich`).
std::vector<U32> stuecke(const U32& s, bool digraf, bool weich) {
  std::vector<U32> teile;
  for (const char32_t c : normal(klein(s), false)) {
    if (!kombinierend(c)) {
      teile.push_back(U32(1, c));
      continue;
    }
    if ((digraf || weich) && c == TREMA && !teile.empty()) {
      const U32 basis = ueber(teile.back(), HOM());
      if (basis == U"a") teile.back() = weich ? U32(1, 0x1) : U"ae";
      if (basis == U"o") teile.back() = weich ? U32(1, 0x2) : U"oe";
      if (basis == U"u") teile.back() = weich ? U32(1, 0x3) : U"ue";
    }
  }
  return teile;
}

U32 falten(const U32& s, bool digraf) {
  U32 out;
  for (const auto& p : stuecke(s, digraf, false)) out += digraf && p == U"\u00F8" ? U32(U"oe") : ueber(p, HOM());
  return out;
}

U32 lose32(const U32& token) {
  U32 out;
  for (const auto& p : stuecke(token, false, true)) out += p == U"\u00F8" ? U32(1, 0x2) : ueber(p, HOM());
  U32 rein;
  for (const char32_t c : uebersetzen(out, LEET_TAB())) {
    if ((c >= U'a' && c <= U'z') || (c >= 0x1 && c <= 0x3)) rein.push_back(c);
  }
  return rein;
}

bool token_zeichen(char32_t c) { return ist_l_oder_n(c) || c == U'@' || c == U'$' || c == U'!' || c == U'|' || c == U'+'; }
bool klein_latein1(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= 0xDF && c <= 0xFF); }
bool gross_latein1(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE); }
bool buchstabe_keine_ziffer(char32_t c) { return ist_l_oder_n(c) && !ist_nd(c); }

std::vector<U32> tokens32(const U32& name) {
  std::vector<U32> roh;
  U32 lauf;
  for (const char32_t c : name) {
    if (token_zeichen(c)) {
      lauf.push_back(c);
    } else if (!lauf.empty()) {
      roh.push_back(lauf);
      lauf.clear();
    }
  }
  if (!lauf.empty()) roh.push_back(lauf);
  std::vector<U32> out;
  for (const auto& t : roh) {
    U32 stueck;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (i > 0) {
        const char32_t a = t[i - 1], b = t[i];
        const bool camel = klein_latein1(a) && gross_latein1(b);
        const bool ziffer = (buchstabe_keine_ziffer(a) && ist_nd(b)) || (ist_nd(a) && buchstabe_keine_ziffer(b));
        if (camel || ziffer) {
          out.push_back(stueck);
          stueck.clear();
        }
      }
      stueck.push_back(t[i]);
    }
    if (!stueck.empty()) out.push_back(stueck);
  }
  return out;
}

U32 umschrift32(const U32& name) { return uebersetzen(klein(normal(name, true)), UMS()); }

bool hat_platzhalter(const U32& s) {
  return std::any_of(s.begin(), s.end(), [](char32_t c) { return c >= 0x1 && c <= 0x3; });
}

// The lists with their prepared keys.
struct Filter {
  std::vector<U32> schwer, mild, fueller, harmlos, fremd, schwer_k, harmlos_k;
  std::set<U32> mild_set, mild_nur_wort;
};

std::vector<U32> kollabiert(const std::vector<U32>& liste) {
  std::set<U32> k;
  for (const auto& w : liste) {
    U32 z = zusammen(w);
    if (z.size() >= _MIN_KOLLABIERT) k.insert(std::move(z));
  }
  return {k.begin(), k.end()};
}

std::shared_ptr<const Filter> baue(const Listen& l) {
  auto f = std::make_shared<Filter>();
  auto umwandeln = [](const std::vector<std::string>& v) {
    std::vector<U32> out;
    for (const auto& w : v) out.push_back(u32(w));
    return out;
  };
  f->schwer = umwandeln(l.schwer);
  f->mild = umwandeln(l.mild);
  f->fueller = umwandeln(l.fueller);
  f->harmlos = umwandeln(l.harmlos);
  // The foreign-script reading is in NFKC: so are the entries compared with it.
  for (const auto& w : l.fremdschrift) f->fremd.push_back(normal(u32(w), true));
  f->schwer_k = kollabiert(f->schwer);
  f->harmlos_k = kollabiert(f->harmlos);
  f->mild_set = std::set<U32>(f->mild.begin(), f->mild.end());
  for (const auto& w : l.mild_nur_wort) f->mild_nur_wort.insert(u32(w));
  return f;
}

std::mutex filter_lock;
std::shared_ptr<const Filter>& filter_zeiger() {
  // The built-in lists until a test hands in others.
  static std::shared_ptr<const Filter> f = baue(standard_listen());
  return f;
}

std::shared_ptr<const Filter> filter() {
  const std::lock_guard l(filter_lock);
  return filter_zeiger();
}

std::vector<std::size_t> stellen(const U32& text, const U32& wort) {
  std::vector<std::size_t> out;
  if (wort.empty()) return out;
  for (std::size_t i = text.find(wort); i != U32::npos; i = text.find(wort, i + 1)) out.push_back(i);
  return out;
}

bool weich_gleich(char32_t t, char32_t z) {
  if (t == z) return true;
  if (t == 0x1) return z == U'a' || z == U'e';
  if (t == 0x2) return z == U'o' || z == U'e';
  if (t == 0x3) return z == U'u' || z == U'e';
  return false;
}

std::vector<std::size_t> stellen_weich(const U32& text, const U32& wort) {
  std::vector<std::size_t> out;
  if (wort.empty() || wort.size() > text.size()) return out;
  for (std::size_t i = 0; i + wort.size() <= text.size(); ++i) {
    bool passt = true;
    for (std::size_t k = 0; k < wort.size() && passt; ++k) passt = weich_gleich(text[i + k], wort[k]);
    if (passt) out.push_back(i);
  }
  return out;
}

using Suche = std::vector<std::size_t> (*)(const U32&, const U32&);

bool gedeckt(const U32& text, std::size_t i, std::size_t j, const std::vector<U32>& harmlos, Suche finde) {
  for (const auto& h : harmlos) {
    for (const std::size_t k : finde(text, h)) {
      if (k <= i && j <= k + h.size()) return true;
    }
  }
  return false;
}

bool am_rand(const U32& rest, bool links, const Filter& f) {
  if (rest.empty()) return true;
  for (const auto& w : f.fueller) {
    if (w.size() > rest.size()) continue;
    if (links ? rest.compare(rest.size() - w.size(), w.size(), w) == 0 : rest.compare(0, w.size(), w) == 0) return true;
  }
  return false;
}

bool wendung(const U32& text, std::size_t i, std::size_t j, const Filter& f) {
  const U32 links = text.substr(0, i);
  const U32 rechts = text.substr(j);
  for (const auto& w : f.fueller) {
    if (w.size() <= links.size() && links.compare(links.size() - w.size(), w.size(), w) == 0 &&
        am_rand(links.substr(0, links.size() - w.size()), true, f)) {
      return true;
    }
    if (w.size() <= rechts.size() && rechts.compare(0, w.size(), w) == 0 && am_rand(rechts.substr(w.size()), false, f)) {
      return true;
    }
  }
  return false;
}

U32 trimmen(const U32& s) {
  auto weiss = [](char32_t c) {
    return (c >= 0x9 && c <= 0xD) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
  };
  std::size_t a = 0, b = s.size();
  while (a < b && weiss(s[a])) ++a;
  while (b > a && weiss(s[b - 1])) --b;
  return s.substr(a, b - a);
}

}  // namespace

Listen standard_listen() {
  Listen l;
  l.schwer = wortlisten::SCHWER();
  l.mild = wortlisten::MILD();
  l.fueller = wortlisten::FUELLER();
  l.harmlos = wortlisten::HARMLOS();
  l.fremdschrift = wortlisten::FREMDSCHRIFT();
  l.mild_nur_wort = std::set<std::string>(wortlisten::MILD_NUR_WORT().begin(), wortlisten::MILD_NUR_WORT().end());
  return l;
}

void setze_listen(Listen l) {
  auto f = baue(l);
  const std::lock_guard g(filter_lock);
  filter_zeiger() = std::move(f);
}

std::string _fold(std::string_view s, bool digraf) { return utf8(falten(u32(s), digraf)); }
std::string _norm_plain(std::string_view name, bool digraf) { return utf8(nur_az(falten(u32(name), digraf))); }
std::string _norm(std::string_view name, bool digraf, bool l_leet) {
  return utf8(nur_az(uebersetzen(falten(u32(name), digraf), l_leet ? LEET_L_TAB() : LEET_TAB())));
}
std::string _lose(std::string_view token) { return utf8(lose32(u32(token))); }
std::string _only_az(std::string_view s) { return utf8(nur_az(u32(s))); }
std::string _collapse(std::string_view s) { return utf8(zusammen(u32(s))); }
std::string _umschrift(std::string_view name) { return utf8(umschrift32(u32(name))); }

std::string _fold_fremd(std::string_view name) {
  U32 out;
  for (const char32_t c : klein(normal(u32(name), true))) {
    if (ist_l_oder_n(c) || ist_marke(c)) out.push_back(c);
  }
  return utf8(out);
}

std::vector<std::string> _tokens(std::string_view name) {
  std::vector<std::string> out;
  for (const auto& t : tokens32(u32(name))) out.push_back(utf8(t));
  return out;
}

std::vector<Lesart> _varianten(std::string_view name_text) {
  const U32 name = u32(name_text);
  std::vector<U32> quellen = {name};
  const U32 um = umschrift32(name);
  if (um != klein(name)) quellen.push_back(um);
  std::vector<Lesart> liste;
  std::set<U32> gesehen;
  auto dazu = [&](const U32& text, bool koll, bool lose) {
    if (text.empty() || !gesehen.insert(text).second) return;
    liste.push_back({utf8(text), koll, lose});
  };
  for (const auto& q : quellen) {
    const U32 koll = zusammen(klein(q));
    for (const bool digraf : {false, true}) {
      dazu(nur_az(falten(q, digraf)), false, false);
      dazu(nur_az(uebersetzen(falten(q, digraf), LEET_TAB())), false, false);
      dazu(nur_az(uebersetzen(falten(q, digraf), LEET_L_TAB())), false, false);
      dazu(zusammen(nur_az(falten(koll, digraf))), true, false);
      dazu(zusammen(nur_az(uebersetzen(falten(koll, digraf), LEET_TAB()))), true, false);
    }
    for (const auto& t : tokens32(q)) {
      const U32 l = lose32(t);
      if (hat_platzhalter(l) && !gesehen.count(l)) dazu(l, false, true);
    }
  }
  return liste;
}

bool is_allowed(std::string_view name_text) {
  const auto f = filter();
  for (const auto& lesart : _varianten(name_text)) {
    const U32 text = u32(lesart.text);
    const Suche suche = lesart.lose ? stellen_weich : stellen;
    const auto& schwer = lesart.koll ? f->schwer_k : f->schwer;
    const auto& harmlos = lesart.koll ? f->harmlos_k : f->harmlos;
    for (const auto& w : schwer) {
      for (const std::size_t i : suche(text, w)) {
        if (!gedeckt(text, i, i + w.size(), harmlos, suche)) return false;
      }
    }
    if (lesart.koll || lesart.lose) continue;
    for (const auto& w : f->mild) {
      if (text == w) return false;
      if (f->mild_nur_wort.count(w)) continue;
      for (const std::size_t i : stellen(text, w)) {
        if (gedeckt(text, i, i + w.size(), f->harmlos, stellen)) continue;
        if (wendung(text, i, i + w.size(), *f)) return false;
      }
    }
  }
  for (const auto& token : _tokens(name_text)) {
    for (const bool digraf : {false, true}) {
      if (f->mild_set.count(u32(_norm(token, digraf))) || f->mild_set.count(u32(_norm_plain(token, digraf)))) return false;
    }
  }
  const U32 fremd = u32(_fold_fremd(name_text));
  for (const auto& w : f->fremd) {
    if (!w.empty() && fremd.find(w) != U32::npos) return false;
  }
  return true;
}

bool _ist_cjk(char32_t c) {
  static constexpr std::pair<char32_t, char32_t> BEREICHE[] = {
      {0x1100, 0x11FF}, {0x3005, 0x3007}, {0x3040, 0x30FF}, {0x3130, 0x318F},   {0x31F0, 0x31FF},
      {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xA960, 0xA97F}, {0xAC00, 0xD7A3},   {0xD7B0, 0xD7FF},
      {0xF900, 0xFAFF}, {0xFF66, 0xFF9D}, {0x20000, 0x2A6DF}, {0x2A700, 0x2EBEF}, {0x2F800, 0x2FA1F},
  };
  return std::any_of(std::begin(BEREICHE), std::end(BEREICHE), [c](const auto& b) { return c >= b.first && c <= b.second; });
}

std::size_t sichtbare_zeichen(std::string_view name) {
  const U32 s = u32(name);
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), ist_l_oder_n));
}

std::size_t min_zeichen(std::string_view name) {
  const U32 s = u32(name);
  const auto sicht = static_cast<std::size_t>(std::count_if(s.begin(), s.end(), ist_l_oder_n));
  const auto cjk = static_cast<std::size_t>(std::count_if(s.begin(), s.end(), _ist_cjk));
  return 2 * cjk > sicht ? MIN_ZEICHEN_CJK : MIN_ZEICHEN;
}

std::string pruefe_name(std::string_view name, std::string_view bestand) {
  const U32 roh = trimmen(u32(name));
  if (roh.empty()) return "leer";
  if (roh.size() > MAX_ZEICHEN) return "format";
  for (const char32_t c : roh) {
    const auto maske = U_GET_GC_MASK(static_cast<UChar32>(c));
    if ((maske & (U_GC_C_MASK | U_GC_ZL_MASK | U_GC_ZP_MASK)) != 0) return "format";
    const bool zusatz = c == U' ' || c == U'.' || c == U'_' || c == U'-';
    if (!zusatz && !ist_l_oder_n(c) && !ist_marke(c)) return "format";
  }
  const std::string roh8 = utf8(roh);
  if (sichtbare_zeichen(roh8) < min_zeichen(roh8) && roh != trimmen(u32(bestand))) return "zu_kurz";
  if (!is_allowed(roh8)) return "wort";
  return "";
}

}  // namespace quorvel::badwords
