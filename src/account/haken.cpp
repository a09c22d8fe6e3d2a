#include "account/haken.h"

#include <mutex>

namespace quorvel::account::haken {
namespace {

struct Register {
  std::mutex sperre;
  ConsentGate gate;
  TempoBericht tempo;
  AbsturzBericht absturz;
  I18n i18n;
};

Register& reg() {
  static Register r;
  return r;
}

}  // namespace

void setze_diagnostic_consent(ConsentGate gate) {
  std::lock_guard lock(reg().sperre);
  reg().gate = std::move(gate);
}

bool diagnostic_consent_allowed(const AccountState* st) noexcept {
  try {
    ConsentGate gate;
    {
      std::lock_guard lock(reg().sperre);
      gate = reg().gate;
    }
    return gate && gate(st);
  } catch (...) {
    return false;
  }
}

void setze_tempo_bericht(TempoBericht bericht) {
  std::lock_guard lock(reg().sperre);
  reg().tempo = std::move(bericht);
}

void setze_absturz_bericht(AbsturzBericht bericht) {
  std::lock_guard lock(reg().sperre);
  reg().absturz = std::move(bericht);
}

TempoBericht tempo_bericht() {
  TempoBericht b;
  {
    std::lock_guard lock(reg().sperre);
    b = reg().tempo;
  }
  if (!b.faellig) b.faellig = [](config::Config&, double) { return false; };
  if (!b.sammle) b.sammle = [](config::Config&) { return Json(); };
  if (!b.begrenze) b.begrenze = [](const Json& d) { return d; };
  if (!b.signatur) b.signatur = [](const Json&) { return std::string(); };
  return b;
}

AbsturzBericht absturz_bericht() {
  AbsturzBericht b;
  {
    std::lock_guard lock(reg().sperre);
    b = reg().absturz;
  }
  if (!b.faellig) b.faellig = [](config::Config&, const std::filesystem::path&) { return false; };
  if (!b.ausstehend) b.ausstehend = [](const std::filesystem::path&) { return Json(); };
  if (!b.sammle) b.sammle = [](const Json&, config::Config&, const std::filesystem::path&) { return Json(); };
  if (!b.begrenze) b.begrenze = [](const Json& d) { return d; };
  if (!b.erledigt) b.erledigt = [](const std::filesystem::path&) {};
  if (!b.vermerke_gesendet) b.vermerke_gesendet = [](config::Config&) {};
  return b;
}

void setze_i18n(I18n i18n) {
  std::lock_guard lock(reg().sperre);
  reg().i18n = std::move(i18n);
}

I18n i18n() {
  std::lock_guard lock(reg().sperre);
  return reg().i18n;
}

}  // namespace quorvel::account::haken
