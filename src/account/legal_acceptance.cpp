#include "account/legal_acceptance.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "account/haken.h"
#include "core/branding.h"
#include "core/sha256.h"

namespace quorvel::account::legal_acceptance {

const std::string TERMS_VERSION = QUORVEL_TERMS_VERSION;
const std::string PRIVACY_VERSION = QUORVEL_PRIVACY_VERSION;
// The account service's own page paths, which carry the version.
const std::string TERMS_URL = std::string(branding::AUTH_BASE) + "/de/legal/agb-" + TERMS_VERSION + ".html";
const std::string PRIVACY_URL = std::string(branding::AUTH_BASE) + "/de/legal/datenschutz-" + PRIVACY_VERSION + ".html";
const std::string TERMS_URL_EN = std::string(branding::AUTH_BASE) + "/legal/agb-" + TERMS_VERSION + ".html";
const std::string PRIVACY_URL_EN = std::string(branding::AUTH_BASE) + "/legal/datenschutz-" + PRIVACY_VERSION + ".html";

const std::vector<Paar>& DOCUMENT_HASH_PAIRS() {
  // "TERMS:PRIVACY" per language, comma-separated, as the build computed them.
  static const std::vector<Paar> paare = [] {
    std::vector<Paar> p;
    std::string_view rest = QUORVEL_DOCUMENT_HASH_PAIRS;
    while (!rest.empty()) {
      const std::string_view eintrag = rest.substr(0, rest.find(','));
      rest.remove_prefix(std::min(rest.size(), eintrag.size() + 1));
      const auto doppelpunkt = eintrag.find(':');
      if (doppelpunkt != std::string_view::npos) {
        p.emplace_back(eintrag.substr(0, doppelpunkt), eintrag.substr(doppelpunkt + 1));
      }
    }
    return p;
  }();
  return paare;
}

namespace {

struct Schutztext {
  std::string text;
  std::string hash;
};

Schutztext schutz(std::string text) {
  std::string hash = sha256::hex(text);
  return {std::move(text), std::move(hash)};
}

const Schutztext& schutz_fuer(std::string_view language) {
  static const Schutztext de = schutz(
      "Die in Quorvel enthaltenen Microsoft-Laufzeitkomponenten dürfen nur als Bestandteil von Quorvel genutzt und "
      "nicht als eigenständiges Produkt weitergegeben, veröffentlicht, vermietet oder verleast werden. "
      "Urheberrechts- und sonstige Schutzhinweise von Microsoft und dessen Lieferanten dürfen nicht entfernt oder "
      "verändert werden. Reverse Engineering, Dekompilierung und Disassemblierung dieser Komponenten sind "
      "untersagt, soweit nicht zwingendes Recht oder die gesonderten Lizenzen darin enthaltener "
      "Open-Source-Bestandteile dies erlauben.\n\n"
      "Microsoft und dessen Lieferanten übernehmen für diese Laufzeitkomponenten keine vertragliche Gewährleistung "
      "oder Garantie. Soweit gesetzlich zulässig, ist ihre Haftung für Schäden aus der Nutzung dieser Komponenten "
      "ausgeschlossen, einschliesslich mittelbarer Schäden, Folgeschäden und entgangenen Gewinns. Zwingende "
      "gesetzliche Ansprüche bleiben unberührt. Diese Regelung beschränkt weder die gesetzlichen Mängelrechte noch "
      "die Gewährleistungs-, Haftungs- und Erstattungsansprüche des Nutzers gegen den Quorvel-Anbieter nach diesen "
      "Bedingungen. Die Rechte aus den gesonderten Open-Source-Lizenzen bleiben unberührt.");
  static const Schutztext en = schutz(
      "The Microsoft runtime components included in Quorvel may be used only as part of Quorvel and must not be "
      "redistributed, published, rented or leased as a standalone product. Copyright and other proprietary notices "
      "of Microsoft and its suppliers must not be removed or altered. Reverse engineering, decompilation and "
      "disassembly of these components are prohibited, except as permitted by mandatory law or the separate "
      "licences of open-source components included in them.\n\n"
      "Microsoft and its suppliers provide no contractual warranty or guarantee for these runtime components. To "
      "the extent permitted by law, their liability for damages arising from use of these components is excluded, "
      "including indirect or consequential damages and loss of profits. Mandatory statutory claims remain "
      "unaffected. This provision does not restrict the user's statutory rights in respect of defects or warranty, "
      "liability and refund claims against the Quorvel provider under these Terms. Rights under the separate "
      "open-source licences remain unaffected.");
  return language == "de" ? de : en;
}

struct Stand {
  std::string terms;
  std::string privacy;
  bool required = true;
  std::map<std::string, Paar> urls;
};

// `_server_lock` is a leaf: held for the map access alone, never across
// I/O or a call out of this file.
std::mutex server_lock;
std::map<std::string, Stand> server_stand;
std::atomic<std::uint64_t> annahmen_zahl{0};
// Raised by every change of the remembered server state.
std::atomic<std::uint64_t> server_stand_zahl{0};

bool ziffern(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// (date, number) of a whole label "DDDD-DD-DD-vN..."; none when it is not one.
std::optional<std::pair<std::string, std::string>> zerlegen(std::string_view label) {
  if (label.size() < 13 || label[4] != '-' || label[7] != '-' || label[10] != '-' || label[11] != 'v') {
    return std::nullopt;
  }
  if (!ziffern(label.substr(0, 4)) || !ziffern(label.substr(5, 2)) || !ziffern(label.substr(8, 2)) ||
      !ziffern(label.substr(12))) {
    return std::nullopt;
  }
  std::string_view zahl = label.substr(12);
  while (zahl.size() > 1 && zahl.front() == '0') zahl.remove_prefix(1);
  return std::pair<std::string, std::string>(label.substr(0, 10), zahl);
}

}  // namespace

namespace intern {
// Counts a stored acceptance and clears the remembered requirement of
// exactly that pair.
void angenommen(const std::string& subject, const Paar& paar) {
  const std::lock_guard lock(server_lock);
  annahmen_zahl.fetch_add(1);
  server_stand_zahl.fetch_add(1);
  const auto it = server_stand.find(subject);
  if (it != server_stand.end() && it->second.terms == paar.first && it->second.privacy == paar.second) {
    it->second.required = false;
  }
}

std::uint64_t server_stand_gen() noexcept { return server_stand_zahl.load(); }
}  // namespace intern

const std::string& microsoft_protection_text(std::string_view language) { return schutz_fuer(language).text; }
const std::string& microsoft_protection_hash(std::string_view language) { return schutz_fuer(language).hash; }

bool _nicht_aelter(std::string_view fassung, std::string_view gegen) {
  const auto a = zerlegen(fassung);
  const auto b = zerlegen(gegen);
  if (!a || !b) return false;
  if (a->first != b->first) return a->first > b->first;
  // Numbers of any length compare as integers: longer is larger once the
  // leading zeros are gone.
  if (a->second.size() != b->second.size()) return a->second.size() > b->second.size();
  return a->second >= b->second;
}

Paar soll_fassung(const std::string& subject) {
  const std::lock_guard lock(server_lock);
  const auto it = server_stand.find(subject);
  if (it != server_stand.end()) return {it->second.terms, it->second.privacy};
  return {TERMS_VERSION, PRIVACY_VERSION};
}

Paar urls(const std::string& language, const std::string& subject) {
  {
    const std::lock_guard lock(server_lock);
    const auto it = server_stand.find(subject);
    if (it != server_stand.end()) {
      const auto u = it->second.urls.find(language);
      if (u != it->second.urls.end() && !u->second.first.empty() && !u->second.second.empty()) return u->second;
    }
  }
  return language == "de" ? Paar{TERMS_URL, PRIVACY_URL} : Paar{TERMS_URL_EN, PRIVACY_URL_EN};
}

void _merke_server_stand(const std::string& subject, const std::string& terms, const std::string& privacy,
                         bool required, const std::string& language, const Paar& urls_paar, std::uint64_t annahmen) {
  const std::lock_guard lock(server_lock);
  const auto alt = server_stand.find(subject);
  Stand neu{terms, privacy, required, {}};
  if (alt != server_stand.end()) neu.urls = alt->second.urls;
  if (!urls_paar.first.empty() && !urls_paar.second.empty()) neu.urls[language] = urls_paar;
  if (alt != server_stand.end() && annahmen_zahl.load() != annahmen && alt->second.terms == terms &&
      alt->second.privacy == privacy) {
    neu.required = alt->second.required;
  }
  server_stand[subject] = std::move(neu);
  server_stand_zahl.fetch_add(1);
}

bool _server_verlangt_annahme(const std::string& subject) noexcept {
  try {
    const std::lock_guard lock(server_lock);
    const auto it = server_stand.find(subject);
    return it != server_stand.end() && it->second.required;
  } catch (...) {
    return false;
  }
}

std::uint64_t annahmen() noexcept { return annahmen_zahl.load(); }

std::string _deployment_error(std::optional<int> code) {
  if (code == 404) {
    return "Die neue Rechtsbestätigung ist auf dem Server noch nicht veröffentlicht. Es wurde keine Bestätigung "
           "gespeichert.";
  }
  return {};
}

std::string current_language() noexcept {
  try {
    const auto sprache = haken::sprache();
    if (!sprache) return "de";
    return sprache() == "de" ? "de" : "en";
  } catch (...) {
    return "de";
  }
}

std::string _de_en(std::string_view de, std::string_view en) {
  return std::string(current_language() == "de" ? de : en);
}

}  // namespace quorvel::account::legal_acceptance
