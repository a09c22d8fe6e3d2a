#include "sessions/screen/bild_aufnahme_daza/leser.h"

#include <algorithm>
#include <cstring>

#include "sessions/screen/bild_aufnahme_daza/faden.h"
#include "sessions/screen/bild_aufnahme_daza/fehler.h"
#include "sessions/screen/bild_aufnahme_daza/medien.h"

namespace quorvel::bild_aufnahme_daza {

std::shared_ptr<mf::SourceReader> _oeffne_leser(const std::filesystem::path& pfad) {
  const auto oeffne = _mfrw<decltype(mf::MFCreateSourceReaderFromURL)>("MFCreateSourceReaderFromURL");
  std::shared_ptr<mf::SourceReader> leser;
  _pruefe("MFCreateSourceReaderFromURL", oeffne(pfad.string(), nullptr, &leser));
  return leser;
}

Gelesen _lies_probe(mf::SourceReader& leser, std::uint32_t strom) {
  std::uint32_t tatsaechlich = 0, flags = 0;
  std::int64_t zeit = 0;
  std::shared_ptr<mf::Sample> probe;
  _pruefe("ReadSample", leser.ReadSample(strom, 0, &tatsaechlich, &flags, &zeit, &probe));
  return {std::move(probe), zeit, (flags & LESER_ENDE) != 0};
}

std::shared_ptr<mf::MediaType> _eigener_typ(mf::SourceReader& leser, std::uint32_t strom) {
  std::shared_ptr<mf::MediaType> typ;
  if (leser.GetNativeMediaType(strom, 0, &typ) < 0) return nullptr;
  return typ;
}

std::vector<std::uint8_t> _probe_bytes(const mf::Sample& probe, std::size_t hoechstens) {
  std::shared_ptr<mf::MediaBuffer> puffer;
  _pruefe("ConvertToContiguousBuffer", probe.ConvertToContiguousBuffer(&puffer));
  std::uint8_t* daten = nullptr;
  std::uint32_t laenge = 0;
  _pruefe("Lock", puffer->Lock(&daten, nullptr, &laenge));
  std::vector<std::uint8_t> aus(daten, daten + std::min<std::size_t>(laenge, hoechstens));
  puffer->Unlock();
  return aus;
}

DateiPruefung pruefe_datei(const std::filesystem::path& pfad) {
  const auto leser = _oeffne_leser(pfad);
  DateiPruefung d;
  _pruefe("Dauer", leser->GetPresentationAttribute(LESER_QUELLE, mf::MF_PD_DURATION, &d.dauer_100ns));
  const auto bild = _eigener_typ(*leser, LESER_VIDEO);
  if (!bild) throw BildFehler("keine Bildspur", MF_E_INVALIDSTREAMNUMBER);
  const auto [b, h] = _lies_paar(*bild, mf::MF_MT_FRAME_SIZE);
  d.breite = static_cast<int>(b);
  d.hoehe = static_cast<int>(h);
  mf::GUID unter;
  bild->GetGUID(mf::MF_MT_SUBTYPE, &unter);
  d.h264 = unter.Data1 == mf::MFVideoFormat_H264.Data1;
  if (const auto ton = _eigener_typ(*leser, LESER_TON)) {
    d.ton = true;
    d.ton_rate = static_cast<int>(_lies_zahl(*ton, mf::MF_MT_AUDIO_SAMPLES_PER_SECOND));
  }
  for (;;) {
    const Gelesen g = _lies_probe(*leser, LESER_VIDEO);
    if (g.probe) d.zeiten.push_back(g.zeit);
    if (g.ende) break;
  }
  d.bilder = static_cast<int>(d.zeiten.size());
  return d;
}

namespace {

// Sets the decoded type on `strom` and hands back the one the reader chose.
std::shared_ptr<mf::MediaType> dekodiere_zu(mf::SourceReader& leser, std::uint32_t strom, const mf::GUID& haupt,
                                            const mf::GUID& unter) {
  const auto gewollt = _medientyp();
  _setze_kennung(*gewollt, mf::MF_MT_MAJOR_TYPE, haupt);
  _setze_kennung(*gewollt, mf::MF_MT_SUBTYPE, unter);
  _pruefe("SetCurrentMediaType", leser.SetCurrentMediaType(strom, *gewollt));
  std::shared_ptr<mf::MediaType> aktuell;
  _pruefe("GetCurrentMediaType", leser.GetCurrentMediaType(strom, &aktuell));
  return aktuell;
}

}  // namespace

Helligkeit lies_helligkeit(const std::filesystem::path& pfad, int bild) {
  const auto leser = _oeffne_leser(pfad);
  const auto typ = dekodiere_zu(*leser, LESER_VIDEO, mf::MFMediaType_Video, mf::MFVideoFormat_NV12);
  Helligkeit h;
  const auto [b, ho] = _lies_paar(*typ, mf::MF_MT_FRAME_SIZE);
  h.breite = static_cast<int>(b);
  h.hoehe = static_cast<int>(ho);
  h.schritt = static_cast<int>(_lies_zahl(*typ, mf::MF_MT_DEFAULT_STRIDE, b));
  if (h.schritt == 0) h.schritt = h.breite;
  for (int zaehler = 0;;) {
    const Gelesen g = _lies_probe(*leser, LESER_VIDEO);
    if (g.probe) {
      if (zaehler == bild) {
        h.bytes = _probe_bytes(*g.probe, static_cast<std::size_t>(h.schritt) * static_cast<std::size_t>(h.hoehe));
        return h;
      }
      ++zaehler;
    }
    if (g.ende) throw BildFehler("Bild " + std::to_string(bild) + " gibt es nicht", MF_E_INVALIDSTREAMNUMBER);
  }
}

TonDaten lies_ton(const std::filesystem::path& pfad) {
  const auto leser = _oeffne_leser(pfad);
  const auto typ = dekodiere_zu(*leser, LESER_TON, mf::MFMediaType_Audio, mf::MFAudioFormat_PCM);
  TonDaten t;
  t.rate = static_cast<int>(_lies_zahl(*typ, mf::MF_MT_AUDIO_SAMPLES_PER_SECOND));
  t.kanaele = static_cast<int>(_lies_zahl(*typ, mf::MF_MT_AUDIO_NUM_CHANNELS));
  for (;;) {
    const Gelesen g = _lies_probe(*leser, LESER_TON);
    if (g.probe) {
      const auto stueck = _probe_bytes(*g.probe, std::size_t{1} << 30);
      t.bytes.insert(t.bytes.end(), stueck.begin(), stueck.end());
    }
    if (g.ende) break;
  }
  return t;
}

}  // namespace quorvel::bild_aufnahme_daza
