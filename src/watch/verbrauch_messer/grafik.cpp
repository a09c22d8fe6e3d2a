#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "platform/utf16.h"
#include "watch/verbrauch_messer.h"

namespace quorvel::verbrauch_messer {
namespace {

using namespace platform::pdh;

constexpr double MB = 1048576.0;
constexpr std::array<std::pair<const char*, const char16_t*>, 2> ZAEHLER = {{
    {"auslastung", u"\\GPU Engine(*)\\Utilization Percentage"},
    {"speicher", u"\\GPU Process Memory(*)\\Dedicated Usage"},
}};

std::string klein(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The digits after "pid_" up to the next underscore ("pid_(\d+)_"), any case.
std::optional<int> pid_aus(const std::string& name) {
  const std::string k = klein(name);
  for (std::size_t ab = k.find("pid_"); ab != std::string::npos; ab = k.find("pid_", ab + 1)) {
    std::size_t i = ab + 4;
    std::size_t j = i;
    while (j < k.size() && std::isdigit(static_cast<unsigned char>(k[j]))) ++j;
    if (j > i && j < k.size() && k[j] == '_' && j - i < 10) return std::stoi(k.substr(i, j - i));
  }
  return std::nullopt;
}

// Letters and digits after "engtype_" ("engtype_([a-z0-9]+)"), lower-cased.
std::string engine_aus(const std::string& name) {
  const std::string k = klein(name);
  for (std::size_t ab = k.find("engtype_"); ab != std::string::npos; ab = k.find("engtype_", ab + 1)) {
    std::size_t i = ab + 8;
    std::size_t j = i;
    while (j < k.size() && std::isalnum(static_cast<unsigned char>(k[j]))) ++j;
    if (j > i) return k.substr(i, j - i);
  }
  return "sonstige";
}

// Each own posting with its part and value; foreign, unnamed and empty
// postings are left out.
template <class F>
void eigene_posten(const Posten& posten, const std::map<int, std::string>& eigene, F&& f) {
  for (const auto& [name, wert] : posten) {
    auto pid = pid_aus(name);
    if (!pid) continue;
    auto teil = eigene.find(*pid);
    if (teil == eigene.end() || !(wert > 0)) continue;
    f(name, teil->second, wert);
  }
}

void dazu(std::vector<std::pair<std::string, double>>& liste, const std::string& schluessel, double wert) {
  auto it = std::find_if(liste.begin(), liste.end(), [&](const auto& p) { return p.first == schluessel; });
  if (it == liste.end())
    liste.emplace_back(schluessel, wert);
  else
    it->second += wert;
}

std::string utf8_aus(const char16_t* name) { return name ? platform::to_utf8(std::u16string_view(name)) : std::string(); }

}  // namespace

Zusammenfassung gpu_zusammenfassen(const Posten& posten, const std::map<int, std::string>& eigene) {
  if (posten.empty()) return {};
  std::vector<std::pair<std::string, double>> gesamt_je_art;
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, double>>>> teil_je_art;
  eigene_posten(posten, eigene, [&](const std::string& name, const std::string& teil, double wert) {
    const std::string art = engine_aus(name);
    dazu(gesamt_je_art, art, wert);
    auto it = std::find_if(teil_je_art.begin(), teil_je_art.end(), [&](const auto& p) { return p.first == teil; });
    if (it == teil_je_art.end()) it = teil_je_art.insert(teil_je_art.end(), {teil, {}});
    dazu(it->second, art, wert);
  });
  auto groesstes = [](const std::vector<std::pair<std::string, double>>& summen) {
    double m = 0.0;
    for (const auto& [art, s] : summen) m = std::max(m, s);
    return std::min(100.0, m);
  };
  Zusammenfassung z{groesstes(gesamt_je_art), {}};
  for (const auto& [teil, summen] : teil_je_art) z.teile.emplace_back(teil, groesstes(summen));
  return z;
}

Zusammenfassung vram_zusammenfassen(const Posten& posten, const std::map<int, std::string>& eigene) {
  if (posten.empty()) return {};
  Zusammenfassung z{0.0, {}};
  eigene_posten(posten, eigene, [&](const std::string&, const std::string& teil, double wert) {
    *z.gesamt += wert / MB;
    dazu(z.teile, teil, wert / MB);
  });
  return z;
}

PdhProzessGrafik::PdhProzessGrafik(std::function<std::shared_ptr<Bibliothek>()> laden) {
  try {
    _pdh = laden ? laden() : platform::pdh::laden("pdh.dll");
    if (!_pdh) throw std::runtime_error("pdh.dll nicht ladbar");
    auto hinzufuegen = _pdh->PdhAddEnglishCounterW ? _pdh->PdhAddEnglishCounterW : _pdh->PdhAddCounterW;
    if (!_pdh->PdhOpenQueryW || !hinzufuegen || !_pdh->PdhCollectQueryData || !_pdh->PdhGetFormattedCounterArrayW ||
        !_pdh->PdhCloseQuery)
      throw std::runtime_error("pdh.dll: Funktion fehlt");
    if (_pdh->PdhOpenQueryW(nullptr, 0, &_query) != ERROR_SUCCESS) {
      _query = nullptr;
      grund = "Zaehlerabfrage liess sich nicht oeffnen";
      return;
    }
    for (const auto& [schluessel, pfad] : ZAEHLER) {
      PDH_HCOUNTER h = nullptr;
      if (hinzufuegen(_query, pfad, 0, &h) == ERROR_SUCCESS) _zaehler.emplace_back(schluessel, h);
    }
    if (_zaehler.empty()) {
      grund = "Windows-Zaehler fuer Grafik fehlen";
      _pdh->PdhCloseQuery(_query);
      _query = nullptr;
      return;
    }
    // Utilisation is a rate: the first collection gives the first reading
    // its base.
    (void)_pdh->PdhCollectQueryData(_query);
    _ok = true;
  } catch (const std::exception& fehler) {
    grund = fehler.what();
  } catch (...) {
    grund = "unbekannter Fehler";
  }
}

PdhProzessGrafik::~PdhProzessGrafik() { schliessen(); }

bool PdhProzessGrafik::verfuegbar() const {
  const std::lock_guard lock(_lock);
  return _ok;
}

std::optional<Posten> PdhProzessGrafik::posten(PDH_HCOUNTER h) {
  DWORD groesse = 0;
  DWORD anzahl = 0;
  (void)_pdh->PdhGetFormattedCounterArrayW(h, FMT_DOUBLE, &groesse, &anzahl, nullptr);
  if (anzahl == 0 || groesse == 0) return std::nullopt;
  // Whole items, so the records inside stay aligned.
  const std::size_t stuecke = (groesse + sizeof(PDH_FMT_COUNTERVALUE_ITEM_W) - 1) / sizeof(PDH_FMT_COUNTERVALUE_ITEM_W);
  std::vector<PDH_FMT_COUNTERVALUE_ITEM_W> puffer(stuecke);
  std::memset(puffer.data(), 0, stuecke * sizeof(PDH_FMT_COUNTERVALUE_ITEM_W));
  if (_pdh->PdhGetFormattedCounterArrayW(h, FMT_DOUBLE, &groesse, &anzahl, puffer.data()) != ERROR_SUCCESS)
    return std::nullopt;
  Posten liste;
  const std::size_t n = std::min<std::size_t>(anzahl, stuecke);
  for (std::size_t i = 0; i < n; ++i) {
    if (puffer[i].FmtValue.CStatus != PDH_CSTATUS_VALID_DATA) continue;
    liste.emplace_back(utf8_aus(puffer[i].szName), puffer[i].FmtValue.doubleValue);
  }
  return liste;
}

Lesung PdhProzessGrafik::probe() {
  const std::lock_guard lock(_lock);
  if (!_ok) return {};
  try {
    if (_pdh->PdhCollectQueryData(_query) != ERROR_SUCCESS) return {};
    Lesung lesung;
    for (const auto& [schluessel, h] : _zaehler) lesung.emplace_back(schluessel, posten(h));
    return lesung;
  } catch (...) {
    return {};
  }
}

void PdhProzessGrafik::schliessen() {
  const std::lock_guard lock(_lock);
  if (!_pdh || !_ok) return;
  try {
    _pdh->PdhCloseQuery(_query);
  } catch (...) {
  }
  _query = nullptr;
  _ok = false;
}

}  // namespace quorvel::verbrauch_messer
