#include <cstring>
#include <mutex>

#include "platform/backend.h"
#include "platform/x11/x11_bildschirm.h"
#include "sessions/screen/bild_aufnahme/aufnahme.h"
#include "sessions/screen/bild_aufnahme_daza/fehler.h"

// The desktop's capture core on X11: RandR's monitors, a grab of the
// monitor's rectangle per poll (a change is a picture that differs from the
// held one) and the XFixes pointer. The size is that of the first picture,
// lowered to even numbers.
namespace quorvel::bild_aufnahme {

namespace {

namespace daza = bild_aufnahme_daza;

std::optional<Bildschirm> suche(const std::string& name) {
  for (const auto& b : daza::bildschirme()) {
    if (b.name == name) return b;
  }
  return std::nullopt;
}

class X11Quelle final : public Quelle {
 public:
  X11Quelle(std::unique_ptr<platform::x11::Bildschirmzugang> zugang, Bildschirm schirm)
      : zugang_(std::move(zugang)), schirm_(std::move(schirm)) {}

  std::optional<Aufnahme> hole(int) override {
    if (!zugang_) throw daza::BildFehler("Bildschirm nicht offen", daza::DXGI_ERROR_ACCESS_LOST);
    if (breite_ == 0) {
      breite_ = schirm_.breite & ~1;
      hoehe_ = schirm_.hoehe & ~1;
      if (breite_ < 2 || hoehe_ < 2) return std::nullopt;
    }
    const int b = std::min(breite_, schirm_.breite & ~1), h = std::min(hoehe_, schirm_.hoehe & ~1);
    std::vector<std::uint8_t> neu(static_cast<std::size_t>(b) * h * 4);
    if (!zugang_->hole(schirm_.x, schirm_.y, b, h, b, h, neu)) {
      throw daza::BildFehler("Bild holen", daza::DXGI_ERROR_ACCESS_LOST);
    }
    const auto jetzt = daza::jetzt_100ns(*platform::clock());
    Aufnahme a;
    a.neu = !gehalten_ || b != gehalten_b_ || h != gehalten_h_ || neu != *gehalten_;
    if (a.neu) {
      gehalten_ = std::move(neu);
      gehalten_b_ = b;
      gehalten_h_ = h;
      a.zeit_100ns = jetzt;
    }
    if (auto z = zugang_->zeiger()) {
      const daza::Zeiger neu_z = form_.aus(*z, schirm_.x, schirm_.y);
      a.zeiger_bewegt = neu_z.x != zeiger_.x || neu_z.y != zeiger_.y || neu_z.form != zeiger_.form;
      zeiger_ = neu_z;
    }
    if (!a.neu && !a.zeiger_bewegt) return std::nullopt;
    return a;
  }
  int breite() const override { return breite_; }
  int hoehe() const override { return hoehe_; }
  bool zugeschnitten() const override {
    return std::abs(schirm_.breite - breite_) > 1 || std::abs(schirm_.hoehe - hoehe_) > 1;
  }
  void fuelle(std::uint8_t* ziel, int schritt) override {
    // A smaller screen after a change stands at the top left, black around.
    for (int y = 0; y < hoehe_; ++y) std::memset(ziel + static_cast<std::size_t>(y) * schritt, 0, static_cast<std::size_t>(breite_) * 4);
    if (!gehalten_) return;
    for (int y = 0; y < gehalten_h_; ++y) {
      std::memcpy(ziel + static_cast<std::size_t>(y) * schritt, gehalten_->data() + static_cast<std::size_t>(y) * gehalten_b_ * 4,
                  static_cast<std::size_t>(gehalten_b_) * 4);
    }
  }
  daza::Zeiger zeiger() const override { return zeiger_; }
  void neu() override {
    const auto schirm = suche(schirm_.name);
    if (!schirm) throw daza::BildFehler("Bildschirm nicht gelistet", daza::DXGI_ERROR_ACCESS_LOST);
    schirm_ = *schirm;
    if (!zugang_) zugang_ = platform::x11::Bildschirmzugang::open({});
    if (!zugang_) throw daza::BildFehler("kein Desktop", daza::DXGI_ERROR_ACCESS_LOST);
  }
  void frei() override { zugang_.reset(); }

 private:
  std::unique_ptr<platform::x11::Bildschirmzugang> zugang_;
  Bildschirm schirm_;
  int breite_ = 0, hoehe_ = 0;
  std::optional<std::vector<std::uint8_t>> gehalten_;
  int gehalten_b_ = 0, gehalten_h_ = 0;
  daza::X11Zeiger form_;
  daza::Zeiger zeiger_;
};

class X11Kern final : public Kern {
 public:
  std::vector<Bildschirm> bildschirme() override { return daza::bildschirme(); }
  std::unique_ptr<Quelle> oeffne_quelle(const std::string& name) override {
    const auto schirm = suche(name);
    if (!schirm) throw daza::BildFehler("Bildschirm " + name + " nicht gefunden", daza::DXGI_ERROR_NOT_FOUND);
    auto zugang = platform::x11::Bildschirmzugang::open({});
    if (!zugang) throw daza::BildFehler("kein Desktop", daza::E_FAIL);
    return std::make_unique<X11Quelle>(std::move(zugang), *schirm);
  }
  std::int64_t jetzt_100ns() override { return daza::jetzt_100ns(*platform::clock()); }
};

}  // namespace

std::shared_ptr<Kern> desktop_kern() {
  if (duplikation_vorhanden()) return duplikations_kern();
  static const std::shared_ptr<Kern> kern = std::make_shared<X11Kern>();
  return kern;
}

}  // namespace quorvel::bild_aufnahme
