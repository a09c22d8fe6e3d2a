#include "notes/verbrauch/titel_stand.h"

#include <chrono>

#include "core/text/utf8_text.h"

namespace quorvel::sprachnotizen::verbrauch {
namespace {

std::string normal(const std::string& name) {
  std::string n = text::lower_utf8(text::strip_utf8(name));
  if (n.find(':') == std::string::npos) n += ":latest";
  return n;
}

}  // namespace

double monotone_sekunden() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

TitelKiStand::TitelKiStand(std::function<double()> uhr) : uhr_(uhr ? std::move(uhr) : monotone_sekunden) {}

void TitelKiStand::einstellen(std::optional<TitelModell> lokal) {
  const std::lock_guard lock(lock_);
  lokal_ = std::move(lokal);
}

void TitelKiStand::genutzt() {
  const std::lock_guard lock(lock_);
  genutzt_ = uhr_();
}

std::optional<TitelModell> TitelKiStand::jetzt_zaehlen() const {
  const std::lock_guard lock(lock_);
  if (!lokal_ || !genutzt_) return std::nullopt;
  if (uhr_() - *genutzt_ > TITEL_FENSTER_S) return std::nullopt;
  return lokal_;
}

bool gleiches_modell(const std::string& a, const std::string& b) { return normal(a) == normal(b); }

}  // namespace quorvel::sprachnotizen::verbrauch
