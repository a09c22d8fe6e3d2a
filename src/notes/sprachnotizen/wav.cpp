#include "notes/sprachnotizen/wav.h"

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/wav.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>

namespace quorvel::sprachnotizen::wav {
namespace {

constexpr std::size_t RAHMEN = 320;

std::atomic<std::uint64_t> teil_zaehler{1};

// The level of the loudest 20 ms frame, in double precision; the last frame
// counts with its real length.
double lautester_rahmen(std::span<const float> a) {
  double hoechster = 0.0;
  for (std::size_t start = 0; start < a.size(); start += RAHMEN) {
    const std::size_t ende = std::min(a.size(), start + RAHMEN);
    double summe = 0.0;
    for (std::size_t i = start; i < ende; ++i) summe += static_cast<double>(a[i]) * static_cast<double>(a[i]);
    const double rms = std::sqrt(summe / static_cast<double>(ende - start));
    // A NaN frame must win over every finite one, so the caller sees it.
    if (std::isnan(rms)) return rms;
    hoechster = std::max(hoechster, rms);
  }
  return hoechster;
}

void anfuegen_u16(std::string& s, std::uint16_t v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>(v >> 8));
}
std::uint16_t u16(std::string_view d, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) | static_cast<unsigned char>(d[at + 1]) << 8);
}
std::uint32_t u32(std::string_view d, std::size_t at) {
  return static_cast<std::uint32_t>(u16(d, at)) | static_cast<std::uint32_t>(u16(d, at + 2)) << 16;
}

[[noreturn]] void defekt(const std::string& grund) { throw WertFehler("kein gültiges WAV (" + grund + ")"); }

struct Kopf {
  unsigned kanaele = 0;
  std::uint32_t rate = 0;
  unsigned breite = 0;           // bytes per sample
  std::string_view probe_bytes;  // whole frames only, fewer when the data ends early
};

// The sub-format GUID of integer PCM in the extensible form, after its tag.
constexpr unsigned char PCM_REST[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

struct Format {
  unsigned kanaele;
  std::uint32_t rate;
  unsigned breite;
};

Format format_lesen(std::string_view block) {
  if (block.size() < 16) defekt("");
  const std::uint16_t tag = u16(block, 0);
  const unsigned kanaele = u16(block, 2);
  const std::uint32_t rate = u32(block, 4);
  const unsigned bits = u16(block, 14);
  if (tag == 0xFFFE) {
    if (block.size() < 40) defekt("");
    const bool pcm = u16(block, 24) == 1 && std::memcmp(block.data() + 26, PCM_REST, sizeof PCM_REST) == 0;
    if (!pcm) defekt("Unterformat nicht PCM");
  } else if (tag != 1) {
    defekt("Format " + std::to_string(tag));
  }
  const unsigned breite = (bits + 7) / 8;
  if (breite == 0) defekt("0 Bit");
  if (kanaele == 0) defekt("0 Kanäle");
  return {kanaele, rate, breite};
}

// Walks the RIFF chunks within the declared RIFF size only.
Kopf kopf_lesen(std::string_view d) {
  if (d.size() < 8) defekt("");
  if (d.substr(0, 4) != "RIFF") defekt("kein RIFF");
  const std::uint32_t riff = u32(d, 4);
  if (riff < 4) defekt("RIFF-Größe zu klein");
  const std::size_t grenze = std::min<std::size_t>(d.size(), std::size_t{8} + riff);
  if (grenze < 12) defekt("");
  if (d.substr(8, 4) != "WAVE") defekt("kein WAVE");
  std::optional<Format> format;
  std::size_t pos = 12;
  while (pos + 8 <= grenze) {
    const std::string_view id = d.substr(pos, 4);
    const std::uint32_t groesse = u32(d, pos + 4);
    const std::size_t inhalt = pos + 8;
    const std::size_t verfuegbar = std::min<std::size_t>(groesse, grenze - inhalt);
    if (id == "fmt ") {
      format = format_lesen(d.substr(inhalt, verfuegbar));
    } else if (id == "data") {
      if (!format) defekt("data vor fmt");
      const std::size_t rahmen_bytes = std::size_t{format->kanaele} * format->breite;
      const std::size_t erklaert = groesse / rahmen_bytes * rahmen_bytes;
      return {format->kanaele, format->rate, format->breite, d.substr(inhalt, std::min(erklaert, verfuegbar))};
    }
    pos = inhalt + groesse + (groesse & 1u);
  }
  defekt(format ? "kein data" : "kein fmt");
}

std::vector<double> proben_lesen(const Kopf& k) {
  std::string_view b = k.probe_bytes;
  std::vector<double> werte;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  switch (k.breite) {
    case 1:
      werte.reserve(b.size());
      for (std::size_t i = 0; i < b.size(); ++i) werte.push_back((byte(i) - 128.0) / 128.0);
      break;
    case 2:
      if (b.size() % 2 != 0) throw WertFehler("kein gültiges WAV (Daten enden mitten in einem Wert)");
      werte.reserve(b.size() / 2);
      for (std::size_t i = 0; i < b.size(); i += 2) werte.push_back(static_cast<std::int16_t>(u16(b, i)) / 32768.0);
      break;
    case 3:
      werte.reserve(b.size() / 3);
      for (std::size_t i = 0; i + 3 <= b.size(); i += 3) {
        std::int32_t v = byte(i) + 256 * byte(i + 1) + 65536 * byte(i + 2);
        if (v >= 8388608) v -= 16777216;
        werte.push_back(v / 8388608.0);
      }
      break;
    case 4:
      if (b.size() % 4 != 0) throw WertFehler("kein gültiges WAV (Daten enden mitten in einem Wert)");
      werte.reserve(b.size() / 4);
      for (std::size_t i = 0; i < b.size(); i += 4) werte.push_back(static_cast<std::int32_t>(u32(b, i)) / 2147483648.0);
      break;
    default:
      throw WertFehler("kein gültiges WAV (" + std::to_string(k.breite * 8) + " Bit)");
  }
  if (k.kanaele > 1) {
    const std::size_t rahmen = werte.size() / k.kanaele;
    for (std::size_t r = 0; r < rahmen; ++r) {
      double summe = 0.0;
      for (unsigned c = 0; c < k.kanaele; ++c) summe += werte[r * k.kanaele + c];
      werte[r] = summe / k.kanaele;
    }
    werte.resize(rahmen);
  }
  return werte;
}

// Moving average over w taps of 1/w, as long as the longer of signal and
// window, centred like a "same" convolution.
std::vector<double> gleitender_mittel(const std::vector<double>& x, std::size_t w) {
  const std::size_t s = x.size();
  const std::size_t laenge = std::max(s, w);
  const std::size_t versatz = (std::min(s, w) - 1) / 2;
  const double tap = 1.0 / static_cast<double>(w);
  std::vector<double> y(laenge);
  for (std::size_t i = 0; i < laenge; ++i) {
    const std::size_t j = i + versatz;  // index into the full convolution
    const std::size_t von = j + 1 >= w ? j + 1 - w : 0;
    const std::size_t bis = std::min(j, s - 1);
    double summe = 0.0;
    for (std::size_t m = von; m <= bis; ++m) summe += x[m] * tap;
    y[i] = summe;
  }
  return y;
}

Audio umtasten(std::vector<double> werte, double von, double nach = ABTASTRATE) {
  if (von == nach || werte.empty()) return Audio(werte.begin(), werte.end());
  const double n_genau = std::nearbyint(static_cast<double>(werte.size()) * nach / von);
  if (!(n_genau > 0)) return {};
  const auto n = static_cast<std::size_t>(n_genau);
  if (von > nach) {
    const auto w = static_cast<std::size_t>(std::max(1.0, std::nearbyint(von / nach)));
    if (w > 1) werte = gleitender_mittel(werte, w);
  }
  const std::size_t s = werte.size();
  const auto zeit = [&](std::size_t i) { return static_cast<double>(i) / von; };
  Audio aus(n);
  std::size_t j = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const double t = static_cast<double>(k) / nach;
    while (j + 1 < s && zeit(j + 1) <= t) ++j;
    if (j + 1 >= s) {
      aus[k] = static_cast<float>(werte[s - 1]);
      continue;
    }
    const double t0 = zeit(j);
    if (t == t0) {
      aus[k] = static_cast<float>(werte[j]);
      continue;
    }
    const double steigung = (werte[j + 1] - werte[j]) / (zeit(j + 1) - t0);
    aus[k] = static_cast<float>(steigung * (t - t0) + werte[j]);
  }
  return aus;
}

}  // namespace

Audio als_audio(std::span<const float> werte) { return Audio(werte.begin(), werte.end()); }
Audio als_audio(std::span<const double> werte) { return Audio(werte.begin(), werte.end()); }
Audio als_audio(double wert) { return Audio{static_cast<float>(wert)}; }

double faktor(std::span<const float> audio) {
  if (audio.empty()) return 1.0;
  const double pegel = lautester_rahmen(audio);
  if (!std::isfinite(pegel) || pegel < RUHE_RMS) return 1.0;
  return std::min(std::max(ZIEL_RMS / pegel, 1.0), MAX_FAKTOR);
}

Audio angleichen(std::span<const float> audio) {
  const double f = faktor(audio);
  Audio aus(audio.begin(), audio.end());
  if (f <= 1.0) return aus;
  for (float& probe : aus) {
    const double y = static_cast<double>(probe) * f;
    const double betrag = std::fabs(y);
    if (betrag <= 0.9) {
      probe = static_cast<float>(y);
    } else {
      probe = static_cast<float>(std::copysign(0.9 + 0.1 * std::tanh((betrag - 0.9) / 0.1), y));
    }
  }
  return aus;
}

double dauer_s(std::span<const float> audio) { return static_cast<double>(audio.size()) / ABTASTRATE; }

std::string wav_kopf(std::uint32_t datenbytes, std::uint32_t rate) {
  return ::quorvel::wav::kopf16(datenbytes, static_cast<int>(rate));
}

void pcm_anfuegen(std::string& s, std::span<const float> audio) {
  s.reserve(s.size() + audio.size() * 2);
  for (float probe : audio) {
    double v = probe;
    if (std::isnan(v)) v = 0.0;
    v = std::clamp(v, -1.0, 1.0);
    const auto ganzzahl = static_cast<std::int16_t>(std::nearbyint(v * 32767.0));
    anfuegen_u16(s, static_cast<std::uint16_t>(ganzzahl));
  }
}

std::string wav_bytes(std::span<const float> audio, double rate) {
  const double ganz = std::trunc(rate);
  if (!(ganz > 0) || ganz > 0x7fffffff / 2) throw WertFehler("Abtastrate muss größer als 0 sein");
  const std::uint64_t daten = std::uint64_t{audio.size()} * 2;
  if (daten > 0xffffffffu - 36) throw WertFehler("Aufnahme zu lang für eine WAV-Datei");
  std::string s = wav_kopf(static_cast<std::uint32_t>(daten), static_cast<std::uint32_t>(ganz));
  pcm_anfuegen(s, audio);
  return s;
}

void schreibe_wav(const std::filesystem::path& pfad, std::span<const float> audio, double rate) {
  const std::uint64_t nummer = teil_zaehler.fetch_add(1);
  const std::string bytes = wav_bytes(audio, rate);
  atomic_file::Options wie;
  wie.partial = pfad.parent_path() /
                ("." + pfad.filename().string() + "." + std::to_string(::getpid()) + "-" + std::to_string(nummer) + ".teil");
  wie.partial_exclusive = true;
  wie.no_replace = true;
  if (auto ec = atomic_file::replace(pfad, bytes, wie)) {
    throw std::system_error(ec, ec == std::errc::file_exists ? pfad.string() : "WAV nicht geschrieben");
  }
}

Audio wav_aus_bytes(std::string_view daten) {
  const Kopf kopf = kopf_lesen(daten);
  if (kopf.kanaele < 1 || kopf.rate == 0) throw WertFehler("kein gültiges WAV (Kopf)");
  return umtasten(proben_lesen(kopf), static_cast<double>(kopf.rate));
}

Audio lies_wav(const std::filesystem::path& pfad) {
  std::string bytes;
  if (auto ec = file_ops::read(pfad, bytes)) throw std::system_error(ec, "WAV nicht lesbar");
  return wav_aus_bytes(bytes);
}

}  // namespace quorvel::sprachnotizen::wav
