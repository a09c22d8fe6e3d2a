#include "files/konverter/medien/farben.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

namespace quorvel::konverter::medien {
namespace {

constexpr int TRC_PQ = 16;
constexpr int TRC_HLG = 18;
constexpr double REF_NIT = 203.0;

struct SwsFrei {
  void operator()(SwsContext* c) const noexcept { sws_freeContext(c); }
};
using SwsPtr = std::unique_ptr<SwsContext, SwsFrei>;

double hlg_licht(double e) {
  const double a = 0.17883277;
  const double b = 1.0 - 4.0 * a;
  const double c = 0.5 - a * std::log(4.0 * a);
  const double s = e <= 0.5 ? e * e / 3.0 : (std::exp((e - c) / a) + b) / 12.0;
  return std::pow(s, 1.2) * 1000.0;
}

double pq_licht(double e) {
  const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
  const double p = std::pow(e, 1.0 / m2);
  return 10000.0 * std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1);
}

intern::FramePtr leeres_bild(int format, int breite, int hoehe) {
  auto f = intern::neuer_frame();
  f->format = format;
  f->width = breite;
  f->height = hoehe;
  intern::pruefen(av_frame_get_buffer(f.get(), 0), "picture buffer");
  return f;
}

void wandeln(const AVFrame* von, AVFrame* nach, std::optional<int> quell_matrix, std::optional<int> quell_bereich,
             std::optional<int> ziel_matrix, std::optional<int> ziel_bereich) {
  SwsPtr sws(sws_getContext(von->width, von->height, static_cast<AVPixelFormat>(von->format), nach->width,
                            nach->height, static_cast<AVPixelFormat>(nach->format), SWS_BICUBIC, nullptr, nullptr,
                            nullptr));
  if (!sws) intern::werfen(AVERROR(EINVAL), "scaler");
  if (quell_matrix || quell_bereich || ziel_matrix || ziel_bereich) {
    int* inv = nullptr;
    int* tab = nullptr;
    int src_range = 0, dst_range = 0, helligkeit = 0, kontrast = 0, saettigung = 0;
    sws_getColorspaceDetails(sws.get(), &inv, &src_range, &tab, &dst_range, &helligkeit, &kontrast, &saettigung);
    const int* quelle = quell_matrix ? sws_getCoefficients(*quell_matrix) : inv;
    const int* ziel = ziel_matrix ? sws_getCoefficients(*ziel_matrix) : tab;
    sws_setColorspaceDetails(sws.get(), quelle, quell_bereich.value_or(src_range), ziel,
                             ziel_bereich.value_or(dst_range), helligkeit, kontrast, saettigung);
  }
  intern::pruefen(sws_scale(sws.get(), von->data, von->linesize, 0, von->height, nach->data, nach->linesize),
                  "scale");
}

}  // namespace

bool unbestimmt(int wert) noexcept { return wert == 0 || wert == 2; }

Farben farben(const AVCodecParameters* par) noexcept {
  if (!par) return {};
  return {static_cast<int>(par->color_primaries), static_cast<int>(par->color_trc),
          static_cast<int>(par->color_space), static_cast<int>(par->color_range)};
}

std::optional<std::string> hdr_art(int trc) noexcept {
  if (trc == TRC_PQ) return "pq";
  if (trc == TRC_HLG) return "hlg";
  return std::nullopt;
}

std::optional<int> matrix_enum(int wert) noexcept {
  if (unbestimmt(wert)) return std::nullopt;
  // The scaler's own numbers are FFmpeg's colourspace numbers where it has one.
  switch (wert) {
    case SWS_CS_ITU709:
    case SWS_CS_FCC:
    case SWS_CS_ITU601:
    case 6:  // SMPTE 170M, the same coefficients as BT.601
    case SWS_CS_SMPTE240M:
    case SWS_CS_BT2020: return wert;
    default: return std::nullopt;
  }
}

std::optional<int> bereich_enum(int wert) noexcept {
  if (wert == AVCOL_RANGE_MPEG) return 0;
  if (wert == AVCOL_RANGE_JPEG) return 1;
  return std::nullopt;
}

HdrTabelle hdr_tabelle(const std::string& art) {
  if (art != "hlg" && art != "pq") throw std::invalid_argument(art);
  const bool hlg = art == "hlg";
  HdrTabelle t{};
  for (int i = 0; i < 1024; ++i) {
    const double e = i / 1023.0;
    const double x = (hlg ? hlg_licht(e) : pq_licht(e)) / REF_NIT;
    double y = x <= 0.75 ? x : 0.75 + 0.25 * (1.0 - std::exp(-(x - 0.75) / 0.25));
    y = std::clamp(y, 0.0, 1.0);
    double v = y < 0.018 ? 4.5 * y : 1.099 * std::pow(y, 0.45) - 0.099;
    v = std::clamp(v, 0.0, 1.0);
    t[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(std::nearbyint(v * 65535.0));
  }
  return t;
}

intern::FramePtr hdr_nach_sdr(const AVFrame* frame, int breite, int hoehe, const std::string& art,
                              std::optional<int> matrix) {
  const HdrTabelle t = hdr_tabelle(art);
  auto rgb = leeres_bild(AV_PIX_FMT_RGB48LE, breite, hoehe);
  wandeln(frame, rgb.get(), matrix, std::nullopt, std::nullopt, std::nullopt);
  for (int y = 0; y < hoehe; ++y) {
    auto* zeile = reinterpret_cast<std::uint16_t*>(rgb->data[0] + static_cast<std::ptrdiff_t>(y) * rgb->linesize[0]);
    for (int i = 0; i < breite * 3; ++i) {
      std::uint16_t v;
      std::memcpy(&v, zeile + i, 2);  // little-endian on every machine we build for
      v = t[v >> 6];
      std::memcpy(zeile + i, &v, 2);
    }
  }
  auto aus = leeres_bild(AV_PIX_FMT_YUV420P, breite, hoehe);
  wandeln(rgb.get(), aus.get(), std::nullopt, std::nullopt, SWS_CS_ITU709, 0);
  aus->color_primaries = AVCOL_PRI_BT709;
  aus->color_trc = AVCOL_TRC_BT709;
  aus->colorspace = AVCOL_SPC_BT709;
  aus->color_range = AVCOL_RANGE_MPEG;
  return aus;
}

intern::FramePtr skalieren(const AVFrame* frame, int breite, int hoehe, int ziel_format, std::optional<int> matrix,
                           std::optional<int> bereich) {
  auto aus = leeres_bild(ziel_format, breite, hoehe);
  wandeln(frame, aus.get(), matrix, bereich, matrix, bereich);
  return aus;
}

}  // namespace quorvel::konverter::medien
