#include "files/sprecher/ton.h"

#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

#include "core/cancel_event.h"
#include "core/tonlesen/tonlesen.h"
#include "files/sprecher/fehler.h"

namespace quorvel::sprecher::ton {

using fehler::SprecherFehler;
static_assert(tonlesen::RATE == RATE);

namespace {

// The samples as they are decoded: in place in the block while they fit,
// else in pieces joined once at the end.
class Puffer {
 public:
  explicit Puffer(std::size_t erwartet) {
    if (erwartet > 0) {
      block_ = std::make_unique_for_overwrite<float[]>(erwartet);
      block_groesse_ = erwartet;
    }
  }

  void dazu(const float* werte, std::size_t n) {
    if (block_ && laenge + n <= block_groesse_) {
      std::memcpy(block_.get() + laenge, werte, n * sizeof(float));
      laenge += n;
      return;
    }
    if (block_) {
      // The filled part becomes the first piece as it is, without a copy.
      teile_.push_back({std::move(block_), laenge});
      block_groesse_ = 0;
    }
    auto teil = std::make_unique_for_overwrite<float[]>(n);
    std::memcpy(teil.get(), werte, n * sizeof(float));
    teile_.push_back({std::move(teil), n});
    laenge += n;
  }

  Ton ergebnis() {
    if (block_) return Ton(std::move(block_), laenge, block_groesse_);
    if (teile_.size() == 1) return Ton(std::move(teile_[0].daten), laenge, laenge);
    auto alles = std::make_unique_for_overwrite<float[]>(laenge);
    std::size_t pos = 0;
    for (auto& t : teile_) {
      std::memcpy(alles.get() + pos, t.daten.get(), t.n * sizeof(float));
      pos += t.n;
      t.daten.reset();
    }
    teile_.clear();
    return Ton(std::move(alles), laenge, laenge);
  }

  std::size_t laenge = 0;

 private:
  struct Teil {
    std::unique_ptr<float[]> daten;
    std::size_t n;
  };
  std::unique_ptr<float[]> block_;
  std::size_t block_groesse_ = 0;
  std::vector<Teil> teile_;
};

// The read loop's samples into the buffer: cancel before each frame, the
// length limit after it; the resampler's tail at the end asks neither.
class Lader final : public tonlesen::Senke {
 public:
  Lader(const core::CancelEvent* abbrechen, std::size_t max) : abbrechen_(abbrechen), max_(max) {}

  void kopf(const tonlesen::Kopf& k) override { puffer_.emplace(_erwartete_werte(k.dauer_us.value_or(0))); }
  void vor_rahmen() override {
    if (abbrechen_ && abbrechen_->is_set()) throw SprecherFehler("abgebrochen");
  }
  void* platz(std::size_t n) override {
    if (zwischen_.size() < n) zwischen_.resize(n);
    return zwischen_.data();
  }
  void dazu(std::size_t m) override {
    if (m > 0) puffer_->dazu(zwischen_.data(), m);
  }
  void nach_rahmen(double) override {
    if (puffer_->laenge > max_) throw SprecherFehler("zu_gross");
  }

  Ton ergebnis() {
    if (!puffer_ || puffer_->laenge == 0) throw SprecherFehler("zu_kurz");
    return puffer_->ergebnis();
  }

 private:
  const core::CancelEvent* abbrechen_;
  std::size_t max_;
  std::optional<Puffer> puffer_;
  std::vector<float> zwischen_;
};

// The read loop's failures as this reader always described them; memory
// lack as std::bad_alloc.
[[noreturn]] void weiter(const tonlesen::Fehler& f) {
  using tonlesen::Schritt;
  if (f.schritt == Schritt::kein_ton) throw SprecherFehler("datei", "keine_tonspur");
  if (f.schritt == Schritt::kein_decoder) throw std::runtime_error("decoder: none for this format");
  if (f.averror == AVERROR(ENOMEM)) throw std::bad_alloc();
  const char* schritt = "resample";
  switch (f.schritt) {
    case Schritt::oeffnen:
      schritt = "open";
      break;
    case Schritt::streams:
      schritt = "streams";
      break;
    case Schritt::parameter:
    case Schritt::decoder_oeffnen:
      schritt = "decoder";
      break;
    case Schritt::lesen:
      schritt = "read";
      break;
    case Schritt::senden:
    case Schritt::empfangen:
      schritt = "decode";
      break;
    default:
      break;
  }
  throw std::runtime_error(std::string(schritt) + ": " + f.ursache);
}

Ton laden(const std::filesystem::path& pfad, const core::CancelEvent* abbrechen, const LadeOptionen& o) {
  Lader lader(abbrechen, o.max_samples);
  try {
    tonlesen::lies(pfad, tonlesen::Form::flt, lader);
  } catch (const tonlesen::Fehler& f) {
    weiter(f);
  }
  return lader.ergebnis();
}

}  // namespace

std::size_t _erwartete_werte(long long dauer_us) noexcept {
  if (dauer_us <= 0) return 0;
  const double sek = static_cast<double>(dauer_us) / 1000000.0;
  if (sek > static_cast<double>(MAX_SEKUNDEN)) return 0;
  return static_cast<std::size_t>(std::floor(sek * RATE * 1.01)) + RATE;
}

Ton lade_16k(const std::filesystem::path& pfad, const core::CancelEvent* abbrechen, const LadeOptionen& o) {
  try {
    return laden(pfad, abbrechen, o);
  } catch (...) {
    throw fehler::aus_ausnahme(std::current_exception(), "datei");
  }
}

}  // namespace quorvel::sprecher::ton
