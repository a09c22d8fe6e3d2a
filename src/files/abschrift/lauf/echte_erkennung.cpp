#include "files/abschrift/lauf/lauf.h"

#include "files/abschrift/sitzung_datei.h"
#include "sessions/sitzung_erkennung/diktatweg.h"
#include "sessions/sitzung_erkennung/erkennung.h"
#include "sessions/sitzung_erkennung/pegel.h"

namespace quorvel::abschrift::lauf {

namespace {

namespace se = sitzung_erkennung;

class SitzungsErkennung : public Erkennungslauf {
 public:
  explicit SitzungsErkennung(std::shared_ptr<se::Erkennung> e) : e_(std::move(e)) {}
  void vorbereiten(const std::function<void(double)>& fortschritt, const std::function<bool()>& abbruch) override {
    try {
      e_->vorbereiten(fortschritt, abbruch);
    } catch (const se::Abgebrochen&) {
      throw fehler::KonverterAbbruch();
    }
  }
  Json stand() override { return e_->stand(); }
  void start() override { e_->start(); }
  bool warte(double timeout_s) override { return e_->warte(timeout_s); }
  void pause() override { e_->pause(); }
  int noch_einmal() override { return e_->noch_einmal(); }
  std::string zustand() override { return e_->zustand(); }
  std::string fehler() override {
    const Json s = e_->stand();
    return s.contains("fehler") && s["fehler"].is_string() ? s["fehler"].get<std::string>() : std::string();
  }
  Json fehler_stellen() override { return e_->fehler_stellen(); }
  bool soll_halten() override { return e_->soll_halten(); }

 private:
  std::shared_ptr<se::Erkennung> e_;
};

}  // namespace

Weg weg_aus(std::shared_ptr<se::DiktatWeg> weg) {
  Weg w;
  w.erkenne = [weg](const std::vector<float>& ton) { return (*weg)(ton); };
  w.darf_weiter = [weg] { return weg->darf_weiter(); };
  w.lade = [weg] { weg->lade(); };
  w.setze_halt = [weg](std::function<bool()> halt) { weg->setze_halt(std::move(halt)); };
  w.wartezeit_s = [weg] { return weg->gewartet_s(); };
  return w;
}

std::shared_ptr<Erkennungslauf> sitzungs_erkennung(const fs::path& wav, const fs::path& ordner, const Weg& weg,
                                                   const Optionen& o) {
  se::ErkennungOptionen eo;
  eo.erkenne = weg.erkenne;
  eo.darf_weiter = weg.darf_weiter;
  eo.spuren = std::vector<std::string>{sitzung_datei::SPUR};
  eo.grafikkarte = o.grafikkarte;
  eo.kennung = o.modell_kennung;
  eo.tempo_datei = o.tempo_datei;
  eo.vor_start = weg.lade;
  eo.halt_an = weg.setze_halt;
  eo.wartezeit_s = weg.wartezeit_s;
  // The object's thread keeps its core alive past the object, so a bounded
  // join at the end never leaves a thread on a dead object.
  return std::make_shared<SitzungsErkennung>(std::make_shared<se::Erkennung>(wav, ordner, std::move(eo)));
}

}  // namespace quorvel::abschrift::lauf
