#include "sessions/sitzung_bibliothek/wellen.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "core/atomic_file.h"
#include "core/gerundet.h"
#include "core/json_text.h"
#include "core/logging.h"
#include "sessions/audio/sitzung_spieler/wav_lesen.h"

namespace quorvel::sitzung_bibliothek {

namespace fs = std::filesystem;
using sitzung_spieler::KeineTondatei;
using sitzung_spieler::TonKopf;

namespace {

logging::Channel& log() { return logging::get("sitzung_bibliothek"); }

void atme() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

void pruefe(const Stop& stop) {
  if (stop && stop()) throw Unterbrochen();
}

std::vector<float> lies_stueck(std::istream& f, const TonKopf& k, std::int64_t rahmen) {
  std::string roh(static_cast<std::size_t>(rahmen * k.block), '\0');
  f.read(roh.data(), static_cast<std::streamsize>(roh.size()));
  roh.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, f.gcount())));
  f.clear();
  return sitzung_spieler::als_zahlen(roh, k);
}

double quadrate(const std::vector<float>& z) {
  double s = 0.0;
  for (float v : z) s += static_cast<double>(v) * static_cast<double>(v);
  return s;
}

struct Eingang {
  AVFormatContext* ctx = nullptr;
  AVCodecContext* dec = nullptr;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  ~Eingang() {
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&dec);
    avformat_close_input(&ctx);
  }
};

// The samples of one decoded frame, every channel, as numbers at full scale 1.0.
void summiere(const AVFrame* fr, double& werte, std::int64_t& zahl) {
  const int kanaele = fr->ch_layout.nb_channels;
  const auto fmt = static_cast<AVSampleFormat>(fr->format);
  const bool planar = av_sample_fmt_is_planar(fmt);
  const int n = fr->nb_samples;
  auto wert = [&](int kanal, int i) -> double {
    const int ebene = planar ? kanal : 0;
    const int stelle = planar ? i : i * kanaele + kanal;
    const std::uint8_t* d = fr->extended_data[ebene];
    switch (av_get_packed_sample_fmt(fmt)) {
      // 8-bit audio is unsigned around 128: silence must be 0, not a full bar
      case AV_SAMPLE_FMT_U8: return (static_cast<double>(d[stelle]) - 128.0) / 128.0;
      case AV_SAMPLE_FMT_S16: return reinterpret_cast<const std::int16_t*>(d)[stelle] / 32767.0;
      case AV_SAMPLE_FMT_S32: return reinterpret_cast<const std::int32_t*>(d)[stelle] / 2147483647.0;
      case AV_SAMPLE_FMT_S64:
        return static_cast<double>(reinterpret_cast<const std::int64_t*>(d)[stelle]) / 9223372036854775807.0;
      case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float*>(d)[stelle];
      case AV_SAMPLE_FMT_DBL: return reinterpret_cast<const double*>(d)[stelle];
      default: return 0.0;
    }
  };
  for (int k = 0; k < kanaele; ++k) {
    for (int i = 0; i < n; ++i) {
      const double v = wert(k, i);
      if (!std::isfinite(v)) continue;
      werte += v * v;
      ++zahl;
    }
  }
}

}  // namespace

std::vector<double> _balken(const std::vector<double>& leistung) {
  std::vector<double> rms;
  rms.reserve(leistung.size());
  double spitze = 0.0;
  for (double p : leistung) {
    rms.push_back(std::sqrt(std::max(p, 0.0)));
    spitze = std::max(spitze, rms.back());
  }
  if (!(spitze >= 1e-5)) return std::vector<double>(leistung.size(), 0.0);
  std::vector<double> aus;
  aus.reserve(rms.size());
  for (double r : rms) {
    const double db = 20.0 * std::log10(std::max(r, 1e-9) / spitze);
    aus.push_back(zahl::gerundet(std::clamp(1.0 + db / DYNAMIK_DB, 0.0, 1.0), 3));
  }
  return aus;
}

std::vector<double> _wellen_wav(const fs::path& pfad, int n, const Stop& stop, std::optional<bool> genau) {
  std::ifstream f(pfad, std::ios::binary);
  if (!f) throw std::system_error(errno ? errno : ENOENT, std::generic_category(), "Ton nicht lesbar");
  const TonKopf k = sitzung_spieler::lies_kopf(f);
  std::error_code ec;
  const auto groesse = static_cast<std::int64_t>(fs::file_size(pfad, ec));
  // Trust the header only as far as the file holds whole frames.
  const std::int64_t rahmen =
      k.block > 0 ? std::min(k.rahmen, std::max<std::int64_t>(0, (ec ? 0 : groesse) - k.anfang) / k.block) : 0;
  if (rahmen <= 0 || k.rate <= 0) return std::vector<double>(static_cast<std::size_t>(n), 0.0);
  std::vector<double> leistung(static_cast<std::size_t>(n), 0.0);
  const bool exakt = genau ? *genau : static_cast<double>(rahmen) / static_cast<double>(k.rate) <= GENAU_BIS_S;
  if (exakt) {
    const std::int64_t schritt = std::max<std::int64_t>(1, 4 * k.rate);
    std::vector<double> summe(static_cast<std::size_t>(n), 0.0);
    std::vector<std::int64_t> anzahl(static_cast<std::size_t>(n), 0);
    f.seekg(k.anfang);
    for (std::int64_t start = 0; start < rahmen; start += schritt) {
      pruefe(stop);
      atme();
      const auto z = lies_stueck(f, k, std::min(schritt, rahmen - start));
      const std::int64_t stueck = static_cast<std::int64_t>(z.size()) / k.kanaele;
      if (stueck == 0) break;
      for (std::int64_t j = 0; j < stueck; ++j) {
        double p = 0.0;
        for (std::int64_t c = 0; c < k.kanaele; ++c) {
          const double v = z[static_cast<std::size_t>(j * k.kanaele + c)];
          p += v * v;
        }
        p /= static_cast<double>(k.kanaele);
        const std::int64_t nr = start + j;
        const auto b = static_cast<std::size_t>(std::min<std::int64_t>(nr * n / rahmen, n - 1));
        summe[b] += p;
        ++anzahl[b];
      }
    }
    for (std::size_t b = 0; b < leistung.size(); ++b)
      leistung[b] = summe[b] / static_cast<double>(std::max<std::int64_t>(anzahl[b], 1));
  } else {
    const std::int64_t lang = std::max<std::int64_t>(
        1, std::min(static_cast<std::int64_t>(FENSTER_S * static_cast<double>(k.rate)),
                    rahmen / (static_cast<std::int64_t>(n) * FENSTER_JE_BALKEN)));
    const double balken = static_cast<double>(rahmen) / n;
    for (int i = 0; i < n; ++i) {
      pruefe(stop);
      atme();
      double werte = 0.0;
      std::int64_t zahl = 0;
      for (int w = 0; w < FENSTER_JE_BALKEN; ++w) {
        const double mitte = i * balken + (w + 0.5) * balken / FENSTER_JE_BALKEN;
        const auto erster = static_cast<std::int64_t>(
            std::min(std::max(0.0, mitte - static_cast<double>(lang) / 2.0),
                     std::max(0.0, static_cast<double>(rahmen - lang))));
        f.seekg(k.anfang + erster * k.block);
        const auto z = lies_stueck(f, k, lang);
        const std::int64_t stueck = static_cast<std::int64_t>(z.size()) / k.kanaele;
        if (stueck == 0) continue;
        werte += quadrate(z) / static_cast<double>(z.size()) * static_cast<double>(stueck);
        zahl += stueck;
      }
      leistung[static_cast<std::size_t>(i)] = zahl ? werte / static_cast<double>(zahl) : 0.0;
    }
  }
  return _balken(leistung);
}

std::vector<double> _wellen_av(const fs::path& pfad, int n, const Stop& stop) {
  Eingang e;
  if (!e.pkt || !e.frame) throw std::bad_alloc();
  if (avformat_open_input(&e.ctx, pfad.c_str(), nullptr, nullptr) < 0)
    throw std::system_error(std::make_error_code(std::errc::io_error), "Ton nicht lesbar");
  if (avformat_find_stream_info(e.ctx, nullptr) < 0) throw KeineTondatei("kein Ton");
  int erster = -1;
  for (unsigned i = 0; i < e.ctx->nb_streams; ++i) {
    if (e.ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      erster = static_cast<int>(i);
      break;
    }
  }
  if (erster < 0) throw KeineTondatei("kein Ton");
  AVStream* s = e.ctx->streams[erster];
  double dauer = 0.0;
  if (e.ctx->duration != AV_NOPTS_VALUE && e.ctx->duration != 0) {
    dauer = static_cast<double>(e.ctx->duration) / 1e6;
  } else if (s->duration != AV_NOPTS_VALUE && s->duration != 0) {
    dauer = static_cast<double>(s->duration) * av_q2d(s->time_base);
  }
  if (!(dauer > 0.0)) throw KeineTondatei("Laenge unbekannt");
  const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
  if (!codec) throw KeineTondatei("kein Ton");
  e.dec = avcodec_alloc_context3(codec);
  if (!e.dec || avcodec_parameters_to_context(e.dec, s->codecpar) < 0) throw KeineTondatei("kein Ton");
  e.dec->thread_count = 1;
  if (avcodec_open2(e.dec, codec, nullptr) < 0) throw KeineTondatei("kein Ton");
  std::vector<double> leistung(static_cast<std::size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) {
    double werte = 0.0;
    std::int64_t zahl = 0;
    atme();
    for (int w = 0; w < FENSTER_JE_BALKEN; ++w) {
      pruefe(stop);
      const double t = (i + (w + 0.5) / FENSTER_JE_BALKEN) * dauer / n;
      const auto ziel = static_cast<std::int64_t>(std::max(0.0, t - 0.05) * 1e6);
      if (av_seek_frame(e.ctx, -1, ziel, AVSEEK_FLAG_BACKWARD) < 0) continue;
      avcodec_flush_buffers(e.dec);
      double ge = 0.0;
      bool fertig = false;
      while (!fertig && av_read_frame(e.ctx, e.pkt) >= 0) {
        if (e.pkt->stream_index != erster) {
          av_packet_unref(e.pkt);
          continue;
        }
        const int r = avcodec_send_packet(e.dec, e.pkt);
        av_packet_unref(e.pkt);
        if (r < 0) break;
        while (avcodec_receive_frame(e.dec, e.frame) >= 0) {
          summiere(e.frame, werte, zahl);
          const int rate = e.frame->sample_rate > 0 ? e.frame->sample_rate : 1;
          ge += static_cast<double>(e.frame->nb_samples) / rate;
          av_frame_unref(e.frame);
          if (ge >= FENSTER_S) fertig = true;
        }
      }
    }
    leistung[static_cast<std::size_t>(i)] = zahl ? werte / static_cast<double>(zahl) : 0.0;
  }
  return _balken(leistung);
}

std::vector<double> wellen_von(const fs::path& pfad, int n, const Stop& stop, std::optional<bool> genau) {
  try {
    return _wellen_wav(pfad, n, stop, genau);
  } catch (const KeineTondatei&) {
    return _wellen_av(pfad, n, stop);
  }
}

std::vector<double> schreibe_wellen(const fs::path& quelle, const fs::path& ziel, const Stop& stop) {
  const auto st = _status(quelle);
  std::vector<double> werte;
  try {
    werte = wellen_von(quelle, WELLEN_N, stop);
  } catch (const Unterbrochen&) {
    throw;
  } catch (const std::exception& e) {
    // the path stays out of the log; the reason is enough to find it
    log().debug("Welle nicht lesbar: {}", e.what());
    werte.clear();
  }
  Json j = Json::object();
  j["version"] = 1;
  j["n"] = WELLEN_N;
  j["groesse"] = st ? st->groesse : 0;
  j["werte"] = werte;
  std::error_code ec;
  fs::create_directories(ziel.parent_path(), ec);
  if (ec) throw std::system_error(ec, "Welle nicht schreibbar");
  atomic_file::Options o;
  o.partial = fs::path(ziel.string() + ".teil");
  if (auto e = atomic_file::replace(ziel, json_text::dump(j), o)) throw std::system_error(e, "Welle nicht schreibbar");
  return werte;
}

}  // namespace quorvel::sitzung_bibliothek
