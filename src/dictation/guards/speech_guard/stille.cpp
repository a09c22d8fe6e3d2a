#include "dictation/guards/speech_guard/stille.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <typeinfo>
#include <vector>

#include "core/call_stack.h"
#include "core/text/chars.h"
#include "core/text/utf.h"

namespace quorvel::speech_guard {
namespace {

// NaN stands for "none set"; replaced whole, read without a lock.
std::atomic<double> aktive_schwelle{std::numeric_limits<double>::quiet_NaN()};

std::string class_name(const std::type_info& type) { return call_stack::demangle(type.name()); }

float piece_peak(std::span<const float> piece) {
  float peak = 0.0f;
  for (float s : piece) peak = std::max(peak, std::fabs(s));
  return peak;
}

Stimmurteil& alte_regel(Stimmurteil& urteil, bool has_samples, const char* regel) {
  urteil.stimme = has_samples && urteil.spitze >= urteil.schwelle;
  urteil.regel = regel;
  return urteil;
}

void zaehle(Stimmurteil& urteil, std::span<const float> samples, int rate,
            erkenner::Erkenner& erkenner) {
  erkenner.zuruecksetzen();
  const std::size_t n = (samples.size() + STIMME_STUECK - 1) / STIMME_STUECK;
  long hits = 0;
  long quiet_hits = 0;
  std::vector<float> piece(STIMME_STUECK);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t from = i * STIMME_STUECK;
    const std::size_t take = std::min(STIMME_STUECK, samples.size() - from);
    std::fill(std::copy_n(samples.begin() + from, take, piece.begin()), piece.end(), 0.0f);
    const bool voice = erkenner.block(piece, static_cast<double>(from) / rate).second;
    if (const auto fehler = erkenner.ausfall()) std::rethrow_exception(fehler);
    if (!voice) continue;  // the peak counts only for voice
    const double peak = piece_peak(piece);
    if (peak >= urteil.schwelle) ++hits;
    if (peak >= LEISE_BODEN) ++quiet_hits;
  }
  urteil.bloecke = static_cast<long>(n);
  urteil.stimme_s = static_cast<double>(hits * 512) / rate;
  urteil.leise_s = static_cast<double>(quiet_hits * 512) / rate;
  if (erkenner.abgekuerzt()) urteil.abgekuerzt = true;
  if (urteil.stimme_s >= STIMME_MIN_S) {
    urteil.stimme = true;
    urteil.regel = "stimme_ueber_schwelle";
  } else if (urteil.leise_s >= LEISE_STIMME_MIN_S) {
    urteil.stimme = true;
    urteil.regel = "leise_stimme";
  } else {
    urteil.stimme = false;
    urteil.regel = "keine_stimme";
  }
}

}  // namespace

void setze_stille_schwelle(std::optional<double> wert) {
  const bool plausible = wert && *wert > 0.0 && *wert < 1.0;
  aktive_schwelle.store(plausible ? *wert : std::numeric_limits<double>::quiet_NaN());
}

void setze_stille_schwelle(std::string_view wert) {
  std::string t = text::to_utf8(text::strip(text::from_utf8(wert)));
  // A configuration may write the sign out ("+0.02"); from_chars takes only "-".
  if (t.size() > 1 && t[0] == '+' && t[1] != '-') t.erase(0, 1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
  const bool number = error == std::errc() && end == t.data() + t.size() && !t.empty();
  setze_stille_schwelle(number ? std::optional<double>(value) : std::nullopt);
}

double stille_schwelle() {
  const double value = aktive_schwelle.load();
  return std::isnan(value) ? STILLE_SAMPLE_SPITZE : value;
}

bool is_probably_silence(std::optional<double> sample_spitze, std::optional<double> schwelle) {
  if (!sample_spitze) return false;
  return *sample_spitze < schwelle.value_or(stille_schwelle());
}

Stimmurteil stimme_urteil(std::span<const float> samples, int samplerate, double schwelle,
                          erkenner::Erkenner* erkenner) {
  const int rate = samplerate == 0 ? 16000 : samplerate;
  Stimmurteil urteil;
  urteil.spitze = piece_peak(samples);
  urteil.schwelle = schwelle;
  urteil.dauer_s = static_cast<double>(samples.size()) / rate;
  const bool has_samples = !samples.empty();
  if (erkenner == nullptr || !erkenner->verfuegbar()) {
    return alte_regel(urteil, has_samples, "pegel_ohne_erkenner");
  }
  try {
    zaehle(urteil, samples, rate, *erkenner);
    return urteil;
  } catch (const std::exception& error) {
    urteil.fehler = class_name(typeid(error));
  } catch (...) {
    urteil.fehler = "unknown";
  }
  return alte_regel(urteil, has_samples, "pegel_nach_fehler");
}

bool stimme_ueber_schwelle(std::span<const float> samples, int samplerate, double schwelle,
                           erkenner::Erkenner* erkenner) {
  return stimme_urteil(samples, samplerate, schwelle, erkenner).stimme;
}

}  // namespace quorvel::speech_guard
