#include "platform/dxgi.h"

#include <atomic>
#include <cstring>
#include <algorithm>
#include <mutex>
#include <set>
#include <utility>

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
  HRESULT EnumOutputs(std::uint32_t index, IDXGIOutput** output) override;
  std::size_t index() const { return index_; }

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

// ---- textures, device and context --------------------------------------

std::atomic<int> texturen{0};
std::atomic<int> gehalten{0};

// Reference counting for the objects below, which other objects hand out
// more than once (a frame's texture, the device a duplication holds).
template <class I>
class Gezaehlt : public I {
 public:
  Gezaehlt() { ++offen; }
  void addref() { ++refs_; }
  std::uint32_t Release() override {
    const int rest = --refs_;
    if (rest == 0) {
      --offen;
      delete this;
    }
    return static_cast<std::uint32_t>(std::max(0, rest));
  }
  HRESULT QueryInterface(const GUID&, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }

 protected:
  virtual ~Gezaehlt() = default;

 private:
  std::atomic<int> refs_{1};
};

class Textur final : public Gezaehlt<ID3D11Texture2D> {
 public:
  explicit Textur(const D3D11_TEXTURE2D_DESC& d) : desc_(d) {
    ++texturen;
    std::uint32_t w = d.Width, h = d.Height;
    std::uint32_t stufen = d.MipLevels;
    if (stufen == 0) {
      stufen = 1;
      for (std::uint32_t m = std::max(w, h); m > 1; m /= 2) ++stufen;
      desc_.MipLevels = stufen;
    }
    for (std::uint32_t i = 0; i < stufen; ++i) {
      stufen_.push_back({std::max(1u, w), std::max(1u, h),
                         std::vector<std::uint8_t>(static_cast<std::size_t>(std::max(1u, w)) * std::max(1u, h) * 4)});
      w /= 2;
      h /= 2;
    }
  }
  void GetDesc(D3D11_TEXTURE2D_DESC* d) override { *d = desc_; }

  struct Stufe {
    std::uint32_t w, h;
    std::vector<std::uint8_t> px;
  };
  const D3D11_TEXTURE2D_DESC& desc() const { return desc_; }
  Stufe* stufe(std::uint32_t sub) { return sub < stufen_.size() ? &stufen_[sub] : nullptr; }
  std::size_t stufen() const { return stufen_.size(); }
  std::vector<std::uint8_t> abbild;  // the mapped rows with their pitch
  bool gemappt = false;

 private:
  ~Textur() override { --texturen; }
  D3D11_TEXTURE2D_DESC desc_;
  std::vector<Stufe> stufen_;
};

Textur* als_textur(ID3D11Texture2D* t) { return static_cast<Textur*>(t); }

class Kontext final : public Gezaehlt<ID3D11DeviceContext> {
 public:
  void CopyResource(ID3D11Texture2D* ziel, ID3D11Texture2D* quelle) override {
    Textur* z = als_textur(ziel);
    Textur* q = als_textur(quelle);
    if (!z || !q || z->stufen() != q->stufen()) return;
    for (std::uint32_t i = 0; i < z->stufen(); ++i) {
      if (z->stufe(i)->w != q->stufe(i)->w || z->stufe(i)->h != q->stufe(i)->h) return;
    }
    for (std::uint32_t i = 0; i < z->stufen(); ++i) z->stufe(i)->px = q->stufe(i)->px;
  }
  void CopySubresourceRegion(ID3D11Texture2D* ziel, std::uint32_t ziel_sub, std::uint32_t x, std::uint32_t y,
                             std::uint32_t, ID3D11Texture2D* quelle, std::uint32_t quelle_sub,
                             const D3D11_BOX* box) override {
    auto* z = als_textur(ziel) ? als_textur(ziel)->stufe(ziel_sub) : nullptr;
    auto* q = als_textur(quelle) ? als_textur(quelle)->stufe(quelle_sub) : nullptr;
    if (!z || !q) return;
    D3D11_BOX b = box ? *box : D3D11_BOX{0, 0, 0, q->w, q->h, 1};
    // A box outside the source does nothing, as the runtime drops it.
    if (b.right > q->w || b.bottom > q->h || b.left >= b.right || b.top >= b.bottom) return;
    for (std::uint32_t r = b.top; r < b.bottom && y + (r - b.top) < z->h; ++r) {
      const std::uint32_t breite = std::min(b.right - b.left, z->w > x ? z->w - x : 0);
      std::memcpy(&z->px[(static_cast<std::size_t>(y + r - b.top) * z->w + x) * 4],
                  &q->px[(static_cast<std::size_t>(r) * q->w + b.left) * 4], static_cast<std::size_t>(breite) * 4);
    }
  }
  void UpdateSubresource(ID3D11Texture2D* ziel, std::uint32_t sub, const D3D11_BOX* box, const void* daten,
                         std::uint32_t row_pitch, std::uint32_t) override {
    auto* z = als_textur(ziel) ? als_textur(ziel)->stufe(sub) : nullptr;
    if (!z || !daten) return;
    D3D11_BOX b = box ? *box : D3D11_BOX{0, 0, 0, z->w, z->h, 1};
    if (b.right > z->w || b.bottom > z->h || b.left >= b.right || b.top >= b.bottom) return;
    const auto* quelle = static_cast<const std::uint8_t*>(daten);
    for (std::uint32_t r = b.top; r < b.bottom; ++r) {
      std::memcpy(&z->px[(static_cast<std::size_t>(r) * z->w + b.left) * 4],
                  quelle + static_cast<std::size_t>(r - b.top) * row_pitch,
                  static_cast<std::size_t>(b.right - b.left) * 4);
    }
  }
  HRESULT Map(ID3D11Texture2D* textur, std::uint32_t sub, std::uint32_t art, std::uint32_t,
              D3D11_MAPPED_SUBRESOURCE* mapped) override {
    Textur* t = als_textur(textur);
    *mapped = D3D11_MAPPED_SUBRESOURCE{};
    if (!t || sub != 0 || art != D3D11_MAP_READ || t->desc().Usage != D3D11_USAGE_STAGING ||
        !(t->desc().CPUAccessFlags & D3D11_CPU_ACCESS_READ) || t->gemappt)
      return E_INVALIDARG;
    HRESULT status = S_OK;
    std::uint32_t zugabe = 0;
    {
      std::lock_guard lock(sperre);
      if (simulation) {
        status = simulation->map_status;
        zugabe = simulation->zeilen_zugabe;
      }
    }
    if (status < 0) return status;
    const auto* s = t->stufe(0);
    const std::uint32_t pitch = s->w * 4 + zugabe;
    t->abbild.assign(static_cast<std::size_t>(pitch) * s->h, 0xCD);
    for (std::uint32_t r = 0; r < s->h; ++r)
      std::memcpy(&t->abbild[static_cast<std::size_t>(r) * pitch], &s->px[static_cast<std::size_t>(r) * s->w * 4],
                  static_cast<std::size_t>(s->w) * 4);
    t->gemappt = true;
    mapped->pData = t->abbild.data();
    mapped->RowPitch = pitch;
    mapped->DepthPitch = pitch * s->h;
    return S_OK;
  }
  void Unmap(ID3D11Texture2D* textur, std::uint32_t) override {
    if (Textur* t = als_textur(textur)) {
      t->gemappt = false;
      t->abbild.clear();
    }
  }
  void GenerateMips(ID3D11Texture2D* textur) override {
    Textur* t = als_textur(textur);
    if (!t || !(t->desc().MiscFlags & D3D11_RESOURCE_MISC_GENERATE_MIPS)) return;
    for (std::uint32_t i = 1; i < t->stufen(); ++i) {
      const auto& o = *t->stufe(i - 1);
      auto& u = *t->stufe(i);
      for (std::uint32_t y = 0; y < u.h; ++y)
        for (std::uint32_t x = 0; x < u.w; ++x)
          for (int k = 0; k < 4; ++k) {
            const auto at = [&](std::uint32_t xx, std::uint32_t yy) {
              return o.px[(static_cast<std::size_t>(std::min(yy, o.h - 1)) * o.w + std::min(xx, o.w - 1)) * 4 + k];
            };
            const unsigned summe = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                                   at(2 * x + 1, 2 * y + 1);
            u.px[(static_cast<std::size_t>(y) * u.w + x) * 4 + k] = static_cast<std::uint8_t>((summe + 2) / 4);
          }
    }
  }
};

class Geraet;
class Mehrfach final : public Gezaehlt<ID3D10Multithread> {
 public:
  explicit Mehrfach(std::atomic<bool>& an, ID3D11Device* geraet);
  std::int32_t SetMultithreadProtected(std::int32_t an) override { return an_.exchange(an != 0) ? 1 : 0; }
  std::int32_t GetMultithreadProtected() override { return an_.load() ? 1 : 0; }

 private:
  ~Mehrfach() override;
  std::atomic<bool>& an_;
  ID3D11Device* geraet_;
};

class Geraet final : public Gezaehlt<ID3D11Device> {
 public:
  explicit Geraet(std::size_t adapter) : adapter_(adapter) {}
  HRESULT QueryInterface(const GUID& riid, void** object) override {
    *object = nullptr;
    {
      std::lock_guard lock(sperre);
      if (!gleich(riid, IID_ID3D10Multithread) || !simulation || !simulation->multithread) return E_NOINTERFACE;
    }
    *object = static_cast<ID3D10Multithread*>(new Mehrfach(geschuetzt_, this));
    return S_OK;
  }
  HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const void*, ID3D11Texture2D** textur) override {
    *textur = nullptr;
    if (!desc || desc->Width == 0 || desc->Height == 0 || desc->ArraySize != 1) return E_INVALIDARG;
    {
      std::lock_guard lock(sperre);
      if (simulation && ++erzeugt_ == simulation->textur_fehler_bei)
        return static_cast<HRESULT>(0x8007000E);  // E_OUTOFMEMORY
    }
    *textur = new Textur(*desc);
    return S_OK;
  }
  HRESULT GetDeviceRemovedReason() override {
    std::lock_guard lock(sperre);
    return simulation ? simulation->entfernt : S_OK;
  }
  std::size_t adapter() const { return adapter_; }

 private:
  std::size_t adapter_;
  int erzeugt_ = 0;
  std::atomic<bool> geschuetzt_{false};
};

// The lock interface holds its device, as a COM interface of it would.
Mehrfach::Mehrfach(std::atomic<bool>& an, ID3D11Device* geraet) : an_(an), geraet_(geraet) {
  static_cast<Geraet*>(geraet_)->addref();
}
Mehrfach::~Mehrfach() { geraet_->Release(); }

// ---- outputs and duplication ---------------------------------------------

std::set<std::pair<std::size_t, std::size_t>> dupliziert;

// The output `o` of adapter `a` in the simulation in force, read under the
// lock by `f`.
template <class F>
auto mit_ausgang(std::size_t a, std::size_t o, F f) -> decltype(f(std::declval<SimAusgang*>())) {
  std::lock_guard lock(sperre);
  SimAusgang* aus = nullptr;
  if (simulation && a < simulation->adapter.size() && o < simulation->adapter[a].ausgaenge.size())
    aus = &simulation->adapter[a].ausgaenge[o];
  return f(aus);
}

class Ressource final : public Gezaehlt<IDXGIResource> {
 public:
  explicit Ressource(Textur* t) : t_(t) { t_->addref(); }
  HRESULT QueryInterface(const GUID& riid, void** object) override {
    *object = nullptr;
    if (!gleich(riid, IID_ID3D11Texture2D)) return E_NOINTERFACE;
    t_->addref();
    *object = static_cast<ID3D11Texture2D*>(t_);
    return S_OK;
  }

 private:
  ~Ressource() override { t_->Release(); }
  Textur* t_;
};

class Duplikat final : public Gezaehlt<IDXGIOutputDuplication> {
 public:
  Duplikat(std::size_t a, std::size_t o, Geraet* g) : a_(a), o_(o), g_(g) { g_->addref(); }
  HRESULT AcquireNextFrame(std::uint32_t, DXGI_OUTDUPL_FRAME_INFO* info, IDXGIResource** res) override {
    *res = nullptr;
    *info = DXGI_OUTDUPL_FRAME_INFO{};
    if (haelt_) return DXGI_ERROR_INVALID_CALL;
    form_.reset();
    std::optional<SimSchritt> schritt = mit_ausgang(a_, o_, [](SimAusgang* aus) -> std::optional<SimSchritt> {
      if (!aus || aus->skript.empty()) return std::nullopt;
      SimSchritt s = aus->skript.front();
      aus->skript.erase(aus->skript.begin());
      return s;
    });
    if (!schritt) return DXGI_ERROR_WAIT_TIMEOUT;
    if (const auto* fehler = std::get_if<HRESULT>(&*schritt)) return *fehler;
    if (const auto* bild = std::get_if<SimBild>(&*schritt)) {
      D3D11_TEXTURE2D_DESC d{};
      d.Width = bild->breite;
      d.Height = bild->hoehe;
      d.MipLevels = 1;
      d.ArraySize = 1;
      d.Format = bild->format;
      d.SampleCount = 1;
      auto* t = new Textur(d);
      for (std::size_t i = 0; i < t->stufe(0)->px.size(); i += 4)
        for (int k = 0; k < 4; ++k) t->stufe(0)->px[i + k] = static_cast<std::uint8_t>(bild->wert >> (8 * k));
      if (letzt_) letzt_->Release();
      letzt_ = t;
      info->LastPresentTime = bild->present_time;
      info->AccumulatedFrames = bild->angesammelt;
    } else {
      const auto& z = std::get<SimZeiger>(*schritt);
      info->LastMouseUpdateTime = z.zeit;
      info->PointerVisible = z.sichtbar ? 1 : 0;
      info->PointerPositionX = z.x;
      info->PointerPositionY = z.y;
      form_ = z;
      info->PointerShapeBufferSize = static_cast<std::uint32_t>(z.form.size());
      if (!letzt_) {
        D3D11_TEXTURE2D_DESC d{};
        d.Width = d.Height = d.MipLevels = d.ArraySize = d.SampleCount = 1;
        d.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        letzt_ = new Textur(d);
      }
    }
    *res = new Ressource(letzt_);
    haelt_ = true;
    ++gehalten;
    return S_OK;
  }
  HRESULT ReleaseFrame() override {
    if (!haelt_) return DXGI_ERROR_INVALID_CALL;
    haelt_ = false;
    --gehalten;
    return S_OK;
  }
  HRESULT GetFramePointerShape(std::uint32_t groesse, void* puffer, std::uint32_t* noetig,
                               DXGI_OUTDUPL_POINTER_SHAPE_INFO* info) override {
    if (!haelt_ || !form_ || form_->form.empty()) return DXGI_ERROR_INVALID_CALL;
    const auto n = static_cast<std::uint32_t>(form_->form.size());
    if (noetig) *noetig = n;
    if (groesse < n || !puffer) return static_cast<HRESULT>(0x887A0003);  // DXGI_ERROR_MORE_DATA
    std::memcpy(puffer, form_->form.data(), n);
    if (info) {
      *info = DXGI_OUTDUPL_POINTER_SHAPE_INFO{};
      info->Type = form_->form_typ;
      info->Width = form_->form_breite;
      info->Height = form_->form_hoehe;
      info->Pitch = form_->form_breite * 4;
    }
    return S_OK;
  }

 private:
  ~Duplikat() override {
    if (haelt_) --gehalten;
    if (letzt_) letzt_->Release();
    g_->Release();
    std::lock_guard lock(sperre);
    dupliziert.erase({a_, o_});
  }
  std::size_t a_, o_;
  Geraet* g_;
  Textur* letzt_ = nullptr;
  bool haelt_ = false;
  std::optional<SimZeiger> form_;
};

class Ausgang1 final : public Gezaehlt<IDXGIOutput1> {
 public:
  Ausgang1(std::size_t a, std::size_t o) : a_(a), o_(o) {}
  HRESULT DuplicateOutput(ID3D11Device* device, IDXGIOutputDuplication** dup) override {
    *dup = nullptr;
    auto* g = static_cast<Geraet*>(device);
    if (!g) return E_INVALIDARG;
    const HRESULT status =
        mit_ausgang(a_, o_, [](SimAusgang* aus) { return aus ? aus->duplicate_status : DXGI_ERROR_NOT_FOUND; });
    if (status < 0) return status;
    {
      std::lock_guard lock(sperre);
      // One duplication per output and process; a device of another
      // adapter cannot duplicate this output.
      if (g->adapter() != a_ || dupliziert.count({a_, o_})) return E_INVALIDARG;
      dupliziert.insert({a_, o_});
    }
    *dup = new Duplikat(a_, o_, g);
    return S_OK;
  }

 private:
  std::size_t a_, o_;
};

class Ausgang final : public Gezaehlt<IDXGIOutput> {
 public:
  Ausgang(std::size_t a, std::size_t o) : a_(a), o_(o) {}
  HRESULT QueryInterface(const GUID& riid, void** object) override {
    *object = nullptr;
    const bool hat = mit_ausgang(a_, o_, [](SimAusgang* aus) { return aus && aus->output1; });
    if (!gleich(riid, IID_IDXGIOutput1) || !hat) return E_NOINTERFACE;
    *object = static_cast<IDXGIOutput1*>(new Ausgang1(a_, o_));
    return S_OK;
  }
  HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) override {
    return mit_ausgang(a_, o_, [desc](SimAusgang* aus) -> HRESULT {
      if (!aus) return DXGI_ERROR_INVALID_CALL;
      if (aus->desc_status < 0) return aus->desc_status;
      *desc = DXGI_OUTPUT_DESC{};
      for (std::size_t i = 0; i < aus->name.size() && i < 31; ++i) desc->DeviceName[i] = aus->name[i];
      for (std::size_t i = 0; i < 4; ++i) desc->DesktopCoordinates[i] = aus->desktop[i];
      desc->AttachedToDesktop = aus->angeschlossen ? 1 : 0;
      desc->Rotation = aus->drehung;
      return S_OK;
    });
  }

 private:
  std::size_t a_, o_;
};

HRESULT create_device(IDXGIAdapter1* adapter, std::uint32_t, std::uint32_t flags, std::uint32_t,
                      ID3D11Device** device, ID3D11DeviceContext** context) {
  *device = nullptr;
  *context = nullptr;
  if (!adapter) return E_INVALIDARG;
  HRESULT status = S_OK;
  {
    std::lock_guard lock(sperre);
    if (!simulation) return E_FAIL;
    status = (flags & D3D11_CREATE_DEVICE_VIDEO_SUPPORT) ? simulation->geraet_video : simulation->geraet_schlicht;
  }
  if (status < 0) return status;
  *device = new Geraet(static_cast<Adapter*>(adapter)->index());
  *context = new Kontext();
  return S_OK;
}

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
  return Bibliothek{.CreateDXGIFactory1 = simulation->exportiert ? &create_factory : nullptr,
                    .D3D11CreateDevice = simulation->d3d11 ? &create_device : nullptr};
}

HRESULT Adapter::EnumOutputs(std::uint32_t index, IDXGIOutput** output) {
  *output = nullptr;
  const bool da = mit_ausgang(index_, index, [](SimAusgang* aus) { return aus != nullptr; });
  if (!da) return DXGI_ERROR_NOT_FOUND;
  *output = new Ausgang(index_, index);
  return S_OK;
}

void aendere_simulation(const std::function<void(Simulation&)>& aenderung) {
  std::lock_guard lock(sperre);
  if (simulation) aenderung(*simulation);
}

int gehaltene_bilder() { return gehalten.load(); }
int lebende_texturen() { return texturen.load(); }

HRESULT textur_halten(ID3D11Texture2D* textur) {
  if (!textur) return E_INVALIDARG;
  als_textur(textur)->addref();
  return S_OK;
}

HRESULT textur_lesen(ID3D11Texture2D* textur, std::uint32_t sub, std::vector<std::uint8_t>& bytes) {
  Textur* t = als_textur(textur);
  Textur::Stufe* stufe = t ? t->stufe(sub) : nullptr;
  if (!stufe) return E_INVALIDARG;
  bytes = stufe->px;
  return S_OK;
}

void set_simulation(std::optional<Simulation> sim) {
  std::lock_guard lock(sperre);
  simulation = std::move(sim);
}

int offene_objekte() { return offen.load(); }
int erzeugte_fabriken() { return fabriken.load(); }

}  // namespace quorvel::platform::dxgi
