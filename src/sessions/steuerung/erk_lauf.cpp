#include "sessions/steuerung/erk_lauf.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>

#include "core/ausnahme_text.h"
#include "core/logging.h"
#include "sessions/sitzung/ordner.h"
#include "sessions/sitzung_erkennung/diktatweg.h"
#include "sessions/sitzung_erkennung/erkennung.h"
#include "sessions/sitzung_erkennung/tempo.h"
#include "sessions/steuerung/regeln.h"

namespace quorvel::ui_qml::sitzung_steuerung {

namespace {

class EchteErkennung final : public ErkKern {
 public:
  EchteErkennung(const std::filesystem::path& datei, const std::filesystem::path& ordner, AufStand auf_stand,
                 Erkennung erkenne, Nebentuer tuer, Diktatlage lage) {
    sitzung_erkennung::ErkennungOptionen o;
    o.auf_stand = std::move(auf_stand);
    try {
      const auto kopf = sitzung::lies_angaben(ordner);
      if (const auto it = kopf.find("spuren"); it != kopf.end() && it->is_array() && !it->empty())
        o.spuren = it->get<std::vector<std::string>>();
    } catch (...) {
    }
    o.grafikkarte = hat_gpu(lage);
    // One way to the engine per run: its stop test is this run's.
    sitzung_erkennung::binde(o, sitzung_erkennung::weg_fuer_steuerung(std::move(erkenne), std::move(tuer), std::move(lage)));
    kern_ = std::make_unique<sitzung_erkennung::Erkennung>(datei, ordner, std::move(o));
  }
  void vorbereiten(std::function<bool()> abbruch) override { kern_->vorbereiten({}, std::move(abbruch)); }
  void start() override { kern_->start(); }
  void pause() override { kern_->pause(); }
  void weiter() override { kern_->weiter(); }
  void abbrechen() override { kern_->abbrechen(); }
  int noch_einmal() override { return kern_->noch_einmal(); }
  nlohmann::ordered_json stand() const override { return kern_->stand(); }
  bool warte(double frist_s) override { return kern_->warte(frist_s); }
  nlohmann::ordered_json ergebnis() const override { return kern_->ergebnis(); }

 private:
  std::unique_ptr<sitzung_erkennung::Erkennung> kern_;
};

std::optional<double> zahl(const nlohmann::ordered_json& w) {
  if (w.is_number()) return w.get<double>();
  if (w.is_string()) {
    std::istringstream ein(w.get<std::string>());
    ein.imbue(std::locale::classic());
    double d = 0.0;
    if (ein >> d && (ein >> std::ws).eof()) return d;
  }
  return std::nullopt;
}

const nlohmann::ordered_json& feld(const nlohmann::ordered_json& j, const char* name) {
  static const nlohmann::ordered_json LEER;
  if (!j.is_object()) return LEER;
  const auto it = j.find(name);
  return it == j.end() ? LEER : *it;
}

}  // namespace

std::shared_ptr<ErkKern> echte_erkennung(const std::filesystem::path& datei, const std::filesystem::path& ordner,
                                         AufStand auf_stand, Erkennung erkenne, Nebentuer tuer, Diktatlage lage) {
  return std::make_shared<EchteErkennung>(datei, ordner, std::move(auf_stand), std::move(erkenne), std::move(tuer),
                                          std::move(lage));
}

bool hat_gpu(const Diktatlage& lage) noexcept {
  try {
    return lage.grafikkarte && lage.grafikkarte();
  } catch (...) {
    return false;
  }
}

double erk_faktor(const std::filesystem::path& basis, bool grafikkarte) noexcept {
  try {
    return sitzung_erkennung::Tempo(basis / sitzung_erkennung::TEMPO_DATEI, grafikkarte).faktor();
  } catch (...) {
    logging::get("ui_qml.sitzung_steuerung").error("Tempo nicht lesbar: {}",
                                                    core::ausnahme_text(std::current_exception()));
    return sitzung_erkennung::startfaktor(grafikkarte);
  }
}

std::string erk_zustand_aus(const nlohmann::ordered_json& stand) {
  const auto& z = feld(stand, "zustand");
  const std::string t = z.is_string() ? z.get<std::string>() : std::string();
  if (t == "laeuft") return feld(stand, "abschnitte").is_null() ? "bereitet" : "laeuft";
  if (t == "bereit") return "bereitet";
  if (t == "pause" || t == "fertig" || t == "fehler") return t;
  return {};
}

ErkAnzeige erk_anzeige(const nlohmann::ordered_json& stand) {
  ErkAnzeige a;
  if (const auto v = zahl(feld(stand, "anteil")); v && std::isfinite(*v)) a.anteil = std::clamp(*v, 0.0, 1.0);
  if (const auto v = zahl(feld(stand, "rest_s")); v && std::isfinite(*v)) a.rest_s = std::max(0.0, *v);
  const auto& t = feld(feld(stand, "letzter_satz"), "text");
  if (t.is_string()) {
    std::istringstream woerter(t.get<std::string>());
    std::string w;
    while (woerter >> w) a.satz += (a.satz.empty() ? "" : " ") + w;
  }
  a.wartet = wahr(feld(stand, "wartet_auf_diktat"));
  if (const auto v = zahl(feld(stand, "fehler_stellen")); v && std::isfinite(*v) && std::fabs(*v) < 1e9)
    a.fehler_stellen = static_cast<int>(*v);
  return a;
}

}  // namespace quorvel::ui_qml::sitzung_steuerung
