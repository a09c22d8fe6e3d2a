#include "sessions/screen/bild_aufnahme_daza/schreiber.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "sessions/screen/bild_aufnahme_daza/fehler.h"
#include "sessions/screen/bild_aufnahme_daza/medien.h"

namespace quorvel::bild_aufnahme_daza {

std::int64_t bitrate_fuer(int breite, int hoehe, int bildrate) {
  const double x = static_cast<double>(breite) * hoehe * bildrate * 0.05;
  return static_cast<std::int64_t>(std::clamp(x, 600'000.0, 8'000'000.0));
}

Schreiber::Schreiber(std::shared_ptr<mf::SinkWriter> s, std::uint32_t strom, int breite_, int hoehe_, bool hardware_,
                     bool gpu_, bool fragmentiert_)
    : breite(breite_),
      hoehe(hoehe_),
      hardware(hardware_),
      fragmentiert(fragmentiert_),
      gpu(gpu_),
      schritt(breite_ * 4),
      s_(std::move(s)),
      strom_(strom) {
  kodierer = _kodierer_name();
}

std::string Schreiber::_kodierer_name() {
  try {
    std::shared_ptr<mf::Attributes> a;
    if (!s_ || s_->GetServiceForStream(strom_, &a) < 0 || !a) return "";
    const std::string name = _lies_text(*a, mf::MFT_FRIENDLY_NAME_Attribute);
    hardware = !_lies_text(*a, mf::MFT_ENUM_HARDWARE_URL_Attribute).empty();
    if (!name.empty()) return name;
    return hardware ? "Grafikkarte" : "";
  } catch (...) {
    return "";
  }
}

void Schreiber::schreibe(std::int64_t zeit, std::int64_t dauer, const Maler& fuelle) {
  const auto n = static_cast<std::uint32_t>(schritt) * static_cast<std::uint32_t>(hoehe);
  const auto puffer = _puffer(n);
  std::uint8_t* adresse = nullptr;
  _pruefe("Lock", puffer->Lock(&adresse, nullptr, nullptr));
  try {
    fuelle(adresse, schritt);
  } catch (...) {
    puffer->Unlock();
    throw;
  }
  puffer->Unlock();
  _pruefe("SetCurrentLength", puffer->SetCurrentLength(n));
  const auto probe = _probe_aus(puffer, zeit, dauer);
  _pruefe("WriteSample", s_->WriteSample(strom_, *probe));
}

void Schreiber::schreibe_puffer(std::int64_t zeit, std::int64_t dauer, std::shared_ptr<mf::MediaBuffer> puffer) {
  const auto eigen = std::move(puffer);
  const auto probe = _probe_aus(eigen, zeit, dauer);
  _pruefe("WriteSample", s_->WriteSample(strom_, *probe));
}

void Schreiber::schliesse() { _pruefe("Finalize", s_->Finalize()); }

void Schreiber::frei() {
  auto s = std::move(s_);
  s_.reset();
}

Schreiber _oeffne_schreiber_einmal(const std::filesystem::path& pfad, int breite, int hoehe, int bildrate,
                                   std::int64_t bitrate, bool hardware, int aus_breite, int aus_hoehe,
                                   const std::shared_ptr<void>& verwalter, bool fragmentiert) {
  const auto heraus = _bild_typ(mf::MFVideoFormat_H264, aus_breite, aus_hoehe, bildrate);
  _setze_zahl(*heraus, mf::MF_MT_AVG_BITRATE, bitrate);
  std::uint32_t strom = 0;
  std::shared_ptr<mf::SinkWriter> s;
  if (fragmentiert) {
    s = _neuer_fmp4_schreiber(pfad, hardware, verwalter, *heraus);
  } else {
    s = _neuer_schreiber(pfad, hardware, verwalter);
    _pruefe("AddStream", s->AddStream(*heraus, &strom));
  }
  const auto hinein = _bild_typ(mf::MFVideoFormat_RGB32, breite, hoehe, bildrate);
  _setze_zahl(*hinein, mf::MF_MT_DEFAULT_STRIDE, breite * 4);
  const auto wuensche = _attribute(1);
  _setze_zahl(*wuensche, mf::CODECAPI_AVEncCommonRateControlMode, RATE_NACH_BEDARF);
  // An encoder that refuses the rate-control wish runs with its own.
  if (s->SetInputMediaType(strom, *hinein, wuensche.get()) < 0) {
    _pruefe("SetInputMediaType", s->SetInputMediaType(strom, *hinein, nullptr));
  }
  _pruefe("BeginWriting", s->BeginWriting());
  return Schreiber(std::move(s), strom, breite, hoehe, hardware, verwalter != nullptr, fragmentiert);
}

Schreiber oeffne_schreiber(const std::filesystem::path& pfad, int breite, int hoehe, int bildrate,
                           const SchreiberWahl& wahl) {
  const int aus_breite = wahl.aus_breite ? wahl.aus_breite : breite;
  const int aus_hoehe = wahl.aus_hoehe ? wahl.aus_hoehe : hoehe;
  const int groessen[] = {breite, hoehe, aus_breite, aus_hoehe};
  for (const int g : groessen) {
    if (g < 2 || g % 2 != 0) throw std::invalid_argument("Breite und Hoehe muessen gerade sein");
  }
  const std::int64_t bitrate = wahl.bitrate ? wahl.bitrate : bitrate_fuer(aus_breite, aus_hoehe, bildrate);
  struct Weg {
    bool frag;
    bool karte;
    std::shared_ptr<void> v;
  };
  std::vector<Weg> wege;
  const std::vector<bool> frags = wahl.fragmentiert ? std::vector<bool>{true, false} : std::vector<bool>{false};
  std::vector<std::shared_ptr<void>> verwalter{wahl.verwalter};
  if (wahl.verwalter) verwalter.push_back(nullptr);
  for (const bool frag : frags) {
    for (const auto& v : verwalter) {
      if (wahl.hardware) wege.push_back({frag, true, v});
      wege.push_back({frag, false, v});
    }
  }
  for (std::size_t i = 0;; ++i) {
    const Weg& w = wege[i];
    try {
      return _oeffne_schreiber_einmal(pfad, breite, hoehe, bildrate, bitrate, w.karte, aus_breite, aus_hoehe, w.v,
                                      w.frag);
    } catch (const BildFehler&) {
      if (i + 1 == wege.size()) throw;
    }
  }
}

}  // namespace quorvel::bild_aufnahme_daza
