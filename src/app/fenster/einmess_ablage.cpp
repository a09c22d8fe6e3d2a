#include "app/fenster/einmess_ablage.h"

#include <cmath>
#include <stdexcept>

namespace quorvel::fenster {

EinmessStrom::EinmessStrom(std::unique_ptr<einmessung::LeseStrom> strom, std::function<bool()> abbruch)
    : strom_(std::move(strom)), abbruch_(std::move(abbruch)) {
  if (!strom_) throw std::invalid_argument("kein Strom");
}

void EinmessStrom::start() { strom_->start(); }
void EinmessStrom::stop() { strom_->stop(); }
void EinmessStrom::close() { strom_->close(); }

std::vector<float> EinmessStrom::read(int frames) {
  // Checked once per block: a given-up run ends within one block, inside the
  // core's use of the stream, which then closes the microphone.
  if (abbruch_ && abbruch_()) throw std::runtime_error("Einmessung abgebrochen");
  std::vector<float> daten = strom_->read(frames);
  double spitze = 0.0;
  for (float v : daten) {
    const double a = std::fabs(static_cast<double>(v));
    if (std::isfinite(a) && a > spitze) spitze = a;
  }
  spitze_.store(spitze);
  return daten;
}

EinmessAblage::EinmessAblage(std::string schluessel, const nlohmann::ordered_json& bestand)
    : schluessel_(std::move(schluessel)),
      wert_(bestand.is_object() && !bestand.empty() ? bestand : nlohmann::ordered_json::object()) {}

nlohmann::ordered_json EinmessAblage::get(const std::string& key, const nlohmann::ordered_json& vorgabe) const {
  return key == schluessel_ ? wert_ : vorgabe;
}

void EinmessAblage::set(const std::string& key, const nlohmann::ordered_json& value) {
  if (key == schluessel_) wert_ = value;
}

}  // namespace quorvel::fenster
