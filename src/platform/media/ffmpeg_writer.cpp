extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>

#include "platform/media/ffmpeg.h"

namespace quorvel::platform::media::ffmpeg {

void still() {
  // The libraries' own messages can name files; failures come back as codes.
  static std::once_flag einmal;
  std::call_once(einmal, [] { av_log_set_level(AV_LOG_QUIET); });
}

HRESULT code_of(int av_error) {
  if (av_error == AVERROR(ENOENT)) return HR_FILE_NOT_FOUND;
  if (av_error == AVERROR(EACCES) || av_error == AVERROR(EPERM)) return E_ACCESSDENIED;
  if (av_error == AVERROR(ENOMEM)) return E_OUTOFMEMORY;
  if (av_error == AVERROR(EINVAL)) return E_INVALIDARG;
  if (av_error == AVERROR_INVALIDDATA) return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
  return E_FAIL;
}

namespace {

// Sample times count 100 ns; the video streams keep that base, so times one
// step apart stay apart in the file.
constexpr AVRational ZEHNTEL_MIKRO{1, 10'000'000};

// The levels the AAC encoder of the framework takes, in average bytes per
// second; anything else it refuses.
bool aac_nimmt(std::uint32_t rate, std::uint32_t kanaele, std::uint32_t bytes_je_s) {
  const bool rate_ok = rate == 44100 || rate == 48000;
  const bool kanaele_ok = kanaele == 1 || kanaele == 2;
  const bool stufe_ok = bytes_je_s == 12000 || bytes_je_s == 16000 || bytes_je_s == 20000 || bytes_je_s == 24000;
  return rate_ok && kanaele_ok && stufe_ok;
}

std::uint32_t zahl(const MediaType& t, const GUID& key) {
  std::uint32_t v = 0;
  t.GetUINT32(key, &v);
  return v;
}

std::pair<std::uint32_t, std::uint32_t> paar(const MediaType& t, const GUID& key) {
  std::uint64_t v = 0;
  t.GetUINT64(key, &v);
  return {static_cast<std::uint32_t>(v >> 32), static_cast<std::uint32_t>(v)};
}

GUID kennung(const MediaType& t, const GUID& key) {
  GUID g;
  t.GetGUID(key, &g);
  return g;
}

std::u16string u16(const char* text) {
  std::u16string aus;
  for (const char* p = text ? text : ""; *p; ++p) aus.push_back(static_cast<unsigned char>(*p));
  return aus;
}

enum class Art { offen, bild_kodiert, bild_durch, ton_kodiert };

struct Strom {
  MediaType aus;
  Art art = Art::offen;
  AVCodecContext* enc = nullptr;
  AVBufferRef* hw_geraet = nullptr;
  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  AVAudioFifo* fifo = nullptr;
  AVFrame* bild = nullptr;
  AVStream* st = nullptr;
  AVRational basis{1, 1};
  int ein_breite = 0, ein_hoehe = 0, ein_schritt = 0;
  int breite = 0, hoehe = 0, kanaele = 0, rate = 0;
  std::int64_t ton_pts = 0;
  // How long each picture handed to the encoder lasts, by its time: the
  // encoder's packets do not carry it, and without it the muxer gives the
  // last picture no time at all, so players drop it.
  std::map<std::int64_t, std::int64_t> dauern;
  std::vector<std::uint8_t> kopf;
  std::u16string name, url;

  ~Strom() {
    av_frame_free(&bild);
    av_audio_fifo_free(fifo);
    swr_free(&swr);
    sws_freeContext(sws);
    avcodec_free_context(&enc);
    av_buffer_unref(&hw_geraet);
  }
};

class FfWriter final : public SinkWriter {
 public:
  FfWriter(std::string path, const AVOutputFormat* format, bool fragmented, bool hardware, bool d3d)
      : path_(std::move(path)), format_(format), fragmented_(fragmented), hardware_(hardware), d3d_(d3d) {}

  ~FfWriter() override {
    // Without Finalize the index of a plain file is missing; a fragmented
    // file keeps every fragment already on disk.
    if (ctx_) {
      if (ctx_->pb) avio_closep(&ctx_->pb);
      avformat_free_context(ctx_);
    }
  }

  HRESULT AddStream(const MediaType& output, std::uint32_t* index) override {
    if (!index) return E_INVALIDARG;
    if (ctx_) return MF_E_INVALIDREQUEST;
    const GUID haupt = kennung(output, MF_MT_MAJOR_TYPE);
    const GUID unter = kennung(output, MF_MT_SUBTYPE);
    const bool bild = haupt == MFMediaType_Video && unter == MFVideoFormat_H264;
    const bool ton = haupt == MFMediaType_Audio && unter == MFAudioFormat_AAC;
    if (!bild && !ton) return MF_E_INVALIDMEDIATYPE;
    auto s = std::make_unique<Strom>();
    s->aus = output;
    stroeme_.push_back(std::move(s));
    *index = static_cast<std::uint32_t>(stroeme_.size() - 1);
    return S_OK;
  }

  HRESULT SetInputMediaType(std::uint32_t index, const MediaType& input, const Attributes*) override {
    if (index >= stroeme_.size()) return MF_E_INVALIDSTREAMNUMBER;
    if (ctx_) return MF_E_INVALIDREQUEST;
    Strom& s = *stroeme_[index];
    if (s.art != Art::offen) return MF_E_INVALIDREQUEST;
    const GUID unter = kennung(input, MF_MT_SUBTYPE);
    if (kennung(s.aus, MF_MT_MAJOR_TYPE) == MFMediaType_Video) {
      if (unter == MFVideoFormat_RGB32) return bild_kodierer(s, input);
      if (unter == MFVideoFormat_H264) return bild_durch(s, input);
      return MF_E_INVALIDMEDIATYPE;
    }
    if (unter == MFAudioFormat_PCM) return ton_kodierer(s, input);
    return MF_E_INVALIDMEDIATYPE;
  }

  HRESULT BeginWriting() override {
    if (ctx_ || stroeme_.empty()) return MF_E_INVALIDREQUEST;
    for (const auto& s : stroeme_) {
      if (s->art == Art::offen) return MF_E_INVALIDMEDIATYPE;
    }
    int r = avformat_alloc_output_context2(&ctx_, format_, nullptr, path_.c_str());
    if (r < 0 || !ctx_) return code_of(r);
    for (auto& s : stroeme_) {
      s->st = avformat_new_stream(ctx_, nullptr);
      if (!s->st) return E_OUTOFMEMORY;
      if (s->enc) {
        r = avcodec_parameters_from_context(s->st->codecpar, s->enc);
        if (r < 0) return code_of(r);
        s->st->time_base = s->enc->time_base;
      } else {
        AVCodecParameters* p = s->st->codecpar;
        p->codec_type = AVMEDIA_TYPE_VIDEO;
        p->codec_id = AV_CODEC_ID_H264;
        p->width = s->breite;
        p->height = s->hoehe;
        p->extradata = static_cast<std::uint8_t*>(av_mallocz(s->kopf.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!p->extradata) return E_OUTOFMEMORY;
        std::memcpy(p->extradata, s->kopf.data(), s->kopf.size());
        p->extradata_size = static_cast<int>(s->kopf.size());
        s->st->time_base = ZEHNTEL_MIKRO;
      }
    }
    r = avio_open(&ctx_->pb, path_.c_str(), AVIO_FLAG_WRITE);
    if (r < 0) return code_of(r);
    AVDictionary* optionen = nullptr;
    if (fragmented_) av_dict_set(&optionen, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    r = avformat_write_header(ctx_, &optionen);
    av_dict_free(&optionen);
    if (r < 0) return code_of(r);
    begonnen_ = true;
    return S_OK;
  }

  HRESULT WriteSample(std::uint32_t index, const Sample& sample) override {
    if (!begonnen_ || fertig_) return MF_E_INVALIDREQUEST;
    if (index >= stroeme_.size()) return MF_E_INVALIDSTREAMNUMBER;
    Strom& s = *stroeme_[index];
    std::shared_ptr<MediaBuffer> puffer;
    if (const HRESULT h = sample.ConvertToContiguousBuffer(&puffer); h < 0) return h;
    std::uint32_t laenge = 0;
    puffer->GetCurrentLength(&laenge);
    std::int64_t zeit = 0, dauer = 0;
    sample.GetSampleTime(&zeit);
    sample.GetSampleDuration(&dauer);
    switch (s.art) {
      case Art::bild_kodiert:
        return bild_schreiben(s, puffer->data(), laenge, zeit, dauer);
      case Art::bild_durch: {
        std::uint32_t schluessel = 0;
        sample.GetUINT32(MFSampleExtension_CleanPoint, &schluessel);
        return durch_schreiben(s, puffer->data(), laenge, zeit, dauer, schluessel != 0);
      }
      case Art::ton_kodiert:
        return ton_schreiben(s, puffer->data(), laenge);
      case Art::offen:
        break;
    }
    return MF_E_INVALIDREQUEST;
  }

  HRESULT SendStreamTick(std::uint32_t index, std::int64_t) override {
    // The MP4 muxer bridges a gap by the next sample's time; nothing to do.
    return index < stroeme_.size() ? S_OK : MF_E_INVALIDSTREAMNUMBER;
  }

  HRESULT Finalize() override {
    if (!begonnen_ || fertig_) return MF_E_INVALIDREQUEST;
    fertig_ = true;
    for (auto& s : stroeme_) {
      if (s->art == Art::ton_kodiert) {
        if (const HRESULT h = ton_rest(*s); h < 0) return h;
      }
      if (s->enc) {
        if (const HRESULT h = kodiere(*s, nullptr); h < 0) return h;
      }
    }
    int r = av_write_trailer(ctx_);
    const int z = avio_closep(&ctx_->pb);
    if (r >= 0) r = z;
    return r < 0 ? code_of(r) : S_OK;
  }

  HRESULT GetServiceForStream(std::uint32_t index, std::shared_ptr<Attributes>* encoder) override {
    if (!encoder) return E_INVALIDARG;
    if (index >= stroeme_.size()) return MF_E_INVALIDSTREAMNUMBER;
    const Strom& s = *stroeme_[index];
    if (!s.enc) return MF_E_UNSUPPORTED_SERVICE;
    auto a = std::make_shared<Attributes>();
    a->SetString(MFT_FRIENDLY_NAME_Attribute, s.name);
    if (!s.url.empty()) a->SetString(MFT_ENUM_HARDWARE_URL_Attribute, s.url);
    *encoder = std::move(a);
    return S_OK;
  }

 private:
  HRESULT bild_kodierer(Strom& s, const MediaType& input) {
    const auto [ein_b, ein_h] = paar(input, MF_MT_FRAME_SIZE);
    const auto [aus_b, aus_h] = paar(s.aus, MF_MT_FRAME_SIZE);
    const auto [fps, fps_nenner] = paar(s.aus, MF_MT_FRAME_RATE);
    if (ein_b == 0 || ein_h == 0 || aus_b == 0 || aus_h == 0 || fps == 0 || fps_nenner == 0) {
      return MF_E_INVALIDMEDIATYPE;
    }
    // No graphics device to take textures from on this system.
    if (d3d_) return MF_E_UNSUPPORTED_D3D_TYPE;
    const bool karte = hardware_;
    const AVCodec* codec = avcodec_find_encoder_by_name(karte ? "h264_vaapi" : "libx264");
    if (!codec) return MF_E_TOPO_CODEC_NOT_FOUND;
    if (karte) {
      if (av_hwdevice_ctx_create(&s.hw_geraet, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0) < 0) {
        return MF_E_TOPO_CODEC_NOT_FOUND;
      }
    }
    s.enc = avcodec_alloc_context3(codec);
    if (!s.enc) return E_OUTOFMEMORY;
    s.enc->width = static_cast<int>(aus_b);
    s.enc->height = static_cast<int>(aus_h);
    s.enc->time_base = ZEHNTEL_MIKRO;
    s.enc->framerate = AVRational{static_cast<int>(fps), static_cast<int>(fps_nenner)};
    s.enc->bit_rate = zahl(s.aus, MF_MT_AVG_BITRATE);
    s.enc->max_b_frames = 0;
    // A fragment closes at each key frame: one every two seconds keeps a
    // torn file's loss small.
    s.enc->gop_size = static_cast<int>(2 * fps / fps_nenner);
    if (format_->flags & AVFMT_GLOBALHEADER) s.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVPixelFormat ziel = AV_PIX_FMT_YUV420P;
    if (karte) {
      AVBufferRef* rahmen = av_hwframe_ctx_alloc(s.hw_geraet);
      if (!rahmen) return E_OUTOFMEMORY;
      auto* fc = reinterpret_cast<AVHWFramesContext*>(rahmen->data);
      fc->format = AV_PIX_FMT_VAAPI;
      fc->sw_format = AV_PIX_FMT_NV12;
      fc->width = s.enc->width;
      fc->height = s.enc->height;
      fc->initial_pool_size = 8;
      if (av_hwframe_ctx_init(rahmen) < 0) {
        av_buffer_unref(&rahmen);
        return MF_E_TOPO_CODEC_NOT_FOUND;
      }
      s.enc->hw_frames_ctx = rahmen;
      s.enc->pix_fmt = AV_PIX_FMT_VAAPI;
      ziel = AV_PIX_FMT_NV12;
    } else {
      s.enc->pix_fmt = AV_PIX_FMT_YUV420P;
      av_opt_set(s.enc->priv_data, "preset", "superfast", 0);
      av_opt_set(s.enc->priv_data, "tune", "zerolatency", 0);
    }
    if (const int r = avcodec_open2(s.enc, codec, nullptr); r < 0) {
      avcodec_free_context(&s.enc);
      return karte ? MF_E_TOPO_CODEC_NOT_FOUND : code_of(r);
    }
    const std::uint32_t schritt = zahl(input, MF_MT_DEFAULT_STRIDE);
    s.ein_breite = static_cast<int>(ein_b);
    s.ein_hoehe = static_cast<int>(ein_h);
    s.ein_schritt = schritt ? static_cast<int>(schritt) : s.ein_breite * 4;
    s.breite = s.enc->width;
    s.hoehe = s.enc->height;
    s.sws = sws_getContext(s.ein_breite, s.ein_hoehe, AV_PIX_FMT_BGRA, s.breite, s.hoehe, ziel, SWS_BILINEAR,
                           nullptr, nullptr, nullptr);
    s.bild = av_frame_alloc();
    if (!s.sws || !s.bild) return E_OUTOFMEMORY;
    s.bild->format = ziel;
    s.bild->width = s.breite;
    s.bild->height = s.hoehe;
    if (av_frame_get_buffer(s.bild, 0) < 0) return E_OUTOFMEMORY;
    s.name = u16(codec->long_name ? codec->long_name : codec->name);
    if (karte) s.url = u16(codec->name);
    s.basis = ZEHNTEL_MIKRO;
    s.art = Art::bild_kodiert;
    return S_OK;
  }

  HRESULT bild_durch(Strom& s, const MediaType& input) {
    const auto [b, h] = paar(input, MF_MT_FRAME_SIZE);
    std::vector<std::uint8_t> kopf;
    if (b == 0 || h == 0 || input.GetBlob(MF_MT_MPEG_SEQUENCE_HEADER, &kopf) < 0 || kopf.empty()) {
      return MF_E_INVALIDMEDIATYPE;
    }
    s.breite = static_cast<int>(b);
    s.hoehe = static_cast<int>(h);
    s.kopf = std::move(kopf);
    s.basis = ZEHNTEL_MIKRO;
    s.art = Art::bild_durch;
    return S_OK;
  }

  HRESULT ton_kodierer(Strom& s, const MediaType& input) {
    const std::uint32_t rate = zahl(s.aus, MF_MT_AUDIO_SAMPLES_PER_SECOND);
    const std::uint32_t kanaele = zahl(s.aus, MF_MT_AUDIO_NUM_CHANNELS);
    const std::uint32_t stufe = zahl(s.aus, MF_MT_AUDIO_AVG_BYTES_PER_SECOND);
    if (zahl(input, MF_MT_AUDIO_SAMPLES_PER_SECOND) != rate || zahl(input, MF_MT_AUDIO_NUM_CHANNELS) != kanaele ||
        zahl(input, MF_MT_AUDIO_BITS_PER_SAMPLE) != 16 || !aac_nimmt(rate, kanaele, stufe)) {
      return MF_E_INVALIDMEDIATYPE;
    }
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) return MF_E_TOPO_CODEC_NOT_FOUND;
    s.enc = avcodec_alloc_context3(codec);
    if (!s.enc) return E_OUTOFMEMORY;
    s.enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    s.enc->sample_rate = static_cast<int>(rate);
    av_channel_layout_default(&s.enc->ch_layout, static_cast<int>(kanaele));
    s.enc->bit_rate = static_cast<std::int64_t>(stufe) * 8;
    s.enc->time_base = AVRational{1, static_cast<int>(rate)};
    if (format_->flags & AVFMT_GLOBALHEADER) s.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int r = avcodec_open2(s.enc, codec, nullptr); r < 0) return code_of(r);
    if (swr_alloc_set_opts2(&s.swr, &s.enc->ch_layout, AV_SAMPLE_FMT_FLTP, s.enc->sample_rate, &s.enc->ch_layout,
                            AV_SAMPLE_FMT_S16, s.enc->sample_rate, 0, nullptr) < 0 ||
        swr_init(s.swr) < 0) {
      return E_OUTOFMEMORY;
    }
    s.fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, static_cast<int>(kanaele), s.enc->frame_size * 2);
    if (!s.fifo) return E_OUTOFMEMORY;
    s.kanaele = static_cast<int>(kanaele);
    s.rate = static_cast<int>(rate);
    s.name = u16(codec->long_name ? codec->long_name : codec->name);
    s.basis = s.enc->time_base;
    s.art = Art::ton_kodiert;
    return S_OK;
  }

  HRESULT schreibe_paket(Strom& s, AVPacket* p) {
    p->stream_index = s.st->index;
    av_packet_rescale_ts(p, s.basis, s.st->time_base);
    const int r = av_interleaved_write_frame(ctx_, p);
    return r < 0 ? code_of(r) : S_OK;
  }

  HRESULT kodiere(Strom& s, AVFrame* f) {
    int r = avcodec_send_frame(s.enc, f);
    if (r < 0 && r != AVERROR_EOF) return code_of(r);
    AVPacket* p = av_packet_alloc();
    if (!p) return E_OUTOFMEMORY;
    HRESULT h = S_OK;
    while ((r = avcodec_receive_packet(s.enc, p)) >= 0) {
      if (const auto it = s.dauern.find(p->pts); it != s.dauern.end()) {
        if (p->duration <= 0) p->duration = it->second;
        s.dauern.erase(s.dauern.begin(), std::next(it));
      }
      h = schreibe_paket(s, p);
      av_packet_unref(p);
      if (h < 0) break;
    }
    av_packet_free(&p);
    if (h < 0) return h;
    return r == AVERROR(EAGAIN) || r == AVERROR_EOF ? S_OK : code_of(r);
  }

  HRESULT bild_schreiben(Strom& s, const std::uint8_t* daten, std::uint32_t laenge, std::int64_t zeit,
                         std::int64_t dauer) {
    if (static_cast<std::uint64_t>(laenge) < static_cast<std::uint64_t>(s.ein_schritt) * s.ein_hoehe) {
      return E_INVALIDARG;
    }
    AVFrame* ziel = s.bild;
    AVFrame* karte = nullptr;
    if (av_frame_make_writable(ziel) < 0) return E_OUTOFMEMORY;
    const std::uint8_t* quellen[4] = {daten, nullptr, nullptr, nullptr};
    const int schritte[4] = {s.ein_schritt, 0, 0, 0};
    sws_scale(s.sws, quellen, schritte, 0, s.ein_hoehe, ziel->data, ziel->linesize);
    if (s.enc->hw_frames_ctx) {
      karte = av_frame_alloc();
      if (!karte || av_hwframe_get_buffer(s.enc->hw_frames_ctx, karte, 0) < 0 ||
          av_hwframe_transfer_data(karte, ziel, 0) < 0) {
        av_frame_free(&karte);
        return E_FAIL;
      }
      ziel = karte;
    }
    ziel->pts = zeit;
    if (dauer > 0) s.dauern[zeit] = dauer;
    const HRESULT h = kodiere(s, ziel);
    av_frame_free(&karte);
    return h;
  }

  HRESULT durch_schreiben(Strom& s, const std::uint8_t* daten, std::uint32_t laenge, std::int64_t zeit,
                          std::int64_t dauer, bool schluessel) {
    AVPacket* p = av_packet_alloc();
    if (!p || av_new_packet(p, static_cast<int>(laenge)) < 0) {
      av_packet_free(&p);
      return E_OUTOFMEMORY;
    }
    if (laenge) std::memcpy(p->data, daten, laenge);
    p->pts = zeit;
    p->dts = zeit;
    p->duration = dauer;
    if (schluessel) p->flags |= AV_PKT_FLAG_KEY;
    const HRESULT h = schreibe_paket(s, p);
    av_packet_free(&p);
    return h;
  }

  HRESULT ton_rahmen(Strom& s, int n) {
    AVFrame* f = av_frame_alloc();
    if (!f) return E_OUTOFMEMORY;
    f->nb_samples = n;
    f->format = AV_SAMPLE_FMT_FLTP;
    f->sample_rate = s.rate;
    av_channel_layout_copy(&f->ch_layout, &s.enc->ch_layout);
    HRESULT h = av_frame_get_buffer(f, 0) < 0 ? E_OUTOFMEMORY : S_OK;
    if (h >= 0 && av_audio_fifo_read(s.fifo, reinterpret_cast<void**>(f->data), n) < n) h = E_FAIL;
    if (h >= 0) {
      f->pts = s.ton_pts;
      s.ton_pts += n;
      h = kodiere(s, f);
    }
    av_frame_free(&f);
    return h;
  }

  HRESULT ton_schreiben(Strom& s, const std::uint8_t* daten, std::uint32_t laenge) {
    const int n = static_cast<int>(laenge / static_cast<std::uint32_t>(s.kanaele * 2));
    if (n == 0) return S_OK;
    std::uint8_t** ebenen = nullptr;
    if (av_samples_alloc_array_and_samples(&ebenen, nullptr, s.kanaele, n, AV_SAMPLE_FMT_FLTP, 0) < 0) {
      return E_OUTOFMEMORY;
    }
    const std::uint8_t* ein[1] = {daten};
    const int m = swr_convert(s.swr, ebenen, n, ein, n);
    HRESULT h = m < 0 ? E_FAIL : S_OK;
    if (h >= 0 && av_audio_fifo_write(s.fifo, reinterpret_cast<void**>(ebenen), m) < m) h = E_OUTOFMEMORY;
    av_freep(&ebenen[0]);
    av_freep(&ebenen);
    while (h >= 0 && av_audio_fifo_size(s.fifo) >= s.enc->frame_size) h = ton_rahmen(s, s.enc->frame_size);
    return h;
  }

  HRESULT ton_rest(Strom& s) {
    const int rest = av_audio_fifo_size(s.fifo);
    if (rest == 0) return S_OK;
    if (s.enc->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) return ton_rahmen(s, rest);
    // Padded with silence to a whole frame.
    std::vector<float> stille(static_cast<std::size_t>(s.enc->frame_size - rest), 0.0f);
    std::vector<void*> ebenen(static_cast<std::size_t>(s.kanaele), stille.data());
    av_audio_fifo_write(s.fifo, ebenen.data(), static_cast<int>(stille.size()));
    return ton_rahmen(s, s.enc->frame_size);
  }

  std::string path_;
  const AVOutputFormat* format_;
  bool fragmented_;
  bool hardware_;
  bool d3d_;
  AVFormatContext* ctx_ = nullptr;
  bool begonnen_ = false;
  bool fertig_ = false;
  std::vector<std::unique_ptr<Strom>> stroeme_;
};

}  // namespace

HRESULT open_writer(const std::string& path, bool fragmented, const Attributes* attributes, const MediaType* stream0,
                    std::shared_ptr<SinkWriter>* writer) {
  if (!writer) return E_INVALIDARG;
  still();
  const AVOutputFormat* format = fragmented ? av_guess_format("mp4", nullptr, nullptr)
                                            : av_guess_format(nullptr, path.c_str(), nullptr);
  if (!format) return MF_E_UNSUPPORTED_BYTESTREAM_TYPE;
  std::uint32_t hardware = 0;
  bool d3d = false;
  if (attributes) {
    attributes->GetUINT32(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS, &hardware);
    d3d = attributes->has(MF_SINK_WRITER_D3D_MANAGER);
  }
  auto w = std::make_shared<FfWriter>(path, format, fragmented, hardware != 0, d3d);
  if (stream0) {
    std::uint32_t index = 0;
    if (const HRESULT h = w->AddStream(*stream0, &index); h < 0) return h;
  }
  *writer = std::move(w);
  return S_OK;
}

}  // namespace quorvel::platform::media::ffmpeg
