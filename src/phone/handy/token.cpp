#include "phone/handy/token.h"

#include <chrono>
#include <cmath>

#include "phone/handy/krypto.h"

namespace quorvel::handy::token {

TokenVerwaltung::TokenVerwaltung(int gueltig_sekunden, std::function<double()> uhr)
    : gueltig_(gueltig_sekunden), uhr_(std::move(uhr)) {
  if (!uhr_) {
    uhr_ = [] {
      return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
  }
}

std::pair<std::string, std::int64_t> TokenVerwaltung::neu() {
  std::lock_guard lock(lock_);
  const double jetzt = uhr_();
  aufraeumen(jetzt);
  std::string token = krypto::zufall(16);
  const std::int64_t bis = static_cast<std::int64_t>(std::trunc(jetzt)) + gueltig_;
  offen_[token] = bis;
  return {std::move(token), bis};
}

bool TokenVerwaltung::verbrauche(const std::string& token) {
  std::lock_guard lock(lock_);
  const auto it = offen_.find(token);
  if (it == offen_.end()) return false;
  const std::int64_t bis = it->second;
  // Spent whatever the answer: a token is never tried twice.
  offen_.erase(it);
  return uhr_() < static_cast<double>(bis);
}

void TokenVerwaltung::widerrufe_alle() {
  std::lock_guard lock(lock_);
  offen_.clear();
}

std::size_t TokenVerwaltung::anzahl_offen() {
  std::lock_guard lock(lock_);
  aufraeumen(uhr_());
  return offen_.size();
}

void TokenVerwaltung::aufraeumen(double jetzt) {
  std::erase_if(offen_, [&](const auto& eintrag) { return static_cast<double>(eintrag.second) <= jetzt; });
}

}  // namespace quorvel::handy::token
