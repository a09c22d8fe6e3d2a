#include "files/tonwerk/plan.h"

#include "files/konverter/erkennung.h"

#include <algorithm>
#include <map>
#include <set>

namespace quorvel::tonwerk::plan {
namespace {

namespace ziele = konverter::ziele;
using konverter::erkennung::Erkannt;
using konverter::erkennung::Typ;

const std::map<std::string, std::string>& ART() {
  static const std::map<std::string, std::string> t = {{"mp3", "mp3"},   {"m4a", "m4a"}, {"aac", "m4a"},
                                                       {"ogg", "ogg"},   {"flac", "flac"}, {"wav", "wav"},
                                                       {"aiff", "wav"}, {"wma", "m4a"}};
  return t;
}

const std::map<std::string, std::string>& BEHAELTER() {
  static const std::map<std::string, std::string> t = {
      {"mp4", "mp4"}, {"mov", "mp4"}, {"m4v", "mp4"}, {"webm", "webm"}, {"mkv", "matroska"}};
  return t;
}

// The codecs a container takes as they are; none: every codec.
std::optional<std::set<std::string>> kopie_ok(const std::string& container) {
  if (container == "mp4") return std::set<std::string>{"av1", "h264", "hevc", "vp9", "mpeg4"};
  if (container == "webm") return std::set<std::string>{"av1", "vp9", "vp8"};
  return std::nullopt;
}

bool encoder_da(const std::string& fmt, const ziele::Faehigkeiten& f) {
  if (fmt == "mp3") return f.mp3;
  if (fmt == "m4a") return f.aac;
  if (fmt == "ogg") return f.opus;
  if (fmt == "flac") return f.flac;
  if (fmt == "wav") return f.pcm;
  return false;
}

ziele::Ziel zielobjekt(const std::string& zid, Typ typ, const std::string& endung) {
  ziele::Ziel z;
  z.id = zid;
  z.name = konverter::texte::T(zid, zid);
  z.endung = endung;
  z.ausgabe_typ = typ;
  return z;
}

std::optional<std::int64_t> angehoben(std::optional<std::int64_t> bps, const Erkannt& e) {
  if (!bps || *bps == 0 || !e.audio_bitrate || *e.audio_bitrate == 0) return bps;
  return std::max(*bps, std::min<std::int64_t>(*e.audio_bitrate, 256000));
}

Plan ton_audio(const Erkannt& e, const ziele::Faehigkeiten& f, const ziele::Optionen& opt) {
  const auto it = ART().find(e.format);
  std::string fmt = it == ART().end() ? "m4a" : it->second;
  if (!encoder_da(fmt, f)) {
    fmt = "wav";
    for (const char* ersatz : {"m4a", "mp3", "flac", "wav"})
      if (encoder_da(ersatz, f)) {
        fmt = ersatz;
        break;
      }
  }
  const ziele::TonPlan tp = ziele::ton_plan(e, zielobjekt(fmt, Typ::AUDIO, ""), opt, f);
  Plan p;
  p.endung = "." + fmt;
  p.container = tp.container;
  p.ton = pipeline::TonZiel{tp.codec, tp.abtastrate, tp.kanaele, angehoben(tp.bit_rate, e)};
  return p;
}

int rate_von(const Erkannt& e) { return std::min(e.abtastrate && *e.abtastrate ? *e.abtastrate : 48000, 48000); }
int kanaele_von(const Erkannt& e) { return std::min(e.kanaele && *e.kanaele ? *e.kanaele : 2, 2); }

std::optional<Plan> kopie_plan(const Erkannt& e, const ziele::Faehigkeiten& f) {
  const auto b = BEHAELTER().find(e.format);
  if (b == BEHAELTER().end()) return std::nullopt;
  const std::string& container = b->second;
  if (const auto ok = kopie_ok(container); ok && !ok->contains(e.video_codec)) return std::nullopt;
  const std::string codec = container == "webm" ? "libopus" : "aac";
  const bool da = codec == "libopus" ? f.opus : f.aac;
  if (!da && e.hat_ton) return std::nullopt;
  Plan p;
  p.endung = container == "mp4" ? ".mp4" : container == "webm" ? ".webm" : ".mkv";
  p.container = container;
  p.kopie = true;
  if (e.hat_ton) {
    const int kan = kanaele_von(e);
    const int rate = codec == "libopus" ? 48000 : rate_von(e);
    const std::int64_t stereo = ziele::AUDIO_BPS(codec, ziele::Qualitaet::AUSGEWOGEN).value_or(0);
    const std::int64_t bps = kan == 2 ? stereo : static_cast<std::int64_t>(static_cast<double>(stereo) * 0.6);
    p.ton = pipeline::TonZiel{codec, rate, kan, angehoben(bps, e)};
  }
  return p;
}

}  // namespace

std::optional<Plan> plan_fuer(const Erkannt& e, const ziele::Faehigkeiten& f, const ziele::Optionen& opt,
                              bool bild_behalten) {
  if (e.typ == Typ::AUDIO) return ton_audio(e, f, opt);
  if (e.typ != Typ::VIDEO) return std::nullopt;
  if (bild_behalten && !e.video_codec.empty())
    if (auto k = kopie_plan(e, f)) return k;
  if ((f.h264.empty() && !f.mpeg4) || !f.aac) return std::nullopt;
  const ziele::VideoPlan vp = ziele::video_plan(e, zielobjekt("mp4", Typ::VIDEO, ".mp4"), opt, f);
  Plan p;
  p.endung = ".mp4";
  p.container = vp.container;
  if (e.hat_ton)
    p.ton = pipeline::TonZiel{vp.audio_codec, rate_von(e), kanaele_von(e),
                              vp.audio_bps ? std::optional<std::int64_t>(vp.audio_bps) : std::nullopt};
  p.video = vp;
  return p;
}

}  // namespace quorvel::tonwerk::plan
