#include "sessions/screen/bild_aufnahme_daza/medien.h"

#include "core/schreibsperre.h"
#include "platform/utf16.h"
#include "sessions/screen/bild_aufnahme_daza/faden.h"
#include "sessions/screen/bild_aufnahme_daza/fehler.h"

namespace quorvel::bild_aufnahme_daza {

std::shared_ptr<mf::Attributes> _attribute(std::uint32_t n) {
  std::shared_ptr<mf::Attributes> a;
  _pruefe("MFCreateAttributes", _mf<decltype(mf::MFCreateAttributes)>("MFCreateAttributes")(&a, n));
  return a;
}

std::shared_ptr<mf::MediaType> _medientyp() {
  std::shared_ptr<mf::MediaType> t;
  _pruefe("MFCreateMediaType", _mf<decltype(mf::MFCreateMediaType)>("MFCreateMediaType")(&t));
  return t;
}

void _setze_zahl(mf::Attributes& a, const mf::GUID& schluessel, std::int64_t wert) {
  _pruefe("SetUINT32", a.SetUINT32(schluessel, static_cast<std::uint32_t>(wert)));
}

void _setze_paar(mf::Attributes& a, const mf::GUID& schluessel, std::uint32_t hoch, std::uint32_t tief) {
  _pruefe("SetUINT64", a.SetUINT64(schluessel, (std::uint64_t{hoch} << 32) | tief));
}

void _setze_kennung(mf::Attributes& a, const mf::GUID& schluessel, const mf::GUID& w) {
  _pruefe("SetGUID", a.SetGUID(schluessel, w));
}

std::uint32_t _lies_zahl(const mf::Attributes& a, const mf::GUID& schluessel, std::uint32_t sonst) {
  std::uint32_t wert = 0;
  return a.GetUINT32(schluessel, &wert) < 0 ? sonst : wert;
}

std::pair<std::uint32_t, std::uint32_t> _lies_paar(const mf::Attributes& a, const mf::GUID& schluessel) {
  std::uint64_t wert = 0;
  if (a.GetUINT64(schluessel, &wert) < 0) return {0, 0};
  return {static_cast<std::uint32_t>(wert >> 32), static_cast<std::uint32_t>(wert)};
}

std::string _lies_text(const mf::Attributes& a, const mf::GUID& schluessel) {
  std::u16string roh;
  if (a.GetAllocatedString(schluessel, &roh) < 0) return {};
  return platform::to_utf8(roh);
}

std::shared_ptr<mf::MediaType> _bild_typ(const mf::GUID& unterart, int breite, int hoehe, int bildrate) {
  auto t = _medientyp();
  _setze_kennung(*t, mf::MF_MT_MAJOR_TYPE, mf::MFMediaType_Video);
  _setze_kennung(*t, mf::MF_MT_SUBTYPE, unterart);
  _setze_zahl(*t, mf::MF_MT_INTERLACE_MODE, 2);
  _setze_paar(*t, mf::MF_MT_FRAME_SIZE, static_cast<std::uint32_t>(breite), static_cast<std::uint32_t>(hoehe));
  _setze_paar(*t, mf::MF_MT_FRAME_RATE, static_cast<std::uint32_t>(bildrate), 1);
  _setze_paar(*t, mf::MF_MT_PIXEL_ASPECT_RATIO, 1, 1);
  return t;
}

std::shared_ptr<mf::MediaType> _ton_typ(const mf::GUID& unterart, int rate, int kanaele, int bytes_je_s) {
  auto t = _medientyp();
  _setze_kennung(*t, mf::MF_MT_MAJOR_TYPE, mf::MFMediaType_Audio);
  _setze_kennung(*t, mf::MF_MT_SUBTYPE, unterart);
  _setze_zahl(*t, mf::MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
  _setze_zahl(*t, mf::MF_MT_AUDIO_SAMPLES_PER_SECOND, rate);
  _setze_zahl(*t, mf::MF_MT_AUDIO_NUM_CHANNELS, kanaele);
  _setze_zahl(*t, mf::MF_MT_AUDIO_AVG_BYTES_PER_SECOND, bytes_je_s);
  if (unterart == mf::MFAudioFormat_PCM) _setze_zahl(*t, mf::MF_MT_AUDIO_BLOCK_ALIGNMENT, kanaele * 2);
  return t;
}

std::shared_ptr<mf::MediaBuffer> _puffer(std::uint32_t roh_bytes) {
  std::shared_ptr<mf::MediaBuffer> b;
  _pruefe("MFCreateMemoryBuffer", _mf<decltype(mf::MFCreateMemoryBuffer)>("MFCreateMemoryBuffer")(roh_bytes, &b));
  return b;
}

std::shared_ptr<mf::Sample> _probe_aus(const std::shared_ptr<mf::MediaBuffer>& puffer, std::int64_t zeit,
                                       std::int64_t dauer) {
  std::shared_ptr<mf::Sample> probe;
  _pruefe("MFCreateSample", _mf<decltype(mf::MFCreateSample)>("MFCreateSample")(&probe));
  _pruefe("AddBuffer", probe->AddBuffer(puffer));
  _pruefe("SetSampleTime", probe->SetSampleTime(zeit));
  _pruefe("SetSampleDuration", probe->SetSampleDuration(dauer));
  return probe;
}

std::shared_ptr<mf::Attributes> _schreiber_attribute(bool hardware, const std::shared_ptr<void>& verwalter) {
  auto a = _attribute(4);
  if (hardware) _setze_zahl(*a, mf::MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS, 1);
  if (verwalter) _pruefe("SetUnknown", a->SetUnknown(mf::MF_SINK_WRITER_D3D_MANAGER, verwalter));
  _setze_zahl(*a, mf::MF_LOW_LATENCY, 1);
  return a;
}

std::shared_ptr<mf::SinkWriter> _neuer_schreiber(const std::filesystem::path& pfad, bool hardware,
                                                 const std::shared_ptr<void>& verwalter) {
  const auto attribute = _schreiber_attribute(hardware, verwalter);
  schreibsperre::pruefen(pfad, "Bildaufnahme");
  const auto erzeuge = _mfrw<decltype(mf::MFCreateSinkWriterFromURL)>("MFCreateSinkWriterFromURL");
  std::shared_ptr<mf::SinkWriter> s;
  _pruefe("MFCreateSinkWriterFromURL", erzeuge(pfad.string(), nullptr, attribute.get(), &s));
  return s;
}

std::shared_ptr<mf::SinkWriter> _neuer_fmp4_schreiber(const std::filesystem::path& pfad, bool hardware,
                                                      const std::shared_ptr<void>& verwalter,
                                                      const mf::MediaType& ausgabe_typ) {
  const auto attribute = _schreiber_attribute(hardware, verwalter);
  schreibsperre::pruefen(pfad, "Bildaufnahme");
  std::shared_ptr<mf::ByteStream> strom;
  _pruefe("MFCreateFile", _mf<decltype(mf::MFCreateFile)>("MFCreateFile")(
                              mf::MF_ACCESSMODE_WRITE, mf::MF_OPENMODE_DELETE_IF_EXIST, mf::MF_FILEFLAGS_NONE,
                              pfad.string(), &strom));
  std::shared_ptr<mf::MediaSink> senke;
  const auto fmp4 = _mfdll<decltype(mf::MFCreateFMPEG4MediaSink)>("mf", "MFCreateFMPEG4MediaSink");
  _pruefe("MFCreateFMPEG4MediaSink", fmp4(strom, &ausgabe_typ, nullptr, &senke));
  std::shared_ptr<mf::SinkWriter> s;
  const auto erzeuge = _mfrw<decltype(mf::MFCreateSinkWriterFromMediaSink)>("MFCreateSinkWriterFromMediaSink");
  _pruefe("MFCreateSinkWriterFromMediaSink", erzeuge(senke, attribute.get(), &s));
  return s;
}

}  // namespace quorvel::bild_aufnahme_daza
