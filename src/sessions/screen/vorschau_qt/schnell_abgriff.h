#pragma once

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "sessions/screen/bild_aufnahme_daza/faden.h"
#include "sessions/screen/bild_aufnahme_daza/quelle.h"
#include "sessions/screen/vorschau_qt/gpu_verkleinerer.h"
#include "sessions/screen/vorschau_qt/vorschau_faden.h"

namespace quorvel::dd_teilen {
class Tor;
}

// The preview's grabber that tries Desktop Duplication first: cheap, and on
// a still screen no work at all. It leaves the duplication to a screen
// recording of this process, keeps off rotated screens, and after a failed
// opening or a lost duplication grabs through its plain grabber for a
// pause before it tries again. Preview thread only.
namespace quorvel::bildschirm_vorschau {

inline constexpr double DD_PAUSE_S = 2.0;

// The capture core as this grabber uses it; tests put another in.
class Kern {
 public:
  virtual ~Kern() = default;
  virtual bild_aufnahme_daza::Marke beginne() { return bild_aufnahme_daza::beginne(); }
  virtual void beende(const bild_aufnahme_daza::Marke& m) { bild_aufnahme_daza::beende(m); }
  virtual std::unique_ptr<bild_aufnahme_daza::Quelle> oeffne_quelle(const std::string& name) {
    return bild_aufnahme_daza::oeffne_quelle(name);
  }
};

class SchnellAbgriff final : public Abgriff {
 public:
  // `gdi` serves every grab the duplication does not; none of the other
  // arguments: the real core (made at the first attempt), the monotonic
  // clock and the process's gate.
  explicit SchnellAbgriff(std::unique_ptr<Abgriff> gdi, std::shared_ptr<Kern> kern = {},
                          std::function<double()> uhr = {}, dd_teilen::Tor* tor = nullptr);
  ~SchnellAbgriff() override;

  void setze_bildschirm(const std::string& name) override;
  Roh hole(const Schirm& quelle, const Ziel& ziel, const std::vector<Rechteck>& abdeck,
           std::uint32_t farbe) override;
  std::string weg() const override { return weg_; }
  void schliesse() override;

  // Unique among the live grabbers, never an address.
  std::uint64_t kennung() const { return kennung_; }

 private:
  using Schluessel = std::pair<std::vector<Rechteck>, std::uint32_t>;
  Kern& _daza_holen();
  bool _dd_auf();
  void _dd_zu(Kern* daza = nullptr);
  std::optional<QImage> _dd_hole(const Ziel& ziel, const std::vector<Rechteck>& abdeck, std::uint32_t farbe);
  dd_teilen::Tor& tor();

  std::unique_ptr<Abgriff> gdi_;
  std::shared_ptr<Kern> daza_;
  std::function<double()> uhr_;
  dd_teilen::Tor* tor_;
  std::uint64_t kennung_;
  std::string name_;
  std::unique_ptr<bild_aufnahme_daza::Quelle> q_;
  std::optional<bild_aufnahme_daza::Marke> marke_;
  std::vector<std::uint8_t> puffer_;
  std::optional<std::pair<Schluessel, QImage>> letzt_;
  // None: not tried for this source; a null pointer inside: cannot be made.
  std::optional<std::unique_ptr<GpuVerkleinerer>> klein_;
  double dd_ab_ = 0.0;
  std::string weg_ = "gdi";
};

}  // namespace quorvel::bildschirm_vorschau
