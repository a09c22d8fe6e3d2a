#include "platform/dxgi.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace quorvel::platform::dxgi {
namespace {

std::mutex sperre;
std::optional<Simulation> simulation;
std::atomic<int> offen{0};
std::atomic<int> fabriken{0};

// The answer of adapter `index` of the simulation in force.
std::optional<SimAdapter> sim_adapter(std::size_t index) {
  std::lock_guard lock(sperre);
  if (!simulation || simulation->adapter.empty()) return std::nullopt;
  return simulation->adapter[std::min(index, simulation->adapter.size() - 1)];
}

class Adapter3 final : public IDXGIAdapter3 {
 public:
  explicit Adapter3(std::size_t index) : index_(index) { ++offen; }
  HRESULT QueryInterface(const GUID&, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  std::uint32_t Release() override {
    --offen;
    delete this;
    return 0;
  }
  HRESULT QueryVideoMemoryInfo(std::uint32_t node, std::uint32_t group, DXGI_QUERY_VIDEO_MEMORY_INFO* info) override {
    const auto a = sim_adapter(index_);
    if (!a || node != 0 || group != DXGI_MEMORY_SEGMENT_GROUP_LOCAL) return E_FAIL;
    if (a->query_status != S_OK) return a->query_status;
    *info = DXGI_QUERY_VIDEO_MEMORY_INFO{};
    info->CurrentUsage = a->current_usage;
    return S_OK;
  }

 private:
  ~Adapter3() = default;
  std::size_t index_;
};

bool gleich(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

// Each object frees itself at its last Release, as a COM object does.
class Adapter final : public IDXGIAdapter1 {
 public:
  Adapter(SimAdapter daten, std::size_t index) : daten_(std::move(daten)), index_(index) { ++offen; }
  HRESULT QueryInterface(const GUID& riid, void** object) override {
    *object = nullptr;
    if (!gleich(riid, IID_IDXGIAdapter3) || !daten_.adapter3) return E_NOINTERFACE;
    *object = static_cast<IDXGIAdapter3*>(new Adapter3(index_));
    return S_OK;
  }
  std::uint32_t Release() override {
    --offen;
    delete this;
    return 0;
  }
  HRESULT GetDesc1(DXGI_ADAPTER_DESC1* desc) override {
    if (daten_.desc_status != S_OK) return daten_.desc_status;
    *desc = daten_.desc;
    return S_OK;
  }

 private:
  ~Adapter() = default;
  SimAdapter daten_;
  std::size_t index_;
};

class Factory final : public IDXGIFactory1 {
 public:
  explicit Factory(Simulation sim) : sim_(std::move(sim)) {
    ++offen;
    ++fabriken;
  }
  HRESULT QueryInterface(const GUID&, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  std::uint32_t Release() override {
    --offen;
    delete this;
    return 0;
  }
  HRESULT EnumAdapters1(std::uint32_t index, IDXGIAdapter1** adapter) override {
    *adapter = nullptr;
    if (sim_.adapter.empty()) return DXGI_ERROR_NOT_FOUND;
    if (index >= sim_.adapter.size() && !sim_.endlos) return DXGI_ERROR_NOT_FOUND;
    const std::size_t i = index < sim_.adapter.size() ? index : sim_.adapter.size() - 1;
    *adapter = new Adapter(sim_.adapter[i], i);
    return S_OK;
  }

 private:
  ~Factory() = default;
  Simulation sim_;
};

HRESULT create_factory(const GUID* riid, void** factory) {
  *factory = nullptr;
  std::optional<Simulation> sim;
  {
    std::lock_guard lock(sperre);
    sim = simulation;
  }
  if (!sim) return E_FAIL;
  if (!gleich(*riid, IID_IDXGIFactory1)) return E_NOINTERFACE;
  if (sim->factory_null) return sim->create_status;
  if (sim->create_status < 0) return sim->create_status;
  const HRESULT status = sim->create_status;
  *factory = static_cast<IDXGIFactory1*>(new Factory(std::move(*sim)));
  return status;
}

}  // namespace

std::optional<Bibliothek> laden() {
  std::lock_guard lock(sperre);
  if (!simulation) return std::nullopt;
  return Bibliothek{.CreateDXGIFactory1 = simulation->exportiert ? &create_factory : nullptr};
}

void set_simulation(std::optional<Simulation> sim) {
  std::lock_guard lock(sperre);
  simulation = std::move(sim);
}

int offene_objekte() { return offen.load(); }
int erzeugte_fabriken() { return fabriken.load(); }

}  // namespace quorvel::platform::dxgi
