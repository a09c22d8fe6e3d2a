#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/com_api.h"
#include "platform/dxgi.h"
#include "sessions/screen/bild_aufnahme_daza/zeiger.h"

namespace quorvel::platform::media {
class MediaBuffer;
class DxgiDeviceManager;
}  // namespace quorvel::platform::media

// One monitor grabbed through Desktop Duplication: its device, the
// duplication (reopened after a loss on the same device) and the source's
// own copy of the newest desktop image, always in the size of the first
// frame, so a video keeps its frame size when the monitor's mode changes.
// One thread opens, uses and releases a source; nothing here locks.
namespace quorvel::bild_aufnahme_daza {

namespace dx = platform::dxgi;
template <class T>
using DxRef = platform::com::Ref<T>;

struct Aufnahme {
  bool neu = false;            // the kept image was replaced
  bool zeiger_bewegt = false;  // the pointer was refreshed
  std::int64_t zeit_100ns = 0;
  std::uint32_t angesammelt = 0;
  bool operator==(const Aufnahme&) const = default;
};

class Quelle {
 public:
  Quelle(DxRef<dx::ID3D11Device> geraet, DxRef<dx::ID3D11DeviceContext> kontext, std::string name);
  // Releases what is left: a source never leaks its device.
  ~Quelle();
  Quelle(const Quelle&) = delete;
  Quelle& operator=(const Quelle&) = delete;

  const std::string& name() const { return name_; }
  int drehung() const { return drehung_; }
  int breite() const { return breite_; }
  int hoehe() const { return hoehe_; }
  bool zugeschnitten() const { return zugeschnitten_; }
  // Whether the encoder can take this source's textures through its device
  // manager (decided once at opening, kept after frei), and that manager for
  // the writer (null without).
  bool gpu() const { return gpu_; }
  std::shared_ptr<void> verwalter() const;
  const Zeiger& zeiger() const { return zeiger_; }
  bool offen() const { return static_cast<bool>(dup_); }

  // None when nothing new came within `warte_ms`. Raises BildFehler; a held
  // frame is released on every way out.
  std::optional<Aufnahme> hole(int warte_ms = 0);
  // Reopens the duplication on the same device. Raises BildFehler, with
  // `endgueltig` when another attempt is pointless.
  void neu();
  // Copies the kept image into `ziel` as BGRA, top row first, `schritt`
  // bytes per row; false before the first image. Raises std::length_error
  // for a target too small for hoehe rows of `schritt` bytes (or a
  // `schritt` under breite × 4), BildFehler when the read-back fails.
  bool fuelle(std::span<std::uint8_t> ziel, std::size_t schritt);
  // The kept image in a texture of its own, handed out as the encoder's
  // media buffer over it (the buffer holds the texture), the pointer
  // painted in when both a rectangle (x0, y0, x1, y1 of the image, right
  // and bottom exclusive) and a painter are given: the painter changes h
  // rows of b × 4 bytes in place. A failed painting is logged and the frame
  // goes on without the pointer. Raises BildFehler "noch kein Bild" before
  // the first image, and with the failed step when the buffer cannot be
  // made; nothing is left held then.
  using Maler = std::function<void(std::span<std::uint8_t> feld, int breite, int hoehe)>;
  std::shared_ptr<platform::media::MediaBuffer> textur_puffer(
      const std::optional<std::array<long long, 4>>& rechteck = std::nullopt, const Maler& male = {});
  // The pointer's read-back texture: at least 64 × 64, only ever growing.
  std::pair<int, int> klein_mass() const { return klein_mass_; }

  // Gives back every reference; harmless twice.
  void frei();

  // Shares the device with the encoder where the media framework can;
  // never fails, only `gpu` tells. Used by oeffne_quelle.
  void _verwalter_anlegen();
  // Read by the GPU downscaler; the source keeps them.
  dx::ID3D11Device* _geraet() const { return geraet_.get(); }
  dx::ID3D11DeviceContext* _kontext() const { return kontext_.get(); }
  dx::ID3D11Texture2D* _bild() const { return bild_.get(); }

  // Used by oeffne_quelle and neu().
  void _dupliziere(dx::IDXGIOutput* ausgang, int drehung);

 private:
  DxRef<dx::ID3D11Texture2D> _textur(int breite, int hoehe, bool lesbar);
  void _uebernimm(dx::ID3D11Texture2D* textur);
  void _male(dx::ID3D11Texture2D* textur, const std::array<long long, 4>& rechteck, const Maler& male);

  DxRef<dx::ID3D11Device> geraet_;
  DxRef<dx::ID3D11DeviceContext> kontext_;
  std::string name_;
  int drehung_ = 1;
  DxRef<dx::IDXGIOutputDuplication> dup_;
  DxRef<dx::ID3D11Texture2D> bild_;
  DxRef<dx::ID3D11Texture2D> lager_;
  DxRef<dx::ID3D11Texture2D> klein_;
  std::pair<int, int> klein_mass_{0, 0};
  std::shared_ptr<platform::media::DxgiDeviceManager> verwalter_;
  bool gpu_ = false;
  std::optional<std::pair<int, int>> fremd_mass_;
  int breite_ = 0;
  int hoehe_ = 0;
  bool zugeschnitten_ = false;
  Zeiger zeiger_;
};

// Adapter, output and rotation of the attached output named exactly `name`
// (the lowest adapter, then the lowest output). Raises BildFehler.
struct Ausgang {
  DxRef<dx::IDXGIAdapter1> adapter;
  DxRef<dx::IDXGIOutput> ausgang;
  int drehung = 1;
};
Ausgang _suche_ausgang(const std::string& name);

// The attached outputs of every adapter as the program counts monitors
// (bildschirme.h's order); empty without the library. Never raises.
struct Bildschirm;
std::vector<Bildschirm> bildschirme_der_duplikation(bool nach_lage = false);

// A source with an open duplication; leaves nothing open when it raises.
std::unique_ptr<Quelle> oeffne_quelle(const std::string& name);

}  // namespace quorvel::bild_aufnahme_daza
