#include "platform/backend.h"
#include "platform/dxgi.h"
#include "sessions/screen/bild_aufnahme/aufnahme.h"
#include "sessions/screen/bild_aufnahme_daza/bildschirme.h"
#include "sessions/screen/bild_aufnahme_daza/fehler.h"
#include "sessions/screen/bild_aufnahme_daza/quelle.h"

// The capture core over Desktop Duplication: the monitors the duplication
// library enumerates, a duplication source per screen, the source's own
// copy of the newest image handed to the recorder through memory.
namespace quorvel::bild_aufnahme {

namespace {

namespace daza = bild_aufnahme_daza;

class DuplikationsQuelle final : public Quelle {
 public:
  explicit DuplikationsQuelle(std::unique_ptr<daza::Quelle> q) : q_(std::move(q)) {}
  ~DuplikationsQuelle() override { frei(); }

  std::optional<Aufnahme> hole(int warte_ms) override {
    const auto a = q_->hole(warte_ms);
    if (!a) return std::nullopt;
    return Aufnahme{a->neu, a->zeiger_bewegt, a->zeit_100ns};
  }
  int breite() const override { return q_->breite(); }
  int hoehe() const override { return q_->hoehe(); }
  bool zugeschnitten() const override { return q_->zugeschnitten(); }
  void fuelle(std::uint8_t* ziel, int schritt) override {
    const std::size_t groesse = static_cast<std::size_t>(schritt) * static_cast<std::size_t>(q_->hoehe());
    if (!q_->fuelle({ziel, groesse}, static_cast<std::size_t>(schritt))) {
      throw daza::BildFehler("noch kein Bild", daza::E_FAIL);
    }
  }
  daza::Zeiger zeiger() const override { return q_->zeiger(); }
  void neu() override { q_->neu(); }
  void frei() override { q_->frei(); }

 private:
  std::unique_ptr<daza::Quelle> q_;
};

class DuplikationsKern final : public Kern {
 public:
  std::vector<Bildschirm> bildschirme() override { return daza::bildschirme_der_duplikation(); }
  std::unique_ptr<Quelle> oeffne_quelle(const std::string& name) override {
    return std::make_unique<DuplikationsQuelle>(daza::oeffne_quelle(name));
  }
  std::int64_t jetzt_100ns() override { return daza::jetzt_100ns(*platform::clock()); }
};

}  // namespace

std::shared_ptr<Kern> duplikations_kern() {
  static const std::shared_ptr<Kern> kern = std::make_shared<DuplikationsKern>();
  return kern;
}

bool duplikation_vorhanden() { return platform::dxgi::laden().has_value(); }

}  // namespace quorvel::bild_aufnahme
