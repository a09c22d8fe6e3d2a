#include "sessions/sitzung/mehrspur_wav.h"

#include <algorithm>
#include <stdexcept>

#include "sessions/audio/sitzung_ton/pegel.h"

namespace quorvel::sitzung {
namespace {

void lege_ein(std::vector<float>& block, int kanaele, int k, const std::vector<float>& werte) {
  for (std::size_t r = 0; r < werte.size(); ++r) block[r * static_cast<std::size_t>(kanaele) + static_cast<std::size_t>(k)] = werte[r];
}

}  // namespace

std::int64_t schreibe_wav(const std::filesystem::path& pfad, const std::vector<sitzung_ton::TonLager*>& spuren,
                          int rate, const MehrspurOptionen& optionen) {
  if (rate <= 0) throw std::invalid_argument("ungültige Abtastrate");
  std::vector<std::int64_t> laengen;
  laengen.reserve(spuren.size());
  std::int64_t rahmen = 0;
  for (auto* spur : spuren) {
    laengen.push_back(spur->len());
    rahmen = std::max(rahmen, laengen.back());
  }
  const int kanaele = std::max<int>(1, static_cast<int>(spuren.size()));
  const std::int64_t stueck = static_cast<std::int64_t>(rate) * 30;

  sitzung_ton::WavOptionen art;
  art.bits = 16;
  art.rf64_ab = optionen.rf64_ab;
  sitzung_ton::WavSchreiber schreiber(pfad, kanaele, rate, static_cast<std::uint64_t>(rahmen), art);
  try {
    for (std::int64_t a = 0; a < rahmen; a += stueck) {
      if (optionen.abbruch && optionen.abbruch()) throw sitzung_ton::SpeichernAbgebrochen();
      const std::int64_t b = std::min(rahmen, a + stueck);
      std::vector<float> block(static_cast<std::size_t>((b - a) * kanaele), 0.0f);
      for (std::size_t k = 0; k < spuren.size(); ++k) {
        const std::int64_t ende = std::min(b, laengen[k]);
        if (ende <= a) continue;
        const std::vector<float> werte = spuren[k]->read(a, ende);
        // Another count than asked would shift every later frame of this
        // channel; no file is better than a skewed one.
        if (static_cast<std::int64_t>(werte.size()) != ende - a)
          throw std::runtime_error("Spur lieferte " + std::to_string(werte.size()) + " statt " +
                                   std::to_string(ende - a) + " Rahmen");
        lege_ein(block, kanaele, static_cast<int>(k), werte);
      }
      schreiber.schreibe(block);
      if (optionen.fortschritt) optionen.fortschritt(static_cast<double>(b) / static_cast<double>(rahmen));
    }
    schreiber.fertig();
  } catch (...) {
    try {
      schreiber.verwirf();
    } catch (...) {
      // the temporary file's fate never hides the first error
    }
    throw;
  }
  return rahmen;
}

}  // namespace quorvel::sitzung
