#include "files/konverter/ziele.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quorvel::konverter::ziele {
namespace {

int stufe(Qualitaet q) { return q == Qualitaet::BESTE ? 0 : q == Qualitaet::AUSGEWOGEN ? 1 : 2; }

struct Reihe {
  const char* codec;
  double werte[3];
};

constexpr Reihe CRF_T[] = {{"libx264", {18, 23, 28}}, {"libopenh264", {0, 0, 0}}, {"libsvtav1", {26, 34, 42}},
                         {"libvpx-vp9", {24, 32, 38}}};
constexpr Reihe BPP_T[] = {{"mpeg4", {0.25, 0.16, 0.1}},       {"libopenh264", {0.14, 0.09, 0.055}},
                         {"h264_mf", {0.14, 0.09, 0.055}},   {"libx264", {0.1, 0.055, 0.03}},
                         {"libsvtav1", {0.07, 0.04, 0.022}}, {"libvpx-vp9", {0.08, 0.045, 0.026}}};
constexpr Reihe AUDIO[] = {{"aac", {192000, 128000, 80000}},
                           {"libopus", {160000, 112000, 64000}},
                           {"libmp3lame", {256000, 160000, 96000}}};
constexpr int STUFEN_HOEHE[] = {2160, 1440, 1080, 720, 480, 360, 240, 180};

template <std::size_t N>
const Reihe* zeile(const Reihe (&tabelle)[N], std::string_view codec) {
  for (const auto& r : tabelle) {
    if (codec == r.codec) return &r;
  }
  return nullptr;
}

std::int64_t ganz(double x) { return static_cast<std::int64_t>(std::trunc(x)); }

bool da(const std::optional<double>& x) { return x && *x != 0; }
bool da(const std::optional<int>& x) { return x && *x != 0; }

double ton_min_bps(std::string_view codec) {
  if (codec == "libmp3lame") return 32000;
  if (codec == "aac") return 24000;
  return 16000;
}

}  // namespace

double BPP(std::string_view codec, Qualitaet q) {
  const Reihe* r = zeile(BPP_T, codec);
  return (r ? r : zeile(BPP_T, "mpeg4"))->werte[stufe(q)];
}

std::optional<std::int64_t> AUDIO_BPS(std::string_view codec, Qualitaet q) {
  const Reihe* r = zeile(AUDIO, codec);
  return r ? std::optional<std::int64_t>(static_cast<std::int64_t>(r->werte[stufe(q)])) : std::nullopt;
}

double MIN_BPP(std::string_view codec) {
  if (codec == "mpeg4") return 0.12;
  if (codec == "libopenh264" || codec == "h264_mf") return 0.06;
  if (codec == "libx264") return 0.035;
  if (codec == "libsvtav1") return 0.025;
  if (codec == "libvpx-vp9") return 0.03;
  return 0.04;
}

Qualitaet wirksame_qualitaet(const Ziel& ziel, const Optionen& opt) {
  return ziel.id == "klein" && opt.qualitaet == Qualitaet::BESTE ? Qualitaet::AUSGEWOGEN : opt.qualitaet;
}

int gerade(double n) {
  auto r = static_cast<long long>(std::nearbyint(n));
  if (r % 2 != 0) r -= 1;
  return static_cast<int>(std::max(2LL, r));
}

std::int64_t audio_bitrate_fuer(std::string_view codec, Qualitaet q, std::optional<int> kanaele,
                                std::optional<std::int64_t> zielbytes, std::optional<double> dauer) {
  const auto basis_opt = AUDIO_BPS(codec, q);
  if (!basis_opt) throw std::invalid_argument("no sound bit rate for this encoder");
  double basis = static_cast<double>(*basis_opt);
  if (kanaele && *kanaele == 1) basis = static_cast<double>(ganz(basis * 0.6));
  if (zielbytes && dauer) {
    const double frei = static_cast<double>(*zielbytes) * 8 / *dauer * 0.25;
    basis = static_cast<double>(ganz(std::max(32000.0, std::min(basis, frei))));
  }
  return ganz(std::max(32000.0, basis));
}

VideoPlan video_plan(const Erkannt& e, const Ziel& ziel, const Optionen& opt, const Faehigkeiten& f) {
  const Qualitaet q = wirksame_qualitaet(ziel, opt);
  VideoPlan p;
  p.format = ziel.id == "klein" ? (!f.h264.empty() || f.mpeg4 ? "mp4" : "webm") : ziel.id;
  if (p.format == "mp4") {
    p.codec = f.h264.empty() ? "mpeg4" : f.h264;
    p.container = "mp4";
    p.audio_codec = "aac";
  } else if (p.format == "av1") {
    p.codec = f.av1;
    p.container = "mp4";
    p.audio_codec = "aac";
  } else {
    p.codec = "libvpx-vp9";
    p.container = "webm";
    p.audio_codec = "libopus";
  }
  const double sb = da(e.breite) ? *e.breite : 1280;
  const double sh = da(e.hoehe) ? *e.hoehe : 720;
  double fps = da(e.fps) ? *e.fps : 30.0;
  if (fps > 60 || fps < 1) fps = 30.0;
  if (opt.zielgroesse_mb && *opt.zielgroesse_mb != 0) p.zielbytes = ganz(*opt.zielgroesse_mb * 1000000);
  const std::optional<double> dauer = da(e.dauer) ? e.dauer : std::nullopt;
  p.mit_ton = e.hat_ton;
  p.audio_bps = p.mit_ton ? audio_bitrate_fuer(p.audio_codec, q, e.kanaele, p.zielbytes, dauer) : 0;
  std::optional<std::int64_t> bit_rate;
  if (p.zielbytes && dauer) {
    const double gesamt = static_cast<double>(*p.zielbytes) / CONTAINER_AUFSCHLAG * 8 / *dauer;
    bit_rate = ganz(std::max(50000.0, gesamt - static_cast<double>(p.audio_bps)));
  }
  double h = sh;
  if (q == Qualitaet::KLEINSTE) h = std::min(h, 720.0);
  if (opt.max_breite && *opt.max_breite != 0 && sb > *opt.max_breite) {
    h = std::min(h, static_cast<double>(ganz(sh * *opt.max_breite / sb)));
  }
  if (bit_rate) {
    std::vector<double> kandidaten{h};
    for (int s : STUFEN_HOEHE) {
      if (s <= h && s != h) kandidaten.push_back(s);
    }
    std::sort(kandidaten.rbegin(), kandidaten.rend());
    for (double s : kandidaten) {
      const double pixel = sb * s / sh * s;
      const double bits = static_cast<double>(*bit_rate) / (pixel * fps);
      if (bits >= MIN_BPP(p.codec) || s <= 180) {
        h = s;
        break;
      }
    }
  }
  p.breite = gerade(sb * h / sh);
  p.hoehe = gerade(h);
  if (p.zielbytes && bit_rate) {
    bit_rate = std::max(*bit_rate, ganz(MIN_BPP(p.codec) * p.breite * p.hoehe * fps));
  }
  const Reihe* crf = zeile(CRF_T, p.codec);
  if (crf && crf->werte[0] != 0 && !bit_rate) {
    p.crf = static_cast<int>(crf->werte[stufe(q)]);
  } else if (!bit_rate) {
    bit_rate = ganz(BPP(p.codec, q) * p.breite * p.hoehe * fps);
  }
  p.bit_rate = bit_rate;
  if (p.codec == "libx264") p.preset = q == Qualitaet::AUSGEWOGEN ? "medium" : "slow";
  if (p.codec == "libsvtav1") p.preset = "6";
  p.fps = fps;
  return p;
}

TonPlan ton_plan(const Erkannt& e, const Ziel& ziel, const Optionen& opt, const Faehigkeiten& f) {
  const Qualitaet q = wirksame_qualitaet(ziel, opt);
  TonPlan p;
  p.format = ziel.id == "klein" ? (f.aac ? "m4a" : f.mp3 ? "mp3" : "flac") : ziel.id;
  if (p.format == "mp3") {
    p.container = "mp3", p.codec = "libmp3lame";
  } else if (p.format == "m4a") {
    p.container = "ipod", p.codec = "aac";
  } else if (p.format == "ogg") {
    p.container = "ogg", p.codec = "libopus";
  } else if (p.format == "flac") {
    p.container = "flac", p.codec = "flac";
  } else if (p.format == "wav") {
    p.container = "wav", p.codec = "pcm_s16le";
  } else {
    throw std::invalid_argument("no sound target");
  }
  p.kanaele = std::min(da(e.kanaele) ? *e.kanaele : 2, 2);
  int rate = da(e.abtastrate) ? *e.abtastrate : 44100;
  if (p.codec == "libopus") {
    rate = 48000;
  } else if (p.codec == "libmp3lame") {
    if (rate != 32000 && rate != 44100 && rate != 48000) rate = 44100;
  } else if (p.codec == "aac") {
    if (rate > 48000) rate = 48000;
  } else if (rate > 96000) {
    rate = 96000;
  }
  p.abtastrate = rate;
  if (AUDIO_BPS(p.codec, q)) {
    p.bit_rate = audio_bitrate_fuer(p.codec, q, p.kanaele);
    if (opt.zielgroesse_mb && *opt.zielgroesse_mb != 0 && da(e.dauer)) {
      const double zielbytes = static_cast<double>(ganz(*opt.zielgroesse_mb * 1000000));
      p.bit_rate = std::min<std::int64_t>(
          ganz(std::max(ton_min_bps(p.codec), zielbytes / CONTAINER_AUFSCHLAG * 8 / *e.dauer)), 320000);
    }
  }
  return p;
}

GifMasse gif_masse(const Erkannt& e, Qualitaet q) {
  const int grenze = q == Qualitaet::BESTE ? 560 : q == Qualitaet::AUSGEWOGEN ? 420 : 320;
  const double fps = q == Qualitaet::BESTE ? 12.0 : q == Qualitaet::AUSGEWOGEN ? 10.0 : 8.0;
  long long b = da(e.breite) ? *e.breite : 640;
  long long h = da(e.hoehe) ? *e.hoehe : 360;
  if (b > grenze) {
    h = ganz(static_cast<double>(h) * grenze / static_cast<double>(b));
    b = grenze;
  }
  return {static_cast<int>(b - b % 2), static_cast<int>(h - h % 2), fps};
}

}  // namespace quorvel::konverter::ziele
