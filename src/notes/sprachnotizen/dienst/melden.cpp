#include "notes/sprachnotizen/dienst/dienst.h"
#include "notes/sprachnotizen/hoeren/hoeren.h"
#include "notes/sprachnotizen/protokoll.h"

#include <algorithm>

namespace quorvel::sprachnotizen::dienst {

namespace {

template <class F>
void geschuetzt(const F& f) {
  try {
    f();
  } catch (const std::exception&) {
  }
}

}  // namespace

std::string SprachnotizDienst::zustand_jetzt_locked() const {
  return std::string(zustand_aus(Zustandslage{fehler_, lauf_ != nullptr, phase_, an_, weck_laedt_}));
}

std::string SprachnotizDienst::zustand() const {
  std::lock_guard halten(lock_);
  return zustand_jetzt_locked();
}

void SprachnotizDienst::zustand_melden() {
  if (stumm_) return;
  melder_.melden([this] {
    std::lock_guard halten(lock_);
    return zustand_jetzt_locked();
  });
}

double SprachnotizDienst::laufzeit_s() const {
  std::lock_guard halten(lock_);
  if (!lauf_ || phase_ != hoeren::HOERT_ZU) return 0.0;
  return std::max(0.0, jetzt() - aufnahme_seit_.load());
}

void SprachnotizDienst::melden(const std::string& art, const std::string& text,
                               const std::optional<std::string>& fuer_protokoll) {
  // Confirmations carry note titles, which stay out of the log.
  if (!text.empty() && art != "ok") protokoll_->schreiben(fuer_protokoll.value_or(text));
  if (!stumm_) geschuetzt([&] { bei_meldung_(art, text); });
}

void SprachnotizDienst::geaendert() {
  // Our own change must not come back as one from outside.
  if (wache_) geschuetzt([&] { wache_->bekannt_machen(); });
  if (!stumm_) geschuetzt([&] { bei_aenderung_(); });
}

void SprachnotizDienst::von_aussen_geaendert() {
  if (!stumm_) geschuetzt([&] { bei_aenderung_(); });
}

}  // namespace quorvel::sprachnotizen::dienst
