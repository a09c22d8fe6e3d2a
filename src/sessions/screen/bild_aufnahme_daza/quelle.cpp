#include "sessions/screen/bild_aufnahme_daza/quelle.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "core/logging.h"
#include "platform/media/media.h"
#include "platform/utf16.h"
#include "sessions/audio/desktop_audio_daza/format.h"
#include "sessions/screen/bild_aufnahme_daza/bildschirme.h"
#include "sessions/screen/bild_aufnahme_daza/faden.h"
#include "sessions/screen/bild_aufnahme_daza/fehler.h"

namespace quorvel::bild_aufnahme_daza {

namespace mf = platform::media;

namespace {

constexpr std::uint32_t E_NOINTERFACE = 0x80004002;
constexpr std::uint32_t DXGI_ERROR_UNSUPPORTED = 0x887A0004;
constexpr std::uint32_t DXGI_ERROR_WAIT_TIMEOUT = 0x887A0027;

dx::Bibliothek bibliothek(const char* name) {
  auto b = dx::laden();
  if (!b) throw BildFehler(std::string(name) + " nicht ladbar", MOD_NOT_FOUND);
  return *b;
}

std::string geraetename(const dx::DXGI_OUTPUT_DESC& d) {
  std::u16string name;
  for (char16_t c : d.DeviceName) {
    if (c == 0) break;
    name.push_back(c);
  }
  return platform::to_utf8(name);
}

// The performance counter of this platform counts microseconds.
constexpr std::int64_t ZAEHLER_TAKT = 1'000'000;

}  // namespace

Ausgang _suche_ausgang(const std::string& name) {
  const dx::Bibliothek b = bibliothek("dxgi");
  if (!b.CreateDXGIFactory1) throw BildFehler("CreateDXGIFactory1 fehlt", MOD_NOT_FOUND);
  DxRef<dx::IDXGIFactory1> fabrik;
  _pruefe("CreateDXGIFactory1", b.CreateDXGIFactory1(&dx::IID_IDXGIFactory1, fabrik.put_void()));
  for (std::uint32_t i = 0;; ++i) {
    DxRef<dx::IDXGIAdapter1> adapter;
    if (fabrik->EnumAdapters1(i, adapter.put()) < 0) break;
    for (std::uint32_t j = 0;; ++j) {
      DxRef<dx::IDXGIOutput> ausgang;
      if (adapter->EnumOutputs(j, ausgang.put()) < 0) break;
      dx::DXGI_OUTPUT_DESC d{};
      if (ausgang->GetDesc(&d) >= 0 && d.AttachedToDesktop != 0 && geraetename(d) == name) {
        return Ausgang{std::move(adapter), std::move(ausgang), static_cast<int>(d.Rotation)};
      }
    }
  }
  throw BildFehler("Bildschirm " + name + " nicht gefunden", DXGI_ERROR_NOT_FOUND);
}

std::vector<Bildschirm> bildschirme_der_duplikation(bool nach_lage) {
  const auto b = dx::laden();
  if (!b || !b->CreateDXGIFactory1) return {};
  DxRef<dx::IDXGIFactory1> fabrik;
  if (b->CreateDXGIFactory1(&dx::IID_IDXGIFactory1, fabrik.put_void()) < 0 || !fabrik) return {};
  std::vector<RohEintrag> roh;
  for (std::uint32_t i = 0;; ++i) {
    DxRef<dx::IDXGIAdapter1> adapter;
    if (fabrik->EnumAdapters1(i, adapter.put()) < 0) break;
    for (std::uint32_t j = 0;; ++j) {
      DxRef<dx::IDXGIOutput> ausgang;
      if (adapter->EnumOutputs(j, ausgang.put()) < 0) break;
      dx::DXGI_OUTPUT_DESC d{};
      if (ausgang->GetDesc(&d) < 0 || d.AttachedToDesktop == 0) continue;
      const auto* r = d.DesktopCoordinates;
      // The primary monitor is the one whose top left corner is the
      // desktop's origin.
      roh.push_back({geraetename(d), r[0], r[1], r[2] - r[0], r[3] - r[1], r[0] == 0 && r[1] == 0});
    }
    // An adapter that answers every index would never end the walk.
    if (i > 64) break;
  }
  return ordne(roh, nach_lage);
}

std::unique_ptr<Quelle> oeffne_quelle(const std::string& name) {
  const dx::Bibliothek b = bibliothek("d3d11");
  if (!b.D3D11CreateDevice) throw BildFehler("D3D11CreateDevice fehlt", MOD_NOT_FOUND);
  Ausgang a = _suche_ausgang(name);
  DxRef<dx::ID3D11Device> geraet;
  DxRef<dx::ID3D11DeviceContext> kontext;
  std::uint32_t flags = dx::D3D11_CREATE_DEVICE_BGRA_SUPPORT | dx::D3D11_CREATE_DEVICE_VIDEO_SUPPORT;
  if (b.D3D11CreateDevice(a.adapter.get(), 0, flags, dx::D3D11_SDK_VERSION, geraet.put(), kontext.put()) < 0) {
    flags = dx::D3D11_CREATE_DEVICE_BGRA_SUPPORT;
    _pruefe("D3D11CreateDevice",
            b.D3D11CreateDevice(a.adapter.get(), 0, flags, dx::D3D11_SDK_VERSION, geraet.put(), kontext.put()));
  }
  // A failure from here on releases the source and with it the device.
  auto quelle = std::make_unique<Quelle>(std::move(geraet), std::move(kontext), name);
  if (flags & dx::D3D11_CREATE_DEVICE_VIDEO_SUPPORT) quelle->_verwalter_anlegen();
  quelle->_dupliziere(a.ausgang.get(), a.drehung);
  return quelle;
}

Quelle::Quelle(DxRef<dx::ID3D11Device> geraet, DxRef<dx::ID3D11DeviceContext> kontext, std::string name)
    : geraet_(std::move(geraet)), kontext_(std::move(kontext)), name_(std::move(name)) {}

Quelle::~Quelle() { frei(); }

std::shared_ptr<void> Quelle::verwalter() const { return verwalter_; }

void Quelle::_verwalter_anlegen() {
  DxRef<dx::ID3D10Multithread> mehrfach;
  if (geraet_->QueryInterface(dx::IID_ID3D10Multithread, mehrfach.put_void()) < 0 || !mehrfach) return;
  // The encoder's thread uses the device beside ours; protected it stays,
  // whatever happens to the manager.
  mehrfach->SetMultithreadProtected(1);
  mehrfach.reset();
  decltype(&mf::MFCreateDXGIDeviceManager) erzeuge = nullptr;
  try {
    erzeuge = _mf<decltype(mf::MFCreateDXGIDeviceManager)>("MFCreateDXGIDeviceManager");
  } catch (const BildFehler&) {
    return;
  } catch (const EinsprungFehlt&) {
    return;
  }
  std::uint32_t zeichen = 0;
  std::shared_ptr<mf::DxgiDeviceManager> verwalter;
  if (erzeuge(&zeichen, &verwalter) < 0 || !verwalter) return;
  if (verwalter->ResetDevice(geraet_.get(), zeichen) < 0) return;
  verwalter_ = std::move(verwalter);
  gpu_ = true;
}

void Quelle::_dupliziere(dx::IDXGIOutput* ausgang, int drehung) {
  DxRef<dx::IDXGIOutput1> a1;
  if (ausgang->QueryInterface(dx::IID_IDXGIOutput1, a1.put_void()) != 0 || !a1)
    throw BildFehler("IDXGIOutput1", E_NOINTERFACE);
  DxRef<dx::IDXGIOutputDuplication> dup;
  _pruefe("DuplicateOutput", a1->DuplicateOutput(geraet_.get(), dup.put()));
  dup_ = std::move(dup);
  drehung_ = drehung;
}

void Quelle::neu() {
  if (!geraet_) throw BildFehler("Abgriff nicht offen", DXGI_ERROR_ACCESS_LOST, true);
  dup_.reset();
  const dx::HRESULT grund = geraet_->GetDeviceRemovedReason();
  if (grund < 0) throw BildFehler("Grafikkarte weg", grund, true);
  Ausgang a = _suche_ausgang(name_);
  try {
    _dupliziere(a.ausgang.get(), a.drehung);
  } catch (BildFehler& f) {
    if (!f.weg()) f.setze_endgueltig();
    throw;
  }
}

void Quelle::frei() {
  // Taken out first, released after, in the order the textures depend on
  // the duplication and the device.
  DxRef<dx::ID3D11Texture2D> klein = std::move(klein_);
  DxRef<dx::ID3D11Texture2D> lager = std::move(lager_);
  DxRef<dx::ID3D11Texture2D> bild = std::move(bild_);
  DxRef<dx::IDXGIOutputDuplication> dup = std::move(dup_);
  DxRef<dx::ID3D11DeviceContext> kontext = std::move(kontext_);
  DxRef<dx::ID3D11Device> geraet = std::move(geraet_);
  verwalter_.reset();
  klein.reset();
  lager.reset();
  bild.reset();
  dup.reset();
  kontext.reset();
  geraet.reset();
}

DxRef<dx::ID3D11Texture2D> Quelle::_textur(int breite, int hoehe, bool lesbar) {
  dx::D3D11_TEXTURE2D_DESC d{};
  d.Width = static_cast<std::uint32_t>(breite);
  d.Height = static_cast<std::uint32_t>(hoehe);
  d.MipLevels = 1;
  d.ArraySize = 1;
  d.Format = dx::DXGI_FORMAT_B8G8R8A8_UNORM;
  d.SampleCount = 1;
  d.Usage = lesbar ? dx::D3D11_USAGE_STAGING : dx::D3D11_USAGE_DEFAULT;
  d.BindFlags = lesbar ? 0 : (dx::D3D11_BIND_RENDER_TARGET | dx::D3D11_BIND_SHADER_RESOURCE);
  d.CPUAccessFlags = lesbar ? dx::D3D11_CPU_ACCESS_READ : 0;
  DxRef<dx::ID3D11Texture2D> t;
  _pruefe("CreateTexture2D", geraet_->CreateTexture2D(&d, nullptr, t.put()));
  return t;
}

void Quelle::_uebernimm(dx::ID3D11Texture2D* textur) {
  dx::D3D11_TEXTURE2D_DESC d{};
  textur->GetDesc(&d);
  const int b = static_cast<int>(d.Width);
  const int h = static_cast<int>(d.Height);
  if (d.Format != dx::DXGI_FORMAT_B8G8R8A8_UNORM)
    throw BildFehler("unbekanntes Bildformat " + std::to_string(d.Format), DXGI_ERROR_UNSUPPORTED);
  if (!bild_) {
    const int gb = b & ~1;
    const int gh = h & ~1;
    bild_ = _textur(std::max(gb, 2), std::max(gh, 2), false);
    breite_ = std::max(gb, 2);
    hoehe_ = std::max(gh, 2);
  }
  if (b == breite_ && h == hoehe_) {
    kontext_->CopyResource(bild_.get(), textur);
    return;
  }
  if (fremd_mass_ != std::pair{b, h}) {
    fremd_mass_ = std::pair{b, h};
    if (b < breite_ || h < hoehe_) {
      const std::vector<std::uint8_t> schwarz(static_cast<std::size_t>(breite_) * 4 * hoehe_, 0);
      kontext_->UpdateSubresource(bild_.get(), 0, nullptr, schwarz.data(), static_cast<std::uint32_t>(breite_) * 4, 0);
    }
    zugeschnitten_ = std::abs(b - breite_) > 1 || std::abs(h - hoehe_) > 1;
  }
  const dx::D3D11_BOX box{0, 0, 0, static_cast<std::uint32_t>(std::min(b, breite_)),
                          static_cast<std::uint32_t>(std::min(h, hoehe_)), 1};
  kontext_->CopySubresourceRegion(bild_.get(), 0, 0, 0, 0, textur, 0, &box);
}

std::optional<Aufnahme> Quelle::hole(int warte_ms) {
  if (!dup_) throw BildFehler("Abgriff nicht offen", DXGI_ERROR_ACCESS_LOST);
  dx::DXGI_OUTDUPL_FRAME_INFO info{};
  DxRef<dx::IDXGIResource> res;
  const dx::HRESULT hr = dup_->AcquireNextFrame(static_cast<std::uint32_t>(std::max(0, warte_ms)), &info, res.put());
  if (static_cast<std::uint32_t>(hr) == DXGI_ERROR_WAIT_TIMEOUT) return std::nullopt;
  _pruefe("AcquireNextFrame", hr);
  // The frame is held from here: given back on every way out.
  struct Rueckgabe {
    DxRef<dx::IDXGIResource>& res;
    dx::IDXGIOutputDuplication* dup;
    ~Rueckgabe() {
      res.reset();
      dup->ReleaseFrame();
    }
  } rueckgabe{res, dup_.get()};
  const bool neu = info.LastPresentTime != 0 || !bild_;
  if (neu) {
    DxRef<dx::ID3D11Texture2D> textur;
    if (res->QueryInterface(dx::IID_ID3D11Texture2D, textur.put_void()) != 0 || !textur)
      throw BildFehler("Bild ist keine Textur", E_NOINTERFACE);
    _uebernimm(textur.get());
  }
  const bool bewegt = info.LastMouseUpdateTime != 0;
  if (bewegt) {
    ZeigerMeldung m;
    m.letzte_bewegung = info.LastMouseUpdateTime;
    m.sichtbar = info.PointerVisible != 0;
    m.x = info.PointerPositionX;
    m.y = info.PointerPositionY;
    m.form_groesse = info.PointerShapeBufferSize;
    dx::IDXGIOutputDuplication* dup = dup_.get();
    zeiger_ = zeiger_lesen(zeiger_, m, [dup](std::vector<std::uint8_t>& puffer, ZeigerFormDaten& form) {
      dx::DXGI_OUTDUPL_POINTER_SHAPE_INFO si{};
      std::uint32_t noetig = 0;
      const dx::HRESULT r =
          dup->GetFramePointerShape(static_cast<std::uint32_t>(puffer.size()), puffer.data(), &noetig, &si);
      form.typ = static_cast<int>(si.Type);
      form.breite = static_cast<int>(si.Width);
      form.hoehe = static_cast<int>(si.Height);
      form.schritt = static_cast<int>(si.Pitch);
      return r;
    });
  }
  const std::int64_t zeit =
      info.LastPresentTime != 0 ? desktop_audio_daza::in_100ns(info.LastPresentTime, ZAEHLER_TAKT) : 0;
  return Aufnahme{neu, bewegt, zeit, info.AccumulatedFrames};
}

bool Quelle::fuelle(std::span<std::uint8_t> ziel, std::size_t schritt) {
  if (!bild_) return false;
  const std::size_t zeile = static_cast<std::size_t>(breite_) * 4;
  if (schritt < zeile || ziel.size() < schritt * static_cast<std::size_t>(hoehe_ - 1) + zeile)
    throw std::length_error("Ziel zu klein fuer das Bild");
  if (!lager_) lager_ = _textur(breite_, hoehe_, true);
  kontext_->CopyResource(lager_.get(), bild_.get());
  dx::D3D11_MAPPED_SUBRESOURCE m{};
  _pruefe("Map", kontext_->Map(lager_.get(), 0, dx::D3D11_MAP_READ, 0, &m));
  struct Zu {
    dx::ID3D11DeviceContext* k;
    dx::ID3D11Texture2D* t;
    ~Zu() { k->Unmap(t, 0); }
  } zu{kontext_.get(), lager_.get()};
  const auto* quelle = static_cast<const std::uint8_t*>(m.pData);
  for (int y = 0; y < hoehe_; ++y)
    std::memcpy(ziel.data() + static_cast<std::size_t>(y) * schritt, quelle + static_cast<std::size_t>(y) * m.RowPitch,
                zeile);
  return true;
}

}  // namespace quorvel::bild_aufnahme_daza

namespace quorvel::bild_aufnahme_daza {

std::shared_ptr<mf::MediaBuffer> Quelle::textur_puffer(const std::optional<std::array<long long, 4>>& rechteck,
                                                       const Maler& male) {
  if (!bild_) throw BildFehler("noch kein Bild", DXGI_ERROR_WAIT_TIMEOUT);
  // One texture per frame: the writer may still hold earlier ones.
  DxRef<dx::ID3D11Texture2D> t = _textur(breite_, hoehe_, false);
  kontext_->CopyResource(t.get(), bild_.get());
  if (rechteck && male) {
    try {
      _male(t.get(), *rechteck, male);
    } catch (const std::exception& e) {
      logging::get("bild_aufnahme_daza").error("Mauszeiger nicht gemalt: {}", e.what());
    } catch (...) {
      logging::get("bild_aufnahme_daza").error("Mauszeiger nicht gemalt");
    }
  }
  // The buffer holds the texture from here; our reference goes at the end.
  std::shared_ptr<mf::MediaBuffer> puffer;
  _pruefe("MFCreateDXGISurfaceBuffer", _mf<decltype(mf::MFCreateDXGISurfaceBuffer)>("MFCreateDXGISurfaceBuffer")(
                                           mf::IID_ID3D11Texture2D, t.get(), 0, false, &puffer));
  _pruefe("SetCurrentLength",
          puffer->SetCurrentLength(static_cast<std::uint32_t>(breite_) * 4 * static_cast<std::uint32_t>(hoehe_)));
  return puffer;
}

void Quelle::_male(dx::ID3D11Texture2D* textur, const std::array<long long, 4>& r, const Maler& male) {
  const long long x0 = r[0], y0 = r[1], x1 = r[2], y1 = r[3];
  const long long b = x1 - x0, h = y1 - y0;
  // Not clipped here: the caller clips to the image first.
  if (b <= 0 || h <= 0 || x0 < 0 || y0 < 0 || x1 > breite_ || y1 > hoehe_) return;
  if (!klein_ || b > klein_mass_.first || h > klein_mass_.second) {
    const int nb = std::max({static_cast<int>(b), klein_mass_.first, 64});
    const int nh = std::max({static_cast<int>(h), klein_mass_.second, 64});
    klein_.reset();
    klein_ = _textur(nb, nh, true);
    klein_mass_ = {nb, nh};
  }
  const dx::D3D11_BOX box{static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0), 0,
                          static_cast<std::uint32_t>(x1), static_cast<std::uint32_t>(y1), 1};
  kontext_->CopySubresourceRegion(klein_.get(), 0, 0, 0, 0, textur, 0, &box);
  const std::size_t zeile = static_cast<std::size_t>(b) * 4;
  std::vector<std::uint8_t> feld(zeile * static_cast<std::size_t>(h));
  {
    dx::D3D11_MAPPED_SUBRESOURCE m{};
    _pruefe("Map", kontext_->Map(klein_.get(), 0, dx::D3D11_MAP_READ, 0, &m));
    struct Zu {
      dx::ID3D11DeviceContext* k;
      dx::ID3D11Texture2D* t;
      ~Zu() { k->Unmap(t, 0); }
    } zu{kontext_.get(), klein_.get()};
    const auto* q = static_cast<const std::uint8_t*>(m.pData);
    for (long long y = 0; y < h; ++y)
      std::memcpy(feld.data() + static_cast<std::size_t>(y) * zeile, q + static_cast<std::size_t>(y) * m.RowPitch,
                  zeile);
  }
  male(feld, static_cast<int>(b), static_cast<int>(h));
  kontext_->UpdateSubresource(textur, 0, &box, feld.data(), static_cast<std::uint32_t>(zeile), 0);
}

}  // namespace quorvel::bild_aufnahme_daza
