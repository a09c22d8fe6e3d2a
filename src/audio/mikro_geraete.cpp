#include "audio/mikro_geraete.h"

#include <openssl/evp.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "core/text/utf.h"
#include "core/text/utf8_text.h"
#include "dictation/audio/geraete_schluessel.h"

namespace quorvel::mikro_geraete {

namespace {

constexpr const char* MIKROFON_WORTE[] = {"mikrofon", "microphone", "mic ", "mic)", "mikro "};
constexpr const char* HEADSET_WORTE[] = {"headset", "kopfh\xC3\xB6rer", "kopfhoerer", "headphone", "earbud", "airpods",
                                         "h\xC3\xB6rer"};

bool enthaelt_wort(const std::string& text, const auto& worte) {
  for (const char* w : worte)
    if (text.find(w) != std::string::npos) return true;
  return false;
}

std::size_t zeichen(const std::string& s) { return text::from_utf8(s).size(); }
bool beginnt_mit(const std::string& s, const std::string& anfang) { return s.compare(0, anfang.size(), anfang) == 0; }

using Paare = std::vector<std::pair<int, std::string>>;
struct Wege {
  Paare wasapi, mme, directsound;
};

Wege je_weg(const std::vector<PaGeraet>& geraete, const std::vector<std::string>& hostapis) {
  Wege w;
  for (std::size_t p = 0; p < geraete.size(); ++p) {
    const PaGeraet& g = geraete[p];
    if (g.max_input_channels <= 0) continue;
    const int nummer = g.index.value_or(static_cast<int>(p));
    if (g.hostapi < 0 || static_cast<std::size_t>(g.hostapi) >= hostapis.size()) continue;
    const std::string& weg = hostapis[static_cast<std::size_t>(g.hostapi)];
    if (weg == WASAPI) w.wasapi.emplace_back(nummer, g.name);
    else if (weg == MME) w.mme.emplace_back(nummer, g.name);
    else if (weg == DIRECTSOUND) w.directsound.emplace_back(nummer, g.name);
  }
  return w;
}

int rang(const std::string& a) {
  for (std::size_t i = 0; i < ARTEN.size(); ++i)
    if (ARTEN[i] == a) return static_cast<int>(i);
  return static_cast<int>(ARTEN.size());
}

}  // namespace

std::optional<int> Eingang::pa_nummer(std::string_view schnittstelle) const {
  const std::string w = text::lower_utf8(schnittstelle);
  if (w == "wasapi") return pa_wasapi;
  if (w == "mme") return pa_mme;
  if (w == "directsound") return pa_directsound;
  if (pa_wasapi) return pa_wasapi;
  if (pa_mme) return pa_mme;
  return pa_directsound;
}

std::string namensschluessel(const std::string& name) { return audio::geraete_schluessel(name); }

std::string art(const Endpunkt& ep) {
  if (text::lower_utf8(ep.enumerator) == "root") return ART_PROGRAMM;
  if (ep.bauform == BAUFORM_MIKROFON || ep.bauform == BAUFORM_HEADSET || ep.bauform == BAUFORM_HOERER)
    return ART_MIKROFON;
  if ((ep.bauform == BAUFORM_UNBEKANNT || ep.bauform == -1) &&
      enthaelt_wort(namensschluessel(ep.name) + " ", MIKROFON_WORTE))
    return ART_MIKROFON;
  return ART_GERAET;
}

bool ist_headset(const Endpunkt& ep) {
  if (ep.bauform == BAUFORM_HEADSET || ep.bauform == BAUFORM_HOERER) return true;
  return enthaelt_wort(namensschluessel(ep.name), HEADSET_WORTE);
}

std::vector<Eingang> zusammenfuehren(const std::vector<Endpunkt>& endpunkte, const std::vector<PaGeraet>& pa_geraete,
                                     const std::vector<std::string>& hostapis) {
  const Wege wege = je_weg(pa_geraete, hostapis);
  std::vector<const Endpunkt*> eps;
  for (const Endpunkt& e : endpunkte)
    if (!e.id.empty()) eps.push_back(&e);
  std::vector<std::string> keys;
  for (const Endpunkt* e : eps) keys.push_back(namensschluessel(e->name));

  const auto gleiche = [](const Paare& paare) {
    std::map<std::string, std::vector<int>> g;
    for (const auto& [n, name] : paare) g[namensschluessel(name)].push_back(n);
    return g;
  };
  auto wasapi = gleiche(wege.wasapi);
  auto ds = gleiche(wege.directsound);
  std::map<std::size_t, int> mme;
  for (const auto& [n, name] : wege.mme) {
    const std::string k = namensschluessel(name);
    if (k.empty()) continue;
    const bool kann_gekuerzt = zeichen(name) >= MME_LAENGE;
    std::vector<std::size_t> kandidaten;
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == k || (kann_gekuerzt && beginnt_mit(keys[i], k))) kandidaten.push_back(i);
    if (kandidaten.size() == 1 && !mme.contains(kandidaten[0])) mme[kandidaten[0]] = n;
  }
  const auto nimm = [](std::map<std::string, std::vector<int>>& gruppe, const std::string& k) -> std::optional<int> {
    const auto it = gruppe.find(k);
    if (it == gruppe.end() || it->second.empty()) return std::nullopt;
    const int n = it->second.front();
    it->second.erase(it->second.begin());
    return n;
  };
  std::vector<Eingang> aus;
  for (std::size_t i = 0; i < eps.size(); ++i) {
    const Endpunkt& e = *eps[i];
    Eingang z;
    z.schluessel = "ep:" + e.id;
    z.name = e.name;
    z.art = art(e);
    z.headset = ist_headset(e);
    z.standard = e.standard;
    z.endpunkt_id = e.id;
    z.pa_wasapi = nimm(wasapi, keys[i]);
    if (const auto it = mme.find(i); it != mme.end()) z.pa_mme = it->second;
    z.pa_directsound = nimm(ds, keys[i]);
    aus.push_back(std::move(z));
  }
  std::stable_sort(aus.begin(), aus.end(), [](const Eingang& a, const Eingang& b) {
    const auto ka = text::from_utf8(namensschluessel(a.name)), kb = text::from_utf8(namensschluessel(b.name));
    const auto sa = text::from_utf8(a.schluessel), sb = text::from_utf8(b.schluessel);
    const int ra = rang(a.art), rb = rang(b.art);
    return std::tie(ra, ka, sa) < std::tie(rb, kb, sb);
  });
  return aus;
}

std::vector<Eingang> aus_portaudio(const std::vector<PaGeraet>& pa_geraete, const std::vector<std::string>& hostapis) {
  const Wege wege = je_weg(pa_geraete, hostapis);
  struct Zeile {
    std::string key, name;
    std::optional<int> wasapi, mme, ds;
  };
  std::vector<Zeile> zeilen;
  const auto finde_zeile = [&](const std::string& k) -> Zeile* {
    for (Zeile& z : zeilen)
      if (z.key == k) return &z;
    return nullptr;
  };
  for (const Paare* p : {&wege.wasapi, &wege.directsound})
    for (const auto& [n, name] : *p) {
      const std::string k = namensschluessel(name);
      if (!k.empty() && !finde_zeile(k)) zeilen.push_back({k, name, {}, {}, {}});
    }
  for (const auto& [n, name] : wege.wasapi)
    if (Zeile* z = finde_zeile(namensschluessel(name)); z && !z->wasapi) z->wasapi = n;
  for (const auto& [n, name] : wege.directsound)
    if (Zeile* z = finde_zeile(namensschluessel(name)); z && !z->ds) z->ds = n;
  for (const auto& [n, name] : wege.mme) {
    const std::string k = namensschluessel(name);
    const bool kann_gekuerzt = zeichen(name) >= MME_LAENGE;
    std::vector<Zeile*> kandidaten;
    for (Zeile& z : zeilen)
      if (z.key == k || (kann_gekuerzt && beginnt_mit(z.key, k))) kandidaten.push_back(&z);
    if (kandidaten.size() == 1) {
      if (!kandidaten[0]->mme) kandidaten[0]->mme = n;
    } else if (kandidaten.empty() && !k.empty()) {
      zeilen.push_back({k, name, {}, n, {}});
    }
  }
  std::vector<Eingang> aus;
  for (const Zeile& z : zeilen) {
    Eingang e;
    e.schluessel = "name:" + z.key;
    e.name = z.name;
    e.art = ART_GERAET;
    e.headset = enthaelt_wort(z.key, HEADSET_WORTE);
    e.pa_wasapi = z.wasapi;
    e.pa_mme = z.mme;
    e.pa_directsound = z.ds;
    aus.push_back(std::move(e));
  }
  std::stable_sort(aus.begin(), aus.end(), [](const Eingang& a, const Eingang& b) {
    const auto ka = text::from_utf8(namensschluessel(a.name)), kb = text::from_utf8(namensschluessel(b.name));
    const auto sa = text::from_utf8(a.schluessel), sb = text::from_utf8(b.schluessel);
    return std::tie(ka, sa) < std::tie(kb, sb);
  });
  return aus;
}

const Eingang* finde(const std::vector<Eingang>& eingaenge, const std::string& schluessel) {
  for (const Eingang& e : eingaenge)
    if (e.schluessel == schluessel) return &e;
  return nullptr;
}

const Eingang* standard(const std::vector<Eingang>& eingaenge) {
  for (const Eingang& e : eingaenge)
    if (e.standard) return &e;
  return nullptr;
}

const Eingang* finde_nach_namen(const std::vector<Eingang>& eingaenge, const std::string& name) {
  const std::string k = namensschluessel(name);
  if (k.empty()) return nullptr;
  for (const Eingang& e : eingaenge)
    if (namensschluessel(e.name) == k) return &e;
  if (zeichen(name) < MME_LAENGE) return nullptr;
  const Eingang* treffer = nullptr;
  for (const Eingang& e : eingaenge)
    if (beginnt_mit(namensschluessel(e.name), k)) {
      if (treffer) return nullptr;
      treffer = &e;
    }
  return treffer;
}

std::string signatur(const std::vector<Endpunkt>& endpunkte) {
  std::vector<std::u32string> zeilen;
  for (const Endpunkt& e : endpunkte) zeilen.push_back(text::from_utf8(e.id + "|" + e.name + "|" + (e.standard ? "1" : "0")));
  std::sort(zeilen.begin(), zeilen.end());
  std::string bytes;
  for (std::size_t i = 0; i < zeilen.size(); ++i) {
    if (i) bytes += '\n';
    bytes += text::to_utf8(zeilen[i]);
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int laenge = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &laenge, EVP_sha1(), nullptr);
  static constexpr char HEX[] = "0123456789abcdef";
  std::string aus;
  for (unsigned int i = 0; i < 8 && i < laenge; ++i) {
    aus += HEX[md[i] >> 4];
    aus += HEX[md[i] & 0xF];
  }
  return aus;
}

std::vector<Endpunkt> neu_dazugekommen(const std::vector<Endpunkt>& vorher, const std::vector<Endpunkt>& jetzt) {
  std::set<std::string> bekannt;
  for (const Endpunkt& e : vorher) bekannt.insert(e.id);
  std::vector<Endpunkt> aus;
  for (const Endpunkt& e : jetzt)
    if (!e.id.empty() && !bekannt.contains(e.id) && art(e) == ART_MIKROFON) aus.push_back(e);
  return aus;
}

}  // namespace quorvel::mikro_geraete
