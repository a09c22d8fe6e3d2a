#include "sessions/sitzung_kind/fern_stand.h"

#include <algorithm>

namespace quorvel::sitzung_kind {
namespace {

// Python-style: a missing, null, empty or zero value counts as empty.
bool leer(const nlohmann::ordered_json& o, const char* k) {
  const auto it = o.find(k);
  if (it == o.end() || it->is_null()) return true;
  // json::empty() is false for every string, the empty one included
  if (it->is_string()) return it->get_ref<const std::string&>().empty();
  if (it->is_array() || it->is_object()) return it->empty();
  if (it->is_number()) return it->get<double>() == 0.0;
  if (it->is_boolean()) return !it->get<bool>();
  return false;
}

std::string text(const nlohmann::ordered_json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  return v.dump();
}

double zahl(const nlohmann::ordered_json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  if (v.is_string()) return std::stod(v.get<std::string>());
  throw std::invalid_argument("keine Zahl");
}

}  // namespace

FernStand::FernStand(Uhr uhr) : uhr_(std::move(uhr)), dauer_um_(uhr_()) {}

void FernStand::stand_gesperrt(const nlohmann::ordered_json& s) {
  if (!s.is_object() || s.empty()) return;
  if (!leer(s, "zustand")) zustand_ = text(s["zustand"]);
  dauer_ = leer(s, "dauer_s") ? 0.0 : zahl(s["dauer_s"]);
  dauer_um_ = uhr_();
  if (const auto it = s.find("marken"); it != s.end() && it->is_array()) {
    std::vector<double> m;
    for (const auto& x : *it) m.push_back(zahl(x));
    marken_ = std::move(m);
  }
  // an empty error text never clears an earlier one
  if (!leer(s, "fehler")) fehler_ = text(s["fehler"]);
  bild_gesperrt(s);
}

void FernStand::bild_gesperrt(const nlohmann::ordered_json& z) {
  if (z.contains("bild_stoerung")) bild_stoerung_ = leer(z, "bild_stoerung") ? "" : text(z["bild_stoerung"]);
}

void FernStand::nimm_stand(const nlohmann::ordered_json& stand) {
  std::lock_guard lock(mutex_);
  stand_gesperrt(stand);
}

void FernStand::nimm_puls(const nlohmann::ordered_json& p) {
  std::lock_guard lock(mutex_);
  if (!leer(p, "zustand")) zustand_ = text(p["zustand"]);
  dauer_ = leer(p, "dauer_s") ? 0.0 : zahl(p["dauer_s"]);
  dauer_um_ = uhr_();
  if (!leer(p, "pegel") && p["pegel"].is_object())
    for (const auto& [spur, wert] : p["pegel"].items()) {
      auto [it, neu] = pegel_.try_emplace(spur, 0.0);
      it->second = std::max(it->second, zahl(wert));
    }
  bild_gesperrt(p);
}

void FernStand::nimm_ende(const nlohmann::ordered_json& e) {
  std::lock_guard lock(mutex_);
  angaben_ = !leer(e, "angaben") && e["angaben"].is_object() ? e["angaben"] : nlohmann::ordered_json::object();
  zustand_ = leer(angaben_, "zustand") ? "aufgenommen" : text(angaben_["zustand"]);
  ende_da_ = true;
}

std::string FernStand::zustand() const {
  std::lock_guard lock(mutex_);
  return zustand_;
}
std::string FernStand::fehler() const {
  std::lock_guard lock(mutex_);
  return fehler_;
}
std::vector<double> FernStand::marken() const {
  std::lock_guard lock(mutex_);
  return marken_;
}
std::string FernStand::bild_stoerung() const {
  std::lock_guard lock(mutex_);
  return bild_stoerung_;
}
nlohmann::ordered_json FernStand::angaben() const {
  std::lock_guard lock(mutex_);
  return angaben_;
}
bool FernStand::ende_da() const {
  std::lock_guard lock(mutex_);
  return ende_da_;
}
void FernStand::setze_zustand(std::string zustand) {
  std::lock_guard lock(mutex_);
  zustand_ = std::move(zustand);
}

double FernStand::dauer_s(bool verbunden) const {
  const auto jetzt = uhr_();
  std::lock_guard lock(mutex_);
  if (zustand_ != "laeuft" || !verbunden) return dauer_;
  const double seit = std::chrono::duration<double>(jetzt - dauer_um_).count();
  return dauer_ + std::clamp(seit, 0.0, 1.0);
}

std::map<std::string, double> FernStand::pegel() {
  std::lock_guard lock(mutex_);
  return std::exchange(pegel_, {});
}

}  // namespace quorvel::sitzung_kind
