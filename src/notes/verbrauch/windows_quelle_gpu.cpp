#include <charconv>
#include <memory>

#include "notes/verbrauch/windows_quelle.h"
#include "platform/pdh.h"
#include "platform/utf16.h"

namespace quorvel::sprachnotizen::verbrauch {
namespace {

namespace pdh = platform::pdh;

constexpr const char16_t* PFADE[] = {u"\\GPU Engine(*)\\Utilization Percentage",
                                     u"\\GPU Process Memory(*)\\Dedicated Usage"};

struct Posten {
  std::string name;
  double wert = 0.0;
};

// One formatted counter array, none when the library refuses it.
std::optional<std::vector<Posten>> reihe(pdh::Bibliothek& b, void* zaehler) {
  pdh::DWORD groesse = 0, anzahl = 0;
  b.PdhGetFormattedCounterArrayW(zaehler, pdh::PDH_FMT_DOUBLE, &groesse, &anzahl, nullptr);
  const std::size_t elemente = (groesse + sizeof(pdh::PDH_FMT_COUNTERVALUE_ITEM_W) - 1) /
                               sizeof(pdh::PDH_FMT_COUNTERVALUE_ITEM_W);
  auto puffer = std::make_unique<pdh::PDH_FMT_COUNTERVALUE_ITEM_W[]>(std::max<std::size_t>(elemente, 1));
  if (b.PdhGetFormattedCounterArrayW(zaehler, pdh::PDH_FMT_DOUBLE, &groesse, &anzahl, puffer.get()) !=
      pdh::ERROR_SUCCESS) {
    return std::nullopt;
  }
  // Never read past the buffer, whatever count the library claims.
  const std::size_t n = std::min<std::size_t>(anzahl, elemente);
  std::vector<Posten> posten;
  posten.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& e = puffer[i];
    posten.push_back({e.szName ? platform::to_utf8(e.szName) : std::string{}, e.FmtValue.doubleValue});
  }
  return posten;
}

}  // namespace

std::optional<Pid> pid_aus(const std::string& name) {
  if (!name.starts_with("pid_")) return std::nullopt;
  const std::string_view rest = std::string_view(name).substr(4);
  const std::string_view ziffern = rest.substr(0, rest.find('_'));
  Pid pid = 0;
  const auto [ende, fehler] = std::from_chars(ziffern.data(), ziffern.data() + ziffern.size(), pid);
  if (ziffern.empty() || fehler != std::errc{} || ende != ziffern.data() + ziffern.size()) return std::nullopt;
  return pid;
}

bool WindowsQuelle::pdh_einrichten() {
  auto b = pdh::laden("pdh.dll");
  if (!b) return false;
  pdh::PDH_HQUERY q = nullptr;
  if (b->PdhOpenQueryW(nullptr, 0, &q) != pdh::ERROR_SUCCESS) return false;
  std::vector<void*> zaehler;
  for (const char16_t* pfad : PFADE) {
    pdh::PDH_HCOUNTER z = nullptr;
    if (b->PdhAddEnglishCounterW(q, pfad, 0, &z) != pdh::ERROR_SUCCESS) {
      if (b->PdhCloseQuery) b->PdhCloseQuery(q);
      return false;
    }
    zaehler.push_back(z);
  }
  pdh_ = std::move(b);
  q_ = q;
  pdh_zaehler_ = std::move(zaehler);
  // Utilisation is a rate between two collections: this one gives nothing
  // yet, the next call has values.
  pdh_->PdhCollectQueryData(q_);
  return true;
}

std::optional<GpuAntwort> WindowsQuelle::gpu(const std::set<Pid>& pids) {
  try {
    if (!pdh_) {
      pdh_einrichten();
      return std::nullopt;
    }
    return pdh_lesen(pids);
  } catch (const std::exception&) {
    // A missing library or entry point means no counters, nothing worse.
    return std::nullopt;
  }
}

std::optional<GpuAntwort> WindowsQuelle::pdh_lesen(const std::set<Pid>& pids) {
  if (pdh_->PdhCollectQueryData(q_) != pdh::ERROR_SUCCESS) return std::nullopt;
  const auto auslastung = reihe(*pdh_, pdh_zaehler_[0]);
  if (!auslastung) return std::nullopt;
  const auto speicher = reihe(*pdh_, pdh_zaehler_[1]);
  if (!speicher) return std::nullopt;

  // Engines of one type add up (two copy engines), different types do not.
  std::map<std::pair<Pid, std::optional<std::string>>, double> gruppen;
  for (const auto& p : *auslastung) {
    const auto pid = pid_aus(p.name);
    if (!pid || !pids.contains(*pid)) continue;
    std::optional<std::string> typ;
    if (const auto stelle = p.name.rfind("engtype_"); stelle != std::string::npos) typ = p.name.substr(stelle + 8);
    gruppen[{*pid, typ}] += p.wert;
  }
  GpuAntwort antwort;
  for (const auto& [schluessel, summe] : gruppen) {
    auto [it, neu] = antwort.auslastung.try_emplace(schluessel.first, summe);
    if (!neu) it->second = std::max(it->second, summe);
  }
  for (const auto& p : *speicher) {
    const auto pid = pid_aus(p.name);
    if (pid && pids.contains(*pid)) antwort.speicher[*pid] += p.wert;
  }
  return antwort;
}

}  // namespace quorvel::sprachnotizen::verbrauch
