#include "files/abschrift/dekodieren.h"

#include "core/file_ops.h"
#include "core/gerundet.h"
#include "core/wav.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

namespace quorvel::abschrift::dekodieren {

namespace fs = std::filesystem;
using fehler::AbschriftFehler;
using fehler::T;

namespace {

T satz_fehlt() { return T("abschrift.m.fehlt", "Die Datei gibt es nicht mehr. Wurde sie verschoben oder gelöscht?"); }

// The source's number among the sources: the technical cause goes to the
// log, which never names a file.
std::string quelle_nr(int nr) { return "Quelle " + std::to_string(nr + 1); }

// The three ways opening or reading a source can fail for the user.
AbschriftFehler oeffnen_fehler(int averror, int nr, const char* art) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(averror, text, sizeof text);
  const std::string technisch = quelle_nr(nr) + ": " + art + ": " + text + " (" + std::to_string(averror) + ")";
  if (averror == AVERROR(EACCES) || averror == AVERROR(EPERM)) {
    return AbschriftFehler(T("abschrift.m.zugriff", "Auf diese Datei darf Quorvel nicht zugreifen."), technisch,
                           "A-ZUGRIFF");
  }
  if (averror == AVERROR(ENOENT)) return AbschriftFehler(satz_fehlt(), technisch, "A-DATEI-FEHLT");
  return AbschriftFehler(
      T("abschrift.m.defekt", "Die Datei ist beschädigt oder in einer Form, die Quorvel nicht lesen kann."),
      technisch, "A-DEFEKT");
}

AbschriftFehler zu_lang() {
  return AbschriftFehler(T("abschrift.m.zuLang", "Das ist länger als {h} Stunden Ton. Teile es in kleinere Stücke.",
                           {{"h", std::int64_t{MAX_STUNDEN}}}),
                         {}, "A-ZU-LANG");
}

// A broken frame after the first sample: the source ends there.
struct Bruch {
  int averror;
  const char* art;
};

class Teildatei {
 public:
  Teildatei(fs::path pfad, std::int64_t max) : pfad_(std::move(pfad)), max_(max) {}
  void oeffne() {
    if (auto ec = w_.open(pfad_, false)) throw std::system_error(ec, "Teildatei");
    schreibe_roh(kopf(0));
  }
  // Samples of the current source; A-PLATZ when the disk refuses them.
  void schreibe(const std::int16_t* daten, std::size_t n, std::int64_t schon, std::int64_t& gesamt) {
    if (n == 0) return;
    schreibe_roh(std::string_view(reinterpret_cast<const char*>(daten), n * sizeof(std::int16_t)));
    gesamt += static_cast<std::int64_t>(n);
    if (schon + gesamt > max_) throw zu_lang();
  }
  void stille(std::int64_t rahmen) {
    static const std::vector<std::int16_t> sekunde(RATE, 0);
    while (rahmen > 0) {
      const auto n = static_cast<std::size_t>(std::min<std::int64_t>(rahmen, RATE));
      schreibe_roh(std::string_view(reinterpret_cast<const char*>(sekunde.data()), n * sizeof(std::int16_t)));
      rahmen -= static_cast<std::int64_t>(n);
    }
  }
  // The final header over the placeholder, then to disk.
  void schliesse(std::int64_t rahmen) {
    if (auto ec = w_.close()) throw std::system_error(ec, "Teildatei");
    const int fd = ::open(pfad_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "Teildatei");
    const std::string k = kopf(rahmen);
    const bool ok = ::pwrite(fd, k.data(), k.size(), 0) == static_cast<ssize_t>(k.size()) && ::fsync(fd) == 0;
    const int fehler_nr = errno;
    ::close(fd);
    if (!ok) throw std::system_error(fehler_nr, std::generic_category(), "Teildatei");
  }

 private:
  void schreibe_roh(std::string_view bytes) {
    if (auto ec = w_.write(bytes)) {
      const std::system_error ursache(ec, "Schreiben");
      throw AbschriftFehler(T("abschrift.m.platz", "Auf dem Laufwerk ist nicht genug Platz frei."),
                            file_ops::reason(ec), "A-PLATZ", std::make_exception_ptr(ursache));
    }
  }
  fs::path pfad_;
  std::int64_t max_;
  file_ops::Writer w_;
};

struct Container {
  AVFormatContext* f = nullptr;
  AVCodecContext* c = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* p = nullptr;
  AVFrame* fr = nullptr;
  ~Container() {
    av_frame_free(&fr);
    av_packet_free(&p);
    swr_free(&swr);
    avcodec_free_context(&c);
    avformat_close_input(&f);
  }
};

struct EineErgebnis {
  std::int64_t rahmen = 0;
  bool hat_video = false;
  bool abgeschnitten = false;
};

void pruefe(int r, const char* art) {
  if (r < 0) throw std::system_error(AVUNERROR(r) > 0 ? AVUNERROR(r) : EIO, std::generic_category(), art);
}

EineErgebnis eine(Teildatei& datei, const fs::path& q, std::int64_t schon, int nr, int n, const Optionen& o) {
  EineErgebnis e;
  Container k;
  if (const int r = o.oeffnen ? o.oeffnen(nr) : 0; r < 0) throw oeffnen_fehler(r, nr, "oeffnen");
  if (const int r = avformat_open_input(&k.f, q.c_str(), nullptr, nullptr); r < 0) {
    throw oeffnen_fehler(r, nr, "oeffnen");
  }
  if (const int r = avformat_find_stream_info(k.f, nullptr); r < 0) throw oeffnen_fehler(r, nr, "streams");
  int ton = -1;
  for (unsigned i = 0; i < k.f->nb_streams; ++i) {
    const auto typ = k.f->streams[i]->codecpar->codec_type;
    if (typ == AVMEDIA_TYPE_VIDEO) e.hat_video = true;
    if (typ == AVMEDIA_TYPE_AUDIO && ton < 0) ton = static_cast<int>(i);
  }
  if (ton < 0) throw AbschriftFehler(T("abschrift.m.keinTon", "In dieser Datei ist kein Ton."), quelle_nr(nr), "A-KEIN-TON");
  AVStream* st = k.f->streams[ton];
  double dauer = 0.0;
  if (k.f->duration != AV_NOPTS_VALUE && k.f->duration > 0) {
    dauer = static_cast<double>(k.f->duration) / AV_TIME_BASE;
  } else if (st->duration != AV_NOPTS_VALUE && st->duration > 0 && st->time_base.den) {
    dauer = static_cast<double>(st->duration) * av_q2d(st->time_base);
  }

  std::int64_t gesamt = 0;
  std::vector<std::int16_t> puffer;
  const auto wandle = [&](const AVFrame* fr) {
    const int platz = swr_get_out_samples(k.swr, fr ? fr->nb_samples : 0);
    if (platz <= 0) return;
    puffer.resize(static_cast<std::size_t>(platz));
    auto* aus = reinterpret_cast<std::uint8_t*>(puffer.data());
    const int m = swr_convert(k.swr, &aus, platz, fr ? const_cast<const std::uint8_t**>(fr->extended_data) : nullptr,
                              fr ? fr->nb_samples : 0);
    pruefe(m, "swr");
    datei.schreibe(puffer.data(), static_cast<std::size_t>(m), schon, gesamt);
  };

  double letzte = -1.0;
  std::int64_t frames = 0;
  try {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) throw Bruch{AVERROR_DECODER_NOT_FOUND, "decoder"};
    k.c = avcodec_alloc_context3(codec);
    if (!k.c) throw std::bad_alloc();
    pruefe(avcodec_parameters_to_context(k.c, st->codecpar), "parameter");
    k.c->pkt_timebase = st->time_base;
    if (const int r = avcodec_open2(k.c, codec, nullptr); r < 0) throw Bruch{r, "decoder"};
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    AVChannelLayout ein{};
    if (k.c->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || k.c->ch_layout.nb_channels == 0) {
      av_channel_layout_default(&ein, std::max(1, k.c->ch_layout.nb_channels));
    } else {
      pruefe(av_channel_layout_copy(&ein, &k.c->ch_layout), "layout");
    }
    const int r_swr = swr_alloc_set_opts2(&k.swr, &mono, AV_SAMPLE_FMT_S16, RATE, &ein, k.c->sample_fmt,
                                          k.c->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&ein);
    pruefe(r_swr, "swr");
    pruefe(swr_init(k.swr), "swr");
    k.p = av_packet_alloc();
    k.fr = av_frame_alloc();
    if (!k.p || !k.fr) throw std::bad_alloc();

    const auto empfange = [&] {
      for (;;) {
        const int r = avcodec_receive_frame(k.c, k.fr);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
        if (r < 0) throw Bruch{r, "dekodieren"};
        wandle(k.fr);
        const double zeit = k.fr->best_effort_timestamp != AV_NOPTS_VALUE
                                ? static_cast<double>(k.fr->best_effort_timestamp) * av_q2d(st->time_base)
                                : -1.0;
        av_frame_unref(k.fr);
        if (o.nach_frame) o.nach_frame(nr, frames);
        ++frames;
        fehler::pruefe_abbruch(o.abbruch);
        if (o.fortschritt && dauer > 0 && zeit >= 0) {
          const double anteil = (nr + std::clamp(zeit / dauer, 0.0, 1.0)) / n;
          if (anteil - letzte >= 0.002) {
            letzte = anteil;
            o.fortschritt(anteil);
          }
        }
      }
    };
    for (;;) {
      const int r = av_read_frame(k.f, k.p);
      if (r == AVERROR_EOF) break;
      if (r < 0) throw Bruch{r, "lesen"};
      if (k.p->stream_index == ton) {
        const int s = avcodec_send_packet(k.c, k.p);
        av_packet_unref(k.p);
        if (s < 0 && s != AVERROR(EAGAIN)) throw Bruch{s, "dekodieren"};
        empfange();
      } else {
        av_packet_unref(k.p);
      }
    }
    pruefe(avcodec_send_packet(k.c, nullptr), "dekodieren");
    empfange();
    wandle(nullptr);
  } catch (const AbschriftFehler&) {
    throw;
  } catch (const fehler::KonverterAbbruch&) {
    throw;
  } catch (const Bruch& b) {
    if (gesamt == 0) throw oeffnen_fehler(b.averror, nr, b.art);
    e.abgeschnitten = true;
  } catch (const std::system_error& x) {
    if (gesamt == 0) throw oeffnen_fehler(AVERROR(x.code().value()), nr, "dekodieren");
    e.abgeschnitten = true;
  } catch (const std::exception&) {
    if (gesamt == 0) throw oeffnen_fehler(AVERROR_INVALIDDATA, nr, "dekodieren");
    e.abgeschnitten = true;
  }
  if (gesamt == 0) {
    throw AbschriftFehler(T("abschrift.m.keinHoerbarerTon", "In dieser Datei ist kein hörbarer Ton."), quelle_nr(nr),
                          "A-KEIN-TON");
  }
  if (o.fortschritt) o.fortschritt(static_cast<double>(nr + 1) / n);
  e.rahmen = gesamt;
  return e;
}

}  // namespace

std::string kopf(std::int64_t rahmen) {
  return ::quorvel::wav::kopf16(static_cast<std::uint32_t>(2 * rahmen), RATE);
}

Json dekodiere_in_wav(const std::vector<fs::path>& quellen, const fs::path& ziel, const Optionen& o) {
  if (quellen.empty()) throw AbschriftFehler(T("abschrift.m.keineDatei", "Es ist keine Datei ausgewählt."), {}, "A-LEER");
  if (auto ec = file_ops::create_directories(ziel.parent_path())) throw std::system_error(ec, "Zielordner");
  const fs::path teil = ziel.string() + ".teil";
  const auto luecke = static_cast<std::int64_t>(o.luecke_s * RATE);
  std::int64_t rahmen = 0;
  Json teile = Json::array();
  bool abgeschnitten = false;
  try {
    Teildatei datei(teil, o.max_rahmen);
    datei.oeffne();
    const int n = static_cast<int>(quellen.size());
    for (int nr = 0; nr < n; ++nr) {
      const fs::path& q = quellen[static_cast<std::size_t>(nr)];
      fehler::pruefe_abbruch(o.abbruch);
      std::error_code ec;
      if (!fs::is_regular_file(q, ec)) throw AbschriftFehler(satz_fehlt(), quelle_nr(nr), "A-DATEI-FEHLT");
      const auto groesse = fs::file_size(q, ec);
      if (ec) throw std::system_error(ec, "Quellgroesse");
      if (groesse == 0) {
        throw AbschriftFehler(T("abschrift.m.leer", "Die Datei ist leer, es steht nichts darin."), quelle_nr(nr), "A-LEER");
      }
      if (nr > 0 && luecke > 0) {
        datei.stille(luecke);
        rahmen += luecke;
      }
      const std::int64_t versatz = rahmen;
      const EineErgebnis e = eine(datei, q, rahmen, nr, n, o);
      rahmen += e.rahmen;
      if (rahmen > o.max_rahmen) throw zu_lang();
      abgeschnitten = abgeschnitten || e.abgeschnitten;
      Json t = Json::object();
      t["pfad"] = q.string();
      t["dauer_s"] = zahl::gerundet(static_cast<double>(e.rahmen) / RATE, 3);
      t["versatz_s"] = zahl::gerundet(static_cast<double>(versatz) / RATE, 3);
      t["hat_video"] = e.hat_video;
      t["abgeschnitten"] = e.abgeschnitten;
      teile.push_back(std::move(t));
    }
    datei.schliesse(rahmen);
    if (auto ec = file_ops::rename(teil, ziel)) throw std::system_error(ec, "Ziel");
  } catch (...) {
    file_ops::remove(teil);
    throw;
  }
  Json r = Json::object();
  r["dauer_s"] = zahl::gerundet(static_cast<double>(rahmen) / RATE, 3);
  r["rahmen"] = rahmen;
  r["teile"] = std::move(teile);
  r["abgeschnitten"] = abgeschnitten;
  return r;
}

}  // namespace quorvel::abschrift::dekodieren
