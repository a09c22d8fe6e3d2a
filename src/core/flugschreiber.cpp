#include "core/flugschreiber.h"

#include "core/diktat_codes.h"

#include <fmt/format.h>

#include <algorithm>

namespace quorvel::diktat_codes {

std::string Feld::kurz(double wert) { return fmt::format("{:.4g}", wert); }

void Feld::setze(std::string_view schluessel, std::string_view wert) {
  text_.reserve(schluessel.size() + 1 + wert.size());
  text_.append(schluessel).append("=").append(wert);
}

Flugschreiber::Flugschreiber(std::string kennung, Uhr uhr)
    : uhr_(std::move(uhr)), t0_(jetzt()), kennung_(kennung.empty() ? neue_kennung() : std::move(kennung)) {}

std::chrono::steady_clock::time_point Flugschreiber::jetzt() const {
  return uhr_ ? uhr_() : std::chrono::steady_clock::now();
}

double Flugschreiber::dauer() const noexcept {
  try {
    return std::max(0.0, std::chrono::duration<double>(jetzt() - t0_).count());
  } catch (...) {
    return 0.0;
  }
}

bool Flugschreiber::beendet() const { return beendet_.load(); }

void Flugschreiber::station(std::string_view name, std::initializer_list<Feld> daten) noexcept {
  try {
    Station s{std::chrono::duration<double>(jetzt() - t0_).count(), std::string(name), {}};
    for (const Feld& f : daten) {
      if (!s.daten.empty()) s.daten += ' ';
      s.daten += f.text();
    }
    std::lock_guard lock(sperre_);
    if (stationen_.size() == GROESSE) stationen_.pop_front();
    stationen_.push_back(std::move(s));
  } catch (...) {
    // A station that cannot be recorded is missing from the report; the
    // dictation goes on.
  }
}

std::vector<Station> Flugschreiber::stationen() const {
  std::lock_guard lock(sperre_);
  return {stationen_.begin(), stationen_.end()};
}

std::string Flugschreiber::bericht() const {
  std::string out;
  for (const Station& s : stationen()) {
    if (!out.empty()) out += " | ";
    out += fmt::format("+{:.3f}s {}", s.zeit, s.name);
    if (!s.daten.empty()) out += " " + s.daten;
  }
  return out;
}

bool Flugschreiber::beende(std::string_view code) {
  std::lock_guard lock(sperre_);
  if (code_) return false;
  code_ = std::string(code);
  ergebnis_ = std::string(diktat_codes::ergebnis(code));
  beendet_.store(true);
  return true;
}

std::optional<std::string> Flugschreiber::code() const {
  std::lock_guard lock(sperre_);
  return code_;
}

std::string Flugschreiber::ergebnis() const {
  std::lock_guard lock(sperre_);
  return ergebnis_;
}

std::string Flugschreiber::kennung() const {
  std::lock_guard lock(sperre_);
  return kennung_;
}

void Flugschreiber::setze_kennung(std::string kennung) {
  std::lock_guard lock(sperre_);
  kennung_ = std::move(kennung);
}

double Flugschreiber::ton_s() const {
  std::lock_guard lock(sperre_);
  return ton_s_;
}

void Flugschreiber::setze_ton_s(double sekunden) {
  std::lock_guard lock(sperre_);
  ton_s_ = sekunden;
}

}  // namespace quorvel::diktat_codes
