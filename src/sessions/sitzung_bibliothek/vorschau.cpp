#include "sessions/sitzung_bibliothek/vorschau.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "core/atomic_file.h"
#include "core/logging.h"

namespace quorvel::sitzung_bibliothek {

namespace fs = std::filesystem;

namespace {

logging::Channel& log() { return logging::get("sitzung_bibliothek"); }

constexpr const char* LUMA_ZUERST[] = {"yuv420p",  "yuv422p",  "yuv444p",  "yuv440p",     "nv12",
                                       "nv21",     "yuvj420p", "yuvj422p", "yuvj444p",    "gray",
                                       "yuv420p10le", "yuv422p10le", "yuv444p10le"};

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

// One libswscale conversion on one thread into a packed picture.
std::vector<std::uint8_t> umrechnen(const AVFrame* f, int w, int h, AVPixelFormat ziel, int flags, int bytes_je_px) {
  SwsContext* s = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), w, h, ziel, flags,
                                 nullptr, nullptr, nullptr);
  if (!s) throw std::runtime_error("Umrechnung nicht moeglich");
  std::vector<std::uint8_t> aus(static_cast<std::size_t>(w) * h * bytes_je_px);
  std::uint8_t* ebenen[4] = {aus.data(), nullptr, nullptr, nullptr};
  int schritte[4] = {w * bytes_je_px, 0, 0, 0};
  const int r = sws_scale(s, f->data, f->linesize, 0, f->height, ebenen, schritte);
  sws_freeContext(s);
  if (r <= 0) throw std::runtime_error("Umrechnung misslungen");
  return aus;
}

Bild skaliere(const Bild& b, int w, int h, int flags) {
  SwsContext* s = sws_getContext(b.breite, b.hoehe, AV_PIX_FMT_RGB24, w, h, AV_PIX_FMT_RGB24, flags, nullptr, nullptr,
                                 nullptr);
  if (!s) throw std::runtime_error("Skalierung nicht moeglich");
  Bild aus{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3)};
  const std::uint8_t* quelle[4] = {b.rgb.data(), nullptr, nullptr, nullptr};
  const int qs[4] = {b.breite * 3, 0, 0, 0};
  std::uint8_t* ziel[4] = {aus.rgb.data(), nullptr, nullptr, nullptr};
  const int zs[4] = {w * 3, 0, 0, 0};
  const int r = sws_scale(s, quelle, qs, 0, b.hoehe, ziel, zs);
  sws_freeContext(s);
  if (r <= 0) throw std::runtime_error("Skalierung misslungen");
  return aus;
}

Bild vollbild(const AVFrame* f) {
  try {
    const double k = std::max(static_cast<double>(BREITE) / f->width, static_cast<double>(HOEHE) / f->height);
    const int w = std::max(BREITE, static_cast<int>(std::ceil(f->width * k)));
    const int h = std::max(HOEHE, static_cast<int>(std::ceil(f->height * k)));
    return Bild{w, h, umrechnen(f, w, h, AV_PIX_FMT_RGB24, SWS_AREA, 3)};
  } catch (const std::exception&) {
    return Bild{f->width, f->height, umrechnen(f, f->width, f->height, AV_PIX_FMT_RGB24, SWS_BICUBIC, 3)};
  }
}

// libjpeg reports errors through a jump: no C++ exception may cross its C frames.
// The output buffer lives beside the jump so it is read from memory after one.
struct JpegFehler {
  jpeg_error_mgr mgr;
  std::jmp_buf sprung;
  unsigned char* puffer = nullptr;
  unsigned long groesse = 0;
};

std::string jpeg(const Bild& b) {
  jpeg_compress_struct c{};
  JpegFehler fehler{};
  c.err = jpeg_std_error(&fehler.mgr);
  fehler.mgr.error_exit = [](j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFehler*>(info->err)->sprung, 1); };
  if (setjmp(fehler.sprung)) {
    jpeg_destroy_compress(&c);
    std::free(fehler.puffer);
    throw std::runtime_error("JPEG nicht schreibbar");
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &fehler.puffer, &fehler.groesse);
  c.image_width = static_cast<JDIMENSION>(b.breite);
  c.image_height = static_cast<JDIMENSION>(b.hoehe);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, JPEG_QUALITAET, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW zeile = const_cast<JSAMPROW>(b.rgb.data() + static_cast<std::size_t>(c.next_scanline) * b.breite * 3);
    jpeg_write_scanlines(&c, &zeile, 1);
  }
  jpeg_finish_compress(&c);
  std::string aus(reinterpret_cast<const char*>(fehler.puffer), fehler.groesse);
  jpeg_destroy_compress(&c);
  std::free(fehler.puffer);
  return aus;
}

}  // namespace

std::optional<Grau> _grau_klein(const AVFrame* frame) {
  const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format));
  if (!name) return std::nullopt;
  const std::string n = name;
  if (std::find(std::begin(LUMA_ZUERST), std::end(LUMA_ZUERST), n) == std::end(LUMA_ZUERST) ||
      n.find("10") != std::string::npos)
    return std::nullopt;
  const int w = frame->width, h = frame->height;
  const int s = std::max(1, w / 320);
  const int gh = h / s, gw = w / s;
  if (gh < 2 || gw < 2) return std::nullopt;
  Grau g{gh, gw, std::vector<float>(static_cast<std::size_t>(gh) * gw, 0.0f)};
  const bool voll = n.rfind("yuvj", 0) == 0 || n == "gray";
  for (int r = 0; r < gh; ++r) {
    for (int c = 0; c < gw; ++c) {
      float summe = 0.0f;
      for (int y = 0; y < s; ++y) {
        const std::uint8_t* zeile = frame->data[0] + static_cast<std::ptrdiff_t>(r * s + y) * frame->linesize[0];
        for (int x = 0; x < s; ++x) summe += zeile[c * s + x];
      }
      float v = summe / static_cast<float>(s * s);
      if (!voll) v = std::clamp((v - 16.0f) * 1.1643835616438356f, 0.0f, 255.0f);
      g.werte[static_cast<std::size_t>(r) * gw + c] = v;
    }
  }
  return g;
}

std::pair<double, double> _bewerte(const Grau& g) {
  double summe = 0.0;
  for (float v : g.werte) summe += v;
  const double hell = g.werte.empty() ? 0.0 : summe / static_cast<double>(g.werte.size());
  double waag = 0.0, senk = 0.0;
  std::int64_t nw = 0, ns = 0;
  for (int r = 0; r < g.zeilen; ++r) {
    for (int c = 0; c < g.spalten; ++c) {
      const float v = g.werte[static_cast<std::size_t>(r) * g.spalten + c];
      if (c + 1 < g.spalten) {
        waag += std::fabs(g.werte[static_cast<std::size_t>(r) * g.spalten + c + 1] - v);
        ++nw;
      }
      if (r + 1 < g.zeilen) {
        senk += std::fabs(g.werte[static_cast<std::size_t>(r + 1) * g.spalten + c] - v);
        ++ns;
      }
    }
  }
  const double kante = ((nw ? waag / static_cast<double>(nw) : 0.0) + (ns ? senk / static_cast<double>(ns) : 0.0)) / 255.0;
  return {hell, kante};
}

Bild _mitte(const Bild& bild) {
  Bild b = bild;
  if (b.breite != BREITE || b.hoehe != HOEHE) {
    const double f = std::max(static_cast<double>(BREITE) / b.breite, static_cast<double>(HOEHE) / b.hoehe);
    const int w = std::max(BREITE, static_cast<int>(std::nearbyint(b.breite * f)));
    const int h = std::max(HOEHE, static_cast<int>(std::nearbyint(b.hoehe * f)));
    if (w != b.breite || h != b.hoehe) b = skaliere(b, w, h, SWS_LANCZOS);
  }
  const int links = (b.breite - BREITE) / 2, oben = (b.hoehe - HOEHE) / 2;
  Bild aus{BREITE, HOEHE, std::vector<std::uint8_t>(static_cast<std::size_t>(BREITE) * HOEHE * 3)};
  for (int y = 0; y < HOEHE; ++y)
    std::memcpy(aus.rgb.data() + static_cast<std::size_t>(y) * BREITE * 3,
                b.rgb.data() + (static_cast<std::size_t>(y + oben) * b.breite + links) * 3, BREITE * 3);
  return aus;
}

std::optional<Bild> waehle_standbild(const fs::path& video, const Stop& stop) {
  Eingang e;
  if (!e.pkt || !e.frame) throw std::bad_alloc();
  if (avformat_open_input(&e.ctx, video.c_str(), nullptr, nullptr) < 0)
    throw std::system_error(std::make_error_code(std::errc::io_error), "Video nicht lesbar");
  if (avformat_find_stream_info(e.ctx, nullptr) < 0)
    throw std::system_error(std::make_error_code(std::errc::io_error), "Video nicht lesbar");
  int nr = -1;
  for (unsigned i = 0; i < e.ctx->nb_streams; ++i) {
    if (e.ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      nr = static_cast<int>(i);
      break;
    }
  }
  if (nr < 0) return std::nullopt;
  AVStream* s = e.ctx->streams[nr];
  double dauer = 0.0;
  if (e.ctx->duration != AV_NOPTS_VALUE && e.ctx->duration != 0) {
    dauer = static_cast<double>(e.ctx->duration) / 1000000.0;
  } else if (s->duration != AV_NOPTS_VALUE && s->duration != 0 && s->time_base.num != 0) {
    dauer = static_cast<double>(s->duration) * av_q2d(s->time_base);
  }
  std::vector<std::optional<double>> ziele;
  if (dauer > 0.0) {
    for (double k : KANDIDATEN) ziele.emplace_back(dauer * k);
  } else {
    ziele.assign(3, std::nullopt);
  }
  const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id);
  if (!codec) return std::nullopt;
  e.dec = avcodec_alloc_context3(codec);
  if (!e.dec || avcodec_parameters_to_context(e.dec, s->codecpar) < 0) return std::nullopt;
  e.dec->skip_frame = AVDISCARD_NONKEY;
  e.dec->thread_count = 1;
  if (avcodec_open2(e.dec, codec, nullptr) < 0) return std::nullopt;
  std::set<std::int64_t> gesehen;
  std::optional<Bild> beste;
  std::optional<std::pair<bool, double>> beste_wertung;
  for (const auto& t : ziele) {
    if (stop && stop()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    try {
      if (t) {
        if (av_seek_frame(e.ctx, -1, static_cast<std::int64_t>(std::max(0.0, *t) * 1000000), AVSEEK_FLAG_BACKWARD) < 0)
          throw std::runtime_error("Suchen misslungen");
        avcodec_flush_buffers(e.dec);
      }
      bool da = false;
      while (!da) {
        const int r = av_read_frame(e.ctx, e.pkt);
        if (r < 0) {
          avcodec_send_packet(e.dec, nullptr);  // drain what the decoder holds
          da = avcodec_receive_frame(e.dec, e.frame) >= 0;
          break;
        }
        if (e.pkt->stream_index == nr) {
          const int g = avcodec_send_packet(e.dec, e.pkt);
          av_packet_unref(e.pkt);
          if (g < 0 && g != AVERROR(EAGAIN)) throw std::runtime_error("Dekodieren misslungen");
          da = avcodec_receive_frame(e.dec, e.frame) >= 0;
        } else {
          av_packet_unref(e.pkt);
        }
      }
      if (!da) continue;
      const std::int64_t pts = e.frame->pts;
      if (pts != AV_NOPTS_VALUE) {
        if (!gesehen.insert(pts).second) {
          av_frame_unref(e.frame);
          continue;
        }
      }
      std::optional<std::pair<bool, double>> wertung;
      try {
        auto g = _grau_klein(e.frame);
        if (!g) {
          auto grau = umrechnen(e.frame, 320, 180, AV_PIX_FMT_GRAY8, SWS_BICUBIC, 1);
          g = Grau{180, 320, std::vector<float>(grau.begin(), grau.end())};
        }
        const auto [hell, kante] = _bewerte(*g);
        wertung = hell >= HELL_MIN ? std::make_pair(true, kante) : std::make_pair(false, hell);
      } catch (const std::exception&) {
      }
      if (wertung && (!beste_wertung || *wertung > *beste_wertung)) {
        beste_wertung = wertung;
        beste = vollbild(e.frame);
      }
      av_frame_unref(e.frame);
    } catch (const std::exception& fehler) {
      log().debug("Schluesselbild bei {} nicht lesbar: {}", t ? std::to_string(*t) : std::string("-"), fehler.what());
    }
  }
  return beste;
}

bool schreibe_vorschau(const fs::path& video, const fs::path& ziel, const Stop& stop) {
  const auto bild = waehle_standbild(video, stop);
  if (!bild || (stop && stop())) return false;
  const std::string bytes = jpeg(_mitte(*bild));
  std::error_code ec;
  fs::create_directories(ziel.parent_path(), ec);
  if (ec) throw std::system_error(ec, "Vorschau nicht schreibbar");
  atomic_file::Options o;
  o.partial = fs::path(ziel.string() + ".teil");
  if (auto e = atomic_file::replace(ziel, bytes, o)) throw std::system_error(e, "Vorschau nicht schreibbar");
  return true;
}

}  // namespace quorvel::sitzung_bibliothek
