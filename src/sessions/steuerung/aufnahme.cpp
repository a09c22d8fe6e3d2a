#include "sessions/steuerung/aufnahme.h"

#include "sessions/sitzung/ordner.h"
#include "sessions/sitzung_kind/entdeckung.h"
#include "sessions/sitzung_kind/fern.h"

namespace quorvel::ui_qml::sitzung_steuerung {

namespace {

class FernAufnahme final : public Aufnahme {
 public:
  explicit FernAufnahme(std::unique_ptr<sitzung_kind::SitzungFern> fern) : fern_(std::move(fern)) {}
  FernAufnahme(std::filesystem::path ordner, const StartWahl& w) {
    sitzung_kind::FernOptionen o;
    o.auf_ereignis = w.auf_ereignis;
    o.parameter = {{"quelle", w.quelle},       {"ziel_ordner", w.ziel_ordner}, {"ausgabe", w.ausgabe},
                   {"bildrate", w.bildrate},   {"bildhoehe", w.bildhoehe},     {"qualitaet", w.qualitaet},
                   {"bild_sparsam", w.qualitaet == "kompakt"}};
    o.parameter["mikro_name"] = w.mikro_name;
    o.parameter["bild_lage"] = w.bild_lage ? nlohmann::json(*w.bild_lage) : nlohmann::json(nullptr);
    o.parameter["mikro_device"] = w.mikro_device ? nlohmann::json(*w.mikro_device) : nlohmann::json(nullptr);
    o.parameter["bildschirm"] = w.bildschirm ? nlohmann::json(*w.bildschirm) : nlohmann::json(nullptr);
    fern_ = std::make_unique<sitzung_kind::SitzungFern>(std::move(ordner), w.owner, std::move(o));
  }
  void start() override { fern_->start(); }
  void pause() override { fern_->pause(); }
  void weiter() override { fern_->weiter(); }
  nlohmann::ordered_json stop() override { return fern_->stop(); }
  std::optional<double> markiere() override { return fern_->markiere(); }
  std::filesystem::path ordner() const override { return fern_->ordner(); }
  std::string fehler() const override { return fern_->fehler(); }
  std::vector<double> marken() const override { return fern_->marken(); }
  double dauer_s() const override { return fern_->dauer_s(); }
  std::string bild_stoerung() const override { return fern_->bild_stoerung(); }
  std::string zustand() const override { return fern_->zustand(); }
  std::map<std::string, double> pegel() override { return fern_->pegel(); }

 private:
  std::unique_ptr<sitzung_kind::SitzungFern> fern_;
};

}  // namespace

std::shared_ptr<Aufnahme> fern_aufnahme(const std::filesystem::path& basis, const StartWahl& wahl) {
  return std::make_shared<FernAufnahme>(sitzung::neuer_ordner(basis), wahl);
}

std::shared_ptr<Aufnahme> fern_uebernehmen(const std::filesystem::path& basis, sitzung::Ereignis auf_ereignis) {
  for (const auto& ordner : sitzung_kind::laufende(basis)) {
    if (auto fern = sitzung_kind::SitzungFern::uebernimm(ordner, auf_ereignis))
      return std::make_shared<FernAufnahme>(std::move(fern));
  }
  return nullptr;
}

}  // namespace quorvel::ui_qml::sitzung_steuerung
