#include "models/gpu_engine.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <stdexcept>

#include "core/text/utf8_text.h"
#include "models/hardware_intern.h"
#include "core/gerundet.h"
#include "platform/dxgi.h"
#include "platform/utf16.h"

namespace quorvel::gpu_engine {
namespace {

namespace pdh = platform::pdh;

constexpr char16_t PFAD[] = u"\\GPU Engine(*)\\Utilization Percentage";
constexpr pdh::DWORD PDH_FMT_DOUBLE = 512;

namespace dx = platform::dxgi;

// Nothing tried (empty optional), tried and not there (`da` false), or the
// held pair. One lock over build, query and reset: a reset never releases
// what a query still uses, and two first calls build once.
struct Halter {
  bool da = false;
  dx::IDXGIFactory1* factory = nullptr;
  dx::IDXGIAdapter3* adapter = nullptr;
};
std::mutex dxgi_sperre;
std::optional<Halter>& halter() {
  static auto* h = new std::optional<Halter>;
  return *h;
}

void freigeben(dx::IUnknown* objekt) {
  try {
    if (objekt) objekt->Release();
  } catch (...) {
  }
}

// Lock held.
Halter bauen() {
  const auto bibliothek = dx::laden();
  if (!bibliothek || !bibliothek->CreateDXGIFactory1) return {};
  void* roh = nullptr;
  if (bibliothek->CreateDXGIFactory1(&dx::IID_IDXGIFactory1, &roh) != dx::S_OK || !roh) return {};
  auto* factory = static_cast<dx::IDXGIFactory1*>(roh);
  dx::IDXGIAdapter3* bester = nullptr;
  double bester_vram = -1.0;
  try {
    for (std::uint32_t i = 0; i < 32; ++i) {
      dx::IDXGIAdapter1* karte = nullptr;
      if (factory->EnumAdapters1(i, &karte) != dx::S_OK || !karte) break;
      dx::DXGI_ADAPTER_DESC1 desc{};
      if (karte->GetDesc1(&desc) == dx::S_OK && (desc.Flags & dx::DXGI_ADAPTER_FLAG_SOFTWARE) == 0 &&
          static_cast<double>(desc.DedicatedVideoMemory) > bester_vram) {
        void* drei = nullptr;
        if (karte->QueryInterface(dx::IID_IDXGIAdapter3, &drei) == dx::S_OK && drei) {
          freigeben(bester);
          bester = static_cast<dx::IDXGIAdapter3*>(drei);
          bester_vram = static_cast<double>(desc.DedicatedVideoMemory);
        }
      }
      freigeben(karte);
    }
  } catch (...) {
    freigeben(bester);
    bester = nullptr;
  }
  if (!bester) {
    freigeben(factory);
    return {};
  }
  return Halter{true, factory, bester};
}

std::string hex(pdh::PDH_STATUS status) { return fmt::format("{:08X}", static_cast<std::uint32_t>(status)); }

// The engine type: the first "engtype_" (any case) followed by letters or
// digits, lower-cased.
std::string engine_typ(const std::string& name) {
  const std::string klein = text::lower_ascii(name);
  for (std::size_t pos = klein.find("engtype_"); pos != std::string::npos; pos = klein.find("engtype_", pos + 1)) {
    std::size_t ende = pos + 8;
    while (ende < klein.size() && std::isalnum(static_cast<unsigned char>(klein[ende])) != 0) ++ende;
    if (ende > pos + 8) return klein.substr(pos + 8, ende - pos - 8);
  }
  return "sonstige";
}

}  // namespace

std::optional<double> _werte_zusammenfassen(const std::vector<std::pair<std::string, std::optional<double>>>& posten) {
  if (posten.empty()) return std::nullopt;
  std::map<std::string, double> typen;
  for (const auto& [name, wert] : posten) {
    const std::string typ = engine_typ(name);
    if (wert && *wert > 0.0) typen[typ] += *wert;
  }
  if (typen.empty()) return 0.0;
  double hoechste = 0.0;
  for (const auto& [typ, summe] : typen) hoechste = std::max(hoechste, summe);
  return std::min(100.0, hoechste);
}

PdhGpuEngineMeter::PdhGpuEngineMeter() {
  try {
    pdh_ = pdh::laden("pdh.dll");
  } catch (const std::exception& e) {
    grund_ = std::string("pdh.dll fehlt (") + e.what() + ")";
    return;
  }
  try {
    if (!pdh_ || !pdh_->PdhOpenQueryW || !pdh_->PdhCollectQueryData || !pdh_->PdhCloseQuery ||
        !pdh_->PdhRemoveCounter || !pdh_->PdhGetFormattedCounterArrayW) {
      throw std::runtime_error("Einsprungpunkt fehlt");
    }
    if (const auto s = pdh_->PdhOpenQueryW(nullptr, 0, &hquery_); s != pdh::ERROR_SUCCESS) {
      hquery_ = nullptr;
      grund_ = "die Zählerabfrage liess sich nicht öffnen (0x" + hex(s) + ")";
      return;
    }
    const auto& hinzufuegen = pdh_->PdhAddEnglishCounterW ? pdh_->PdhAddEnglishCounterW : pdh_->PdhAddCounterW;
    if (!hinzufuegen) throw std::runtime_error("PdhAddCounterW fehlt");
    if (const auto s = hinzufuegen(hquery_, PFAD, 0, &hcounter_); s != pdh::ERROR_SUCCESS) {
      hcounter_ = nullptr;
      grund_ = "der Windows-Zähler \"GPU Engine\" fehlt (0x" + hex(s) + ")";
      pdh_->PdhCloseQuery(hquery_);
      hquery_ = nullptr;
      return;
    }
    (void)pdh_->PdhCollectQueryData(hquery_);
    ok_ = true;
  } catch (const std::exception& e) {
    grund_ = std::string("der Windows-Zähler antwortete mit einem Fehler (") + e.what() + ")";
    ok_ = false;
  }
}

PdhGpuEngineMeter::~PdhGpuEngineMeter() { schliessen(); }

bool PdhGpuEngineMeter::verfuegbar() const {
  std::lock_guard l(sperre_);
  return ok_;
}

std::string PdhGpuEngineMeter::grund() const {
  std::lock_guard l(sperre_);
  return grund_;
}

std::optional<double> PdhGpuEngineMeter::probe() {
  std::lock_guard l(sperre_);
  if (!ok_) return std::nullopt;
  try {
    if (pdh_->PdhCollectQueryData(hquery_) != pdh::ERROR_SUCCESS) return std::nullopt;
    pdh::DWORD groesse = 0;
    pdh::DWORD anzahl = 0;
    (void)pdh_->PdhGetFormattedCounterArrayW(hcounter_, PDH_FMT_DOUBLE, &groesse, &anzahl, nullptr);
    if (groesse == 0 || anzahl == 0) return std::nullopt;
    // Aligned for the item records; the names lie behind them.
    std::vector<pdh::PDH_FMT_COUNTERVALUE_ITEM_W> puffer(
        (groesse + sizeof(pdh::PDH_FMT_COUNTERVALUE_ITEM_W) - 1) / sizeof(pdh::PDH_FMT_COUNTERVALUE_ITEM_W));
    if (pdh_->PdhGetFormattedCounterArrayW(hcounter_, PDH_FMT_DOUBLE, &groesse, &anzahl, puffer.data()) !=
        pdh::ERROR_SUCCESS) {
      return std::nullopt;  // also when instances came between the two calls
    }
    std::vector<std::pair<std::string, std::optional<double>>> posten;
    for (pdh::DWORD i = 0; i < anzahl && i < puffer.size(); ++i) {
      const auto& item = puffer[i];
      if (item.FmtValue.CStatus != pdh::PDH_CSTATUS_VALID_DATA) continue;
      posten.emplace_back(item.szName ? platform::to_utf8(item.szName) : std::string(), item.FmtValue.doubleValue);
    }
    return _werte_zusammenfassen(posten);
  } catch (...) {
    return std::nullopt;
  }
}

void PdhGpuEngineMeter::schliessen() {
  std::lock_guard l(sperre_);
  ok_ = false;
  if (!pdh_) return;
  try {
    if (hcounter_ && pdh_->PdhRemoveCounter) pdh_->PdhRemoveCounter(hcounter_);
  } catch (...) {
  }
  hcounter_ = nullptr;
  try {
    if (hquery_) pdh_->PdhCloseQuery(hquery_);
  } catch (...) {
  }
  hquery_ = nullptr;
}

std::optional<double> dxgi_vram_gb() {
  try {
    std::lock_guard l(dxgi_sperre);
    auto& h = halter();
    if (!h) h = bauen();
    if (!h->da) return std::nullopt;
    dx::DXGI_QUERY_VIDEO_MEMORY_INFO info{};
    if (h->adapter->QueryVideoMemoryInfo(0, dx::DXGI_MEMORY_SEGMENT_GROUP_LOCAL, &info) != dx::S_OK) return std::nullopt;
    return zahl::gerundet(static_cast<double>(info.CurrentUsage) / 1073741824.0, 2);
  } catch (...) {
    return std::nullopt;
  }
}

void dxgi_zuruecksetzen() {
  std::lock_guard l(dxgi_sperre);
  const auto inhalt = std::exchange(halter(), std::nullopt);
  if (inhalt && inhalt->da) {
    freigeben(inhalt->adapter);
    freigeben(inhalt->factory);
  }
}

std::optional<double> wmi_gpu_engine_percent(double timeout) {
  const std::string aus = hardware::_run(
      {"powershell", "-NoProfile", "-Command",
       "$e = Get-CimInstance Win32_PerfFormattedData_GPUPerformanceCounters_GPUEngine -ErrorAction Stop; ($e | "
       "ForEach-Object { $_.Name + '=' + $_.UtilizationPercentage }) -join ';'"},
      timeout);
  if (aus.empty()) return std::nullopt;
  std::vector<std::pair<std::string, std::optional<double>>> posten;
  std::size_t start = 0;
  while (start <= aus.size()) {
    const std::size_t ende = std::min(aus.find(';', start), aus.size());
    const std::string stueck = aus.substr(start, ende - start);
    start = ende + 1;
    const std::size_t gleich = stueck.rfind('=');
    if (gleich == std::string::npos) continue;
    const auto wert = hardware::_als_zahl(std::string_view(stueck).substr(gleich + 1));
    if (!wert) continue;
    posten.emplace_back(stueck.substr(0, gleich), *wert);
  }
  return _werte_zusammenfassen(posten);
}

}  // namespace quorvel::gpu_engine
