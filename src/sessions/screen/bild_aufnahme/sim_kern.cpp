#include "sessions/screen/bild_aufnahme/sim_kern.h"

#include <cmath>

#include "platform/backend.h"

#include "sessions/screen/bild_aufnahme_daza/fehler.h"

namespace quorvel::bild_aufnahme {

namespace {

class SimQuelle final : public Quelle {
 public:
  SimQuelle(SimKern& kern, const Bildschirm& schirm) : kern_(kern), breite_(schirm.breite & ~1), hoehe_(schirm.hoehe & ~1) {
    ++kern_.offene_quellen;
  }
  ~SimQuelle() override { frei(); }

  std::optional<Aufnahme> hole(int) override {
    const std::int64_t t = kern_.jetzt_100ns();
    stoerung(t);
    std::optional<Aufnahme> a;
    while (naechstes_ < kern_.bilder.size() && kern_.bilder[naechstes_].ab <= t) {
      const SimBild& b = kern_.bilder[naechstes_++];
      farbe_ = b.farbe;
      hat_ = true;
      a = Aufnahme{true, false, b.praesentiert ? b.praesentiert : b.ab};
    }
    return a;
  }
  int breite() const override { return hat_ ? breite_ : 0; }
  int hoehe() const override { return hat_ ? hoehe_ : 0; }
  bool zugeschnitten() const override { return false; }
  void fuelle(std::uint8_t* ziel, int schritt) override {
    for (int y = 0; y < hoehe_; ++y) {
      for (int x = 0; x < breite_; ++x) std::copy(farbe_.begin(), farbe_.end(), ziel + y * schritt + x * 4);
    }
  }
  bild_aufnahme_daza::Zeiger zeiger() const override { return kern_.zeiger; }
  void neu() override { stoerung(kern_.jetzt_100ns()); }
  void frei() override {
    if (offen_) --kern_.offene_quellen;
    offen_ = false;
  }

 private:
  void stoerung(std::int64_t t) const {
    for (const auto& s : kern_.stoerungen) {
      if (s.ab <= t && t < s.bis) throw bild_aufnahme_daza::BildFehler("AcquireNextFrame", s.code, s.endgueltig);
    }
  }

  SimKern& kern_;
  int breite_, hoehe_;
  std::size_t naechstes_ = 0;
  std::array<std::uint8_t, 4> farbe_{};
  bool hat_ = false;
  bool offen_ = true;
};

}  // namespace

std::vector<Bildschirm> SimKern::bildschirme() {
  std::lock_guard l(m_);
  return schirme_;
}

void SimKern::setze_schirme(std::vector<Bildschirm> neu) {
  std::lock_guard l(m_);
  schirme_ = std::move(neu);
}

std::unique_ptr<Quelle> SimKern::oeffne_quelle(const std::string& name) {
  for (const auto& s : bildschirme()) {
    if (s.name == name) return std::make_unique<SimQuelle>(*this, s);
  }
  throw bild_aufnahme_daza::BildFehler("Bildschirm " + name + " nicht gefunden", bild_aufnahme_daza::DXGI_ERROR_NOT_FOUND);
}

std::int64_t SimKern::jetzt_100ns() {
  return echte_zeit ? bild_aufnahme_daza::jetzt_100ns(*platform::clock()) : jetzt.load();
}

void SimKern::warte(double sekunden, const Signal& halt) {
  if (echte_zeit) {
    Kern::warte(sekunden, halt);
    return;
  }
  if (sekunden > 0 && !(sekunden > 0.1 && halt.gesetzt())) jetzt += std::llround(sekunden * 1e7);
  if (nach_warten) nach_warten(jetzt.load());
}

}  // namespace quorvel::bild_aufnahme
