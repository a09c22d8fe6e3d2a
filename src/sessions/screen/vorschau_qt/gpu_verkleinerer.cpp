#include "sessions/screen/vorschau_qt/gpu_verkleinerer.h"

#include <algorithm>
#include <cstring>

#include "sessions/screen/bild_aufnahme_daza/fehler.h"

namespace quorvel::bildschirm_vorschau {

namespace dx = platform::dxgi;
using bild_aufnahme_daza::_pruefe;

int GpuVerkleinerer::stufe_fuer(int b, int h, int min_breite) {
  int stufe = 0;
  while ((b >> (stufe + 1)) >= min_breite && (h >> (stufe + 1)) >= 2) ++stufe;
  return stufe;
}

GpuVerkleinerer::GpuVerkleinerer(bild_aufnahme_daza::Quelle& q, int min_breite)
    : q_(q), ktx_(q._kontext()) {
  const int b = q.breite();
  const int h = q.hoehe();
  stufe_ = stufe_fuer(b, h, std::max(1, min_breite));
  breite_ = std::max(1, b >> stufe_);
  hoehe_ = std::max(1, h >> stufe_);
  dx::ID3D11Device* geraet = q._geraet();
  try {
    if (!geraet || !ktx_ || !q._bild()) throw bild_aufnahme_daza::BildFehler("Quelle ohne Bild", dx::E_FAIL);
    if (stufe_ > 0) {
      dx::D3D11_TEXTURE2D_DESC d{};
      d.Width = static_cast<std::uint32_t>(b);
      d.Height = static_cast<std::uint32_t>(h);
      d.MipLevels = static_cast<std::uint32_t>(stufe_) + 1;
      d.ArraySize = 1;
      d.Format = dx::DXGI_FORMAT_B8G8R8A8_UNORM;
      d.SampleCount = 1;
      d.BindFlags = dx::D3D11_BIND_RENDER_TARGET | dx::D3D11_BIND_SHADER_RESOURCE;
      d.MiscFlags = dx::D3D11_RESOURCE_MISC_GENERATE_MIPS;
      _pruefe("CreateTexture2D mip", geraet->CreateTexture2D(&d, nullptr, mip_.put()));
    }
    dx::D3D11_TEXTURE2D_DESC l{};
    l.Width = static_cast<std::uint32_t>(breite_);
    l.Height = static_cast<std::uint32_t>(hoehe_);
    l.MipLevels = 1;
    l.ArraySize = 1;
    l.Format = dx::DXGI_FORMAT_B8G8R8A8_UNORM;
    l.SampleCount = 1;
    l.Usage = dx::D3D11_USAGE_STAGING;
    l.CPUAccessFlags = dx::D3D11_CPU_ACCESS_READ;
    for (auto& slot : lager_) _pruefe("CreateTexture2D lager", geraet->CreateTexture2D(&l, nullptr, slot.put()));
  } catch (...) {
    frei();
    throw;
  }
  puffer_.assign(static_cast<std::size_t>(breite_) * hoehe_ * 4, 0);
}

QImage GpuVerkleinerer::hole() {
  const int jetzt = dran_;
  dx::ID3D11Texture2D* ziel = lager_[jetzt].get();
  if (mip_) {
    ktx_->CopySubresourceRegion(mip_.get(), 0, 0, 0, 0, q_._bild(), 0, nullptr);
    ktx_->GenerateMips(mip_.get());
    ktx_->CopySubresourceRegion(ziel, 0, 0, 0, 0, mip_.get(), static_cast<std::uint32_t>(stufe_), nullptr);
  } else {
    ktx_->CopySubresourceRegion(ziel, 0, 0, 0, 0, q_._bild(), 0, nullptr);
  }
  gefuellt_[jetzt] = true;
  dran_ = 1 - jetzt;
  dx::ID3D11Texture2D* lies = gefuellt_[dran_] ? lager_[dran_].get() : ziel;
  dx::D3D11_MAPPED_SUBRESOURCE m{};
  _pruefe("Map", ktx_->Map(lies, 0, dx::D3D11_MAP_READ, 0, &m));
  struct Zu {
    dx::ID3D11DeviceContext* k;
    dx::ID3D11Texture2D* t;
    ~Zu() { k->Unmap(t, 0); }
  } zu{ktx_, lies};
  const std::size_t zeile = static_cast<std::size_t>(breite_) * 4;
  const auto* quelle = static_cast<const std::uint8_t*>(m.pData);
  if (m.RowPitch == zeile) {
    std::memcpy(puffer_.data(), quelle, zeile * static_cast<std::size_t>(hoehe_));
  } else {
    for (int y = 0; y < hoehe_; ++y)
      std::memcpy(puffer_.data() + static_cast<std::size_t>(y) * zeile,
                  quelle + static_cast<std::size_t>(y) * m.RowPitch, zeile);
  }
  // Format_RGB32 is 0xffRRGGBB: the fourth byte, meaningless on the card,
  // must read 0xFF.
  for (std::size_t i = 3; i < puffer_.size(); i += 4) puffer_[i] = 0xFF;
  return QImage(puffer_.data(), breite_, hoehe_, static_cast<qsizetype>(zeile), QImage::Format_RGB32).copy();
}

void GpuVerkleinerer::frei() {
  auto mip = std::move(mip_);
  auto l0 = std::move(lager_[0]);
  auto l1 = std::move(lager_[1]);
  mip.reset();
  l0.reset();
  l1.reset();
}

}  // namespace quorvel::bildschirm_vorschau
