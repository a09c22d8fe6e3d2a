#include "sessions/screen/bild_aufnahme_daza/vereine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "sessions/screen/bild_aufnahme_daza/fehler.h"
#include "sessions/screen/bild_aufnahme_daza/leser.h"
#include "sessions/screen/bild_aufnahme_daza/medien.h"
#include "sessions/screen/bild_aufnahme_daza/wav.h"

namespace quorvel::bild_aufnahme_daza {

bool _rate_passt(int rate) {
  return rate == 8000 || rate == 12000 || rate == 16000 || rate == 24000 || rate == 48000;
}

std::pair<std::vector<std::uint8_t>, std::vector<float>> _hoch_auf_48k(std::span<const std::uint8_t> roh,
                                                                         int kanaele, int faktor,
                                                                         const std::optional<std::vector<float>>& rest) {
  const std::size_t k = static_cast<std::size_t>(kanaele);
  const std::size_t n = roh.size() / (k * 2);
  auto probe = [&](std::size_t i, std::size_t c) {
    const std::uint8_t* p = roh.data() + (i * k + c) * 2;
    return static_cast<float>(static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8))));
  };
  std::vector<float> vorher(k);
  for (std::size_t c = 0; c < k; ++c) vorher[c] = rest ? (*rest)[c] : (n ? probe(0, c) : 0.0f);
  std::vector<std::uint8_t> aus(n * static_cast<std::size_t>(faktor) * k * 2);
  std::size_t o = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (int j = 1; j <= faktor; ++j) {
      const float anteil = static_cast<float>(j) / static_cast<float>(faktor);
      for (std::size_t c = 0; c < k; ++c) {
        const float a = vorher[c];
        const float b = probe(i, c);
        const float wert = std::clamp(std::nearbyint(a + (b - a) * anteil), -32768.0f, 32767.0f);
        const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(wert));
        aus[o++] = static_cast<std::uint8_t>(s & 0xFF);
        aus[o++] = static_cast<std::uint8_t>(s >> 8);
      }
    }
    for (std::size_t c = 0; c < k; ++c) vorher[c] = probe(i, c);
  }
  return {std::move(aus), std::move(vorher)};
}

namespace {

struct Erster {
  std::shared_ptr<mf::SourceReader> leser;
  std::filesystem::path pfad;
};

class Verein {
 public:
  Verein(const std::vector<Stueck>& stuecke, _GrosseWav& wav, int bytes_je_s, const std::filesystem::path& ziel,
         std::shared_ptr<mf::MediaType> bild_typ)
      : stuecke_(stuecke), wav_(wav), bild_typ_(std::move(bild_typ)) {
    masse_ = _lies_paar(*bild_typ_, mf::MF_MT_FRAME_SIZE);
    kanaele_ = wav.getnchannels();
    const int rate = wav.getframerate();
    faktor_ = TON_RATE_ZIEL / rate;
    block_ = static_cast<std::size_t>(rate / 2);
    s_ = _neuer_schreiber(ziel, false);
    _pruefe("AddStream Bild", s_->AddStream(*bild_typ_, &bild_strom_));
    _pruefe("Eingang Bild", s_->SetInputMediaType(bild_strom_, *bild_typ_, nullptr));
    const auto aac = _ton_typ(mf::MFAudioFormat_AAC, TON_RATE_ZIEL, kanaele_, bytes_je_s);
    _pruefe("AddStream Ton", s_->AddStream(*aac, &ton_strom_));
    const auto pcm = _ton_typ(mf::MFAudioFormat_PCM, TON_RATE_ZIEL, kanaele_, TON_RATE_ZIEL * kanaele_ * 2);
    _pruefe("Eingang Ton", s_->SetInputMediaType(ton_strom_, *pcm, nullptr));
    _pruefe("BeginWriting", s_->BeginWriting());
  }

  void kopiere(const Stueck& stueck, std::shared_ptr<mf::SourceReader> leser) {
    const bool mehrere = stuecke_.size() > 1;
    for (;;) {
      Gelesen g;
      try {
        g = _lies_probe(*leser, LESER_VIDEO);
      } catch (const BildFehler&) {
        return;  // a torn piece: what came of it stays
      }
      if (g.probe) {
        std::int64_t zeit = g.zeit + stueck.start;
        if (mehrere && zeit <= letzte_) zeit = letzte_ + 1;
        letzte_ = zeit;
        ton_bis(zeit);
        bild_bis_ = zeit;
        if (zeit != g.zeit) _pruefe("SetSampleTime", g.probe->SetSampleTime(zeit));
        _pruefe("WriteSample Bild", s_->WriteSample(bild_strom_, *g.probe));
        ++bilder_;
      }
      if (g.ende) return;
    }
  }

  void ton_bis(std::optional<std::int64_t> grenze) {
    while (!wav_leer_ && (!grenze || ton_rahmen_ * 10'000'000 / TON_RATE_ZIEL < *grenze)) {
      auto roh = wav_.readframes(block_);
      if (roh.empty()) {
        wav_leer_ = true;
        return;
      }
      const std::int64_t jetzt = ton_rahmen_ * 10'000'000 / TON_RATE_ZIEL;
      if (jetzt > bild_bis_ + _LUECKE_100NS) {
        s_->SendStreamTick(bild_strom_, jetzt);
      }
      if (faktor_ > 1) {
        auto [hoch, neu] = _hoch_auf_48k(roh, kanaele_, faktor_, rest_);
        roh = std::move(hoch);
        rest_ = std::move(neu);
      }
      const auto n = static_cast<std::int64_t>(roh.size() / (static_cast<std::size_t>(kanaele_) * 2));
      const auto puffer = _puffer(static_cast<std::uint32_t>(roh.size()));
      std::uint8_t* ziel = nullptr;
      _pruefe("Lock", puffer->Lock(&ziel, nullptr, nullptr));
      std::memcpy(ziel, roh.data(), roh.size());
      puffer->Unlock();
      _pruefe("SetCurrentLength", puffer->SetCurrentLength(static_cast<std::uint32_t>(roh.size())));
      const auto probe = _probe_aus(puffer, jetzt, n * 10'000'000 / TON_RATE_ZIEL);
      _pruefe("WriteSample Ton", s_->WriteSample(ton_strom_, *probe));
      ton_rahmen_ += n;
    }
  }

  Vereint ende() {
    if (bilder_ == 0) throw BildFehler("kein Bild in der Datei", MF_E_INVALIDSTREAMNUMBER);
    _pruefe("Finalize", s_->Finalize());
    return {bilder_, static_cast<double>(ton_rahmen_) / TON_RATE_ZIEL, kanaele_, static_cast<int>(stuecke_.size())};
  }

  std::pair<std::uint32_t, std::uint32_t> masse() const { return masse_; }

 private:
  const std::vector<Stueck>& stuecke_;
  _GrosseWav& wav_;
  std::shared_ptr<mf::MediaType> bild_typ_;
  std::pair<std::uint32_t, std::uint32_t> masse_;
  std::shared_ptr<mf::SinkWriter> s_;
  std::uint32_t bild_strom_ = 0, ton_strom_ = 0;
  int kanaele_ = 0;
  int faktor_ = 1;
  std::size_t block_ = 0;
  std::int64_t bilder_ = 0;
  std::int64_t letzte_ = -1;
  std::int64_t bild_bis_ = -1;
  std::int64_t ton_rahmen_ = 0;
  bool wav_leer_ = false;
  std::optional<std::vector<float>> rest_;
};

}  // namespace

Vereint vereine(const std::vector<Stueck>& stuecke, const std::filesystem::path& ton_pfad,
                const std::filesystem::path& ziel_pfad, int bytes_je_s) {
  std::optional<Erster> ersten;
  std::shared_ptr<mf::MediaType> bild_typ;
  for (const auto& stueck : stuecke) {
    std::shared_ptr<mf::SourceReader> leser;
    try {
      leser = _oeffne_leser(stueck.pfad);
    } catch (const BildFehler&) {
      continue;
    }
    if (auto typ = _eigener_typ(*leser, LESER_VIDEO)) {
      bild_typ = std::move(typ);
      ersten = Erster{std::move(leser), stueck.pfad};
      break;
    }
  }
  if (!ersten) throw BildFehler("keine Bildspur", MF_E_INVALIDSTREAMNUMBER);
  const auto wav = _oeffne_wav(ton_pfad);
  if (wav->getsampwidth() != 2 || (wav->getnchannels() != 1 && wav->getnchannels() != 2) ||
      !_rate_passt(wav->getframerate())) {
    throw FormatFehler("Ton muss 16 Bit, 1 oder 2 Kanaele, 16 oder 48 kHz sein");
  }
  Verein v(stuecke, *wav, bytes_je_s, ziel_pfad, bild_typ);
  for (const auto& stueck : stuecke) {
    std::shared_ptr<mf::SourceReader> leser;
    if (ersten && stueck.pfad == ersten->pfad) {
      leser = std::move(ersten->leser);
      ersten.reset();
    } else {
      try {
        leser = _oeffne_leser(stueck.pfad);
      } catch (const BildFehler&) {
        continue;
      }
      const auto typ = _eigener_typ(*leser, LESER_VIDEO);
      if (!typ || _lies_paar(*typ, mf::MF_MT_FRAME_SIZE) != v.masse()) continue;
    }
    v.kopiere(stueck, std::move(leser));
  }
  v.ton_bis(std::nullopt);
  return v.ende();
}

Vereint vereine(const std::filesystem::path& bild_pfad, const std::filesystem::path& ton_pfad,
                const std::filesystem::path& ziel_pfad, int bytes_je_s) {
  return vereine(std::vector<Stueck>{{bild_pfad, 0}}, ton_pfad, ziel_pfad, bytes_je_s);
}

}  // namespace quorvel::bild_aufnahme_daza
