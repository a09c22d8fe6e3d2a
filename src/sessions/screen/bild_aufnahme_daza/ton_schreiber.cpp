#include "sessions/screen/bild_aufnahme_daza/ton_schreiber.h"

#include <cstring>
#include <exception>
#include <optional>
#include <vector>

#include "sessions/screen/bild_aufnahme_daza/fehler.h"
#include "sessions/screen/bild_aufnahme_daza/medien.h"

namespace quorvel::bild_aufnahme_daza {

TonSchreiber::TonSchreiber(const std::filesystem::path& pfad, int rate_, int kanaele_, int bytes_je_s_)
    : rate(rate_), kanaele(kanaele_) {
  const std::vector<int> stufen =
      bytes_je_s_ ? std::vector<int>{bytes_je_s_} : std::vector<int>(AAC_STUFEN.begin(), AAC_STUFEN.end());
  std::exception_ptr letzter;
  for (const int stufe : stufen) {
    try {
      std::tie(s_, strom_) = _oeffne(pfad, stufe);
      bytes_je_s = stufe;
      return;
    } catch (const BildFehler&) {
      letzter = std::current_exception();
    }
  }
  std::rethrow_exception(letzter);
}

std::pair<std::shared_ptr<mf::SinkWriter>, std::uint32_t> TonSchreiber::_oeffne(const std::filesystem::path& pfad,
                                                                                int stufe) {
  auto s = _neuer_schreiber(pfad, false);
  std::uint32_t strom = 0;
  const auto aac = _ton_typ(mf::MFAudioFormat_AAC, rate, kanaele, stufe);
  _pruefe("AddStream Ton", s->AddStream(*aac, &strom));
  const auto pcm = _ton_typ(mf::MFAudioFormat_PCM, rate, kanaele, rate * kanaele * 2);
  _pruefe("Eingang Ton", s->SetInputMediaType(strom, *pcm, nullptr));
  _pruefe("BeginWriting", s->BeginWriting());
  return {std::move(s), strom};
}

void TonSchreiber::schreibe(std::span<const std::uint8_t> roh) {
  const std::size_t rahmen_bytes = static_cast<std::size_t>(kanaele) * 2;
  const std::int64_t n = static_cast<std::int64_t>(roh.size() / rahmen_bytes);
  if (n == 0) return;
  const auto laenge = static_cast<std::uint32_t>(n * static_cast<std::int64_t>(rahmen_bytes));
  const auto puffer = _puffer(laenge);
  std::uint8_t* ziel = nullptr;
  _pruefe("Lock", puffer->Lock(&ziel, nullptr, nullptr));
  std::memcpy(ziel, roh.data(), laenge);
  puffer->Unlock();
  _pruefe("SetCurrentLength", puffer->SetCurrentLength(laenge));
  const auto probe = _probe_aus(puffer, rahmen * 10'000'000 / rate, n * 10'000'000 / rate);
  _pruefe("WriteSample Ton", s_->WriteSample(strom_, *probe));
  rahmen += n;
}

void TonSchreiber::schliesse() { _pruefe("Finalize", s_->Finalize()); }

void TonSchreiber::frei() { s_.reset(); }

}  // namespace quorvel::bild_aufnahme_daza
