#include "files/konverter/medien/codec_optionen.h"

#include "files/konverter/medien/wachen.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <string>

namespace quorvel::konverter::medien {

CodecOptionen codec_optionen(const ziele::VideoPlan& p, int kerne) {
  const std::string k = std::to_string(kerne);
  const std::int64_t br = p.bit_rate.value_or(0);
  CodecOptionen o;
  if (p.codec == "libx264") {
    o = {{"threads", k}, {"preset", p.preset}};
    if (p.crf) {
      o.emplace_back("crf", std::to_string(*p.crf));
    } else {
      o.emplace_back("b", std::to_string(br));
      o.emplace_back("maxrate", std::to_string(br * 3 / 2));
      o.emplace_back("bufsize", std::to_string(br * 3));
    }
  } else if (p.codec == "libvpx-vp9") {
    o = {{"threads", k}, {"deadline", "good"}, {"cpu-used", "2"}, {"row-mt", "1"}};
    if (p.crf) {
      o.emplace_back("crf", std::to_string(*p.crf));
      o.emplace_back("b", "0");  // with a CRF: constant quality
    } else {
      o.emplace_back("b", std::to_string(br));
    }
  } else if (p.codec == "libsvtav1") {
    o = {{"preset", p.preset}, {"svtav1-params", "lp=" + k}};
    o.emplace_back(p.crf ? "crf" : "b", p.crf ? std::to_string(*p.crf) : std::to_string(br));
  }
  return o;
}

CodecOptionen codec_optionen(const ziele::VideoPlan& p) { return codec_optionen(p, kerne()); }

std::optional<double> sekunden(std::int64_t pts, int tb_num, int tb_den) noexcept {
  if (pts == AV_NOPTS_VALUE || tb_den == 0) return std::nullopt;
  // Whole seconds first keeps the exact fraction's value for large pts.
  const __int128 z = static_cast<__int128>(pts) * tb_num;
  const __int128 ganz = z / tb_den;
  const __int128 rest = z % tb_den;
  return static_cast<double>(ganz) + static_cast<double>(rest) / static_cast<double>(tb_den);
}

std::optional<double> sekunden(const AVFrame* frame) noexcept {
  if (!frame) return std::nullopt;
  return sekunden(frame->pts, frame->time_base.num, frame->time_base.den);
}

}  // namespace quorvel::konverter::medien
