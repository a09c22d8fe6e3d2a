#include "files/sprecher/qt/teile.h"

#include "files/sprecher/ablage.h"

namespace quorvel::sprecher::qt {
namespace {

class AblageUeber : public Ablage {
 public:
  explicit AblageUeber(std::filesystem::path basis) : ablage_(std::move(basis)) {}
  std::optional<std::string> audio_pfad(const std::string& kennung) const override {
    return ablage_.audio_pfad(kennung);
  }
  std::optional<Json> laden(const std::string& kennung) const override { return ablage_.laden(kennung); }
  void speichern(const std::string& kennung, const Json& daten) const override { ablage_.speichern(kennung, daten); }

 private:
  ablage::SitzungsAblage ablage_;
};

trennung::EngineOptionen optionen(const std::string& stimme) {
  trennung::EngineOptionen o;
  o.stimme = stimme;
  return o;
}

class LokalStandard : public Lokal {
 public:
  explicit LokalStandard(std::string stimme) : stimme_(stimme), engine_(optionen(stimme)) {}
  std::string stimme() const override { return stimme_; }
  bool bereit() const override { return engine_.bereit(); }
  trennung::Ergebnis trenne(std::span<const float> audio, const trennung::LaufOptionen& o) override {
    return engine_.trenne(audio, o);
  }
  void schliessen() override { engine_.schliessen(); }

 private:
  std::string stimme_;
  trennung::Sprechertrennung engine_;
};

class CloudUeber : public Cloud {
 public:
  CloudUeber(cloud::Schluessel schluessel, std::shared_ptr<cloud::Zustimmung> zustimmung)
      : zustimmung_(std::move(zustimmung)), cloud_(std::move(schluessel), zustimmung_) {}
  std::pair<bool, std::string> bereit() const override { return cloud_.bereit(); }
  std::pair<trennung::Ergebnis, Json> trenne(std::span<const float> audio,
                                             const cloud::TrennOptionen& o) const override {
    return cloud_.trenne(audio, o);
  }
  cloud::Zustimmung& zustimmung() const override { return *zustimmung_; }

 private:
  std::shared_ptr<cloud::Zustimmung> zustimmung_;
  cloud::CloudSprecher cloud_;
};

}  // namespace

std::shared_ptr<Ablage> ablage_ueber(std::filesystem::path basis) {
  return std::make_shared<AblageUeber>(std::move(basis));
}

std::shared_ptr<Lokal> lokal_standard() { return std::make_shared<LokalStandard>(modelle::app_stimme()); }

std::shared_ptr<Cloud> cloud_ueber(cloud::Schluessel schluessel, std::shared_ptr<cloud::Zustimmung> zustimmung) {
  if (!zustimmung) throw std::invalid_argument("Cloud-Weg ohne Zustimmung");
  return std::make_shared<CloudUeber>(std::move(schluessel), std::move(zustimmung));
}

Modelle modelle_standard() {
  Modelle m;
  m.laden_erlaubt = [] { return modelle::laden_erlaubt(); };
  m.stimmen_status = [](std::string_view stimme) { return modelle::stimmen_status(stimme); };
  m.fehlende = [](std::string_view stimme) { return modelle::fehlende(stimme); };
  m.lieferbar = [](std::string_view k) {
    for (const auto& [id, e] : modelle::MODELLE())
      if (id == k) return modelle::ausgeliefert(k);
    return false;
  };
  m.groesse = [](std::string_view k) { return modelle::eintrag(k).groesse; };
  m.herunterladen = [](std::string_view k, const modelle::Fortschritt& f) { modelle::herunterladen(k, {}, {}, f); };
  m.eigenes = [] { return modelle::eigenes(); };
  m.eigenes_setzen = [](const std::string& p) { return modelle::eigenes_setzen(p); };
  m.eigenes_entfernen = [] { modelle::eigenes_entfernen(); };
  return m;
}

}  // namespace quorvel::sprecher::qt
