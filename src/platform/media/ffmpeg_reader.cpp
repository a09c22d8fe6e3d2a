extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstring>

#include "platform/media/ffmpeg.h"

namespace quorvel::platform::media::ffmpeg {

namespace {

constexpr AVRational ZEHNTEL_MIKRO{1, 10'000'000};

std::uint64_t paar(std::uint32_t hoch, std::uint32_t tief) { return (std::uint64_t{hoch} << 32) | tief; }

GUID unterart(const AVCodecParameters& p) {
  switch (p.codec_id) {
    case AV_CODEC_ID_H264:
      return MFVideoFormat_H264;
    case AV_CODEC_ID_HEVC:
      return MFVideoFormat_HEVC;
    case AV_CODEC_ID_AAC:
      return MFAudioFormat_AAC;
    case AV_CODEC_ID_PCM_S16LE:
      return MFAudioFormat_PCM;
    default:
      // Something the framework has no name for: its own tag keeps it apart.
      return format_guid(p.codec_tag ? p.codec_tag : 0x7F000000u + static_cast<std::uint32_t>(p.codec_id));
  }
}

struct Strom {
  AVStream* st = nullptr;
  AVCodecContext* dec = nullptr;
  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  bool dekodiert = false;
  bool leer = false;  // the decoder has given its last frame
  std::shared_ptr<MediaType> aktuell;

  ~Strom() {
    swr_free(&swr);
    sws_freeContext(sws);
    avcodec_free_context(&dec);
  }
};

class FfReader final : public SourceReader {
 public:
  FfReader(std::string path, AVFormatContext* ctx) : path_(std::move(path)), ctx_(ctx) {
    stroeme_.resize(ctx_->nb_streams);
    for (unsigned i = 0; i < ctx_->nb_streams; ++i) {
      stroeme_[i] = std::make_unique<Strom>();
      stroeme_[i]->st = ctx_->streams[i];
    }
  }
  ~FfReader() override { avformat_close_input(&ctx_); }

  HRESULT GetPresentationAttribute(std::uint32_t index, const GUID& key, std::uint64_t* value) override {
    if (!value) return E_INVALIDARG;
    if (index != MF_SOURCE_READER_MEDIASOURCE || key != MF_PD_DURATION) return MF_E_ATTRIBUTENOTFOUND;
    if (ctx_->duration != AV_NOPTS_VALUE && ctx_->duration > 0) {
      *value = static_cast<std::uint64_t>(av_rescale_q(ctx_->duration, AV_TIME_BASE_Q, ZEHNTEL_MIKRO));
      return S_OK;
    }
    // A torn fragmented file has no duration in its header: its last
    // sample tells.
    return letzte_zeit(value);
  }

  HRESULT GetNativeMediaType(std::uint32_t index, std::uint32_t type_index,
                             std::shared_ptr<MediaType>* type) override {
    if (!type) return E_INVALIDARG;
    const int i = strom(index);
    if (i < 0) return MF_E_INVALIDSTREAMNUMBER;
    if (type_index > 0) return MF_E_NO_MORE_TYPES;
    *type = eigener(*stroeme_[static_cast<std::size_t>(i)]->st);
    return S_OK;
  }

  HRESULT SetCurrentMediaType(std::uint32_t index, const MediaType& type) override {
    const int i = strom(index);
    if (i < 0) return MF_E_INVALIDSTREAMNUMBER;
    Strom& s = *stroeme_[static_cast<std::size_t>(i)];
    GUID haupt, unter;
    type.GetGUID(MF_MT_MAJOR_TYPE, &haupt);
    type.GetGUID(MF_MT_SUBTYPE, &unter);
    const auto eigen = eigener(*s.st);
    GUID eigen_haupt, eigen_unter;
    eigen->GetGUID(MF_MT_MAJOR_TYPE, &eigen_haupt);
    eigen->GetGUID(MF_MT_SUBTYPE, &eigen_unter);
    if (haupt != eigen_haupt) return MF_E_INVALIDMEDIATYPE;
    if (unter == eigen_unter) {
      s.dekodiert = false;
      s.aktuell = eigen;
      return S_OK;
    }
    const bool bild = haupt == MFMediaType_Video && unter == MFVideoFormat_NV12;
    const bool ton = haupt == MFMediaType_Audio && unter == MFAudioFormat_PCM;
    if (!bild && !ton) return MF_E_INVALIDMEDIATYPE;
    const AVCodec* codec = avcodec_find_decoder(s.st->codecpar->codec_id);
    if (!codec) return MF_E_TOPO_CODEC_NOT_FOUND;
    avcodec_free_context(&s.dec);
    s.dec = avcodec_alloc_context3(codec);
    if (!s.dec) return E_OUTOFMEMORY;
    if (avcodec_parameters_to_context(s.dec, s.st->codecpar) < 0 || avcodec_open2(s.dec, codec, nullptr) < 0) {
      avcodec_free_context(&s.dec);
      return MF_E_TOPO_CODEC_NOT_FOUND;
    }
    s.dec->pkt_timebase = s.st->time_base;
    auto t = std::make_shared<MediaType>();
    t->SetGUID(MF_MT_MAJOR_TYPE, haupt);
    t->SetGUID(MF_MT_SUBTYPE, unter);
    const AVCodecParameters* p = s.st->codecpar;
    if (bild) {
      t->SetUINT64(MF_MT_FRAME_SIZE, paar(static_cast<std::uint32_t>(p->width), static_cast<std::uint32_t>(p->height)));
      t->SetUINT32(MF_MT_DEFAULT_STRIDE, static_cast<std::uint32_t>(p->width));
    } else {
      const int kanaele = p->ch_layout.nb_channels;
      t->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
      t->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, static_cast<std::uint32_t>(p->sample_rate));
      t->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, static_cast<std::uint32_t>(kanaele));
      t->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, static_cast<std::uint32_t>(kanaele * 2));
      t->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, static_cast<std::uint32_t>(p->sample_rate * kanaele * 2));
    }
    s.aktuell = std::move(t);
    s.dekodiert = true;
    s.leer = false;
    return S_OK;
  }

  HRESULT GetCurrentMediaType(std::uint32_t index, std::shared_ptr<MediaType>* type) override {
    if (!type) return E_INVALIDARG;
    const int i = strom(index);
    if (i < 0) return MF_E_INVALIDSTREAMNUMBER;
    Strom& s = *stroeme_[static_cast<std::size_t>(i)];
    *type = s.aktuell ? std::make_shared<MediaType>(*s.aktuell) : eigener(*s.st);
    return S_OK;
  }

  HRESULT ReadSample(std::uint32_t index, std::uint32_t, std::uint32_t* actual, std::uint32_t* flags,
                     std::int64_t* time, std::shared_ptr<Sample>* sample) override {
    if (!flags || !time || !sample) return E_INVALIDARG;
    const int i = strom(index);
    if (i < 0) return MF_E_INVALIDSTREAMNUMBER;
    if (actual) *actual = static_cast<std::uint32_t>(i);
    *flags = 0;
    sample->reset();
    Strom& s = *stroeme_[static_cast<std::size_t>(i)];
    return s.dekodiert ? lies_dekodiert(s, flags, time, sample) : lies_gespeichert(s, flags, time, sample);
  }

 private:
  int strom(std::uint32_t index) const {
    AVMediaType art = AVMEDIA_TYPE_UNKNOWN;
    if (index == MF_SOURCE_READER_FIRST_VIDEO_STREAM) art = AVMEDIA_TYPE_VIDEO;
    if (index == MF_SOURCE_READER_FIRST_AUDIO_STREAM) art = AVMEDIA_TYPE_AUDIO;
    if (art == AVMEDIA_TYPE_UNKNOWN) return index < stroeme_.size() ? static_cast<int>(index) : -1;
    for (std::size_t k = 0; k < stroeme_.size(); ++k) {
      const AVStream* st = stroeme_[k]->st;
      if (st->codecpar->codec_type == art && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        return static_cast<int>(k);
      }
    }
    return -1;
  }

  static std::shared_ptr<MediaType> eigener(const AVStream& st) {
    const AVCodecParameters* p = st.codecpar;
    auto t = std::make_shared<MediaType>();
    t->SetGUID(MF_MT_SUBTYPE, unterart(*p));
    if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
      t->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
      t->SetUINT64(MF_MT_FRAME_SIZE, paar(static_cast<std::uint32_t>(p->width), static_cast<std::uint32_t>(p->height)));
      if (st.avg_frame_rate.num > 0 && st.avg_frame_rate.den > 0) {
        t->SetUINT64(MF_MT_FRAME_RATE, paar(static_cast<std::uint32_t>(st.avg_frame_rate.num),
                                            static_cast<std::uint32_t>(st.avg_frame_rate.den)));
      }
      if (p->extradata_size > 0) {
        t->SetBlob(MF_MT_MPEG_SEQUENCE_HEADER, std::vector<std::uint8_t>(p->extradata, p->extradata + p->extradata_size));
      }
    } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
      t->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
      t->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, static_cast<std::uint32_t>(p->sample_rate));
      t->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, static_cast<std::uint32_t>(p->ch_layout.nb_channels));
      if (p->bits_per_coded_sample > 0) {
        t->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, static_cast<std::uint32_t>(p->bits_per_coded_sample));
      }
    }
    return t;
  }

  static std::shared_ptr<Sample> probe(const std::uint8_t* daten, std::size_t laenge, std::int64_t zeit,
                                       std::int64_t dauer) {
    auto b = std::make_shared<MediaBuffer>(static_cast<std::uint32_t>(laenge));
    std::uint8_t* ziel = nullptr;
    b->Lock(&ziel, nullptr, nullptr);
    if (laenge) std::memcpy(ziel, daten, laenge);
    b->Unlock();
    b->SetCurrentLength(static_cast<std::uint32_t>(laenge));
    auto s = std::make_shared<Sample>();
    s->AddBuffer(std::move(b));
    s->SetSampleTime(zeit);
    s->SetSampleDuration(dauer);
    return s;
  }

  // The next packet of stream `i`; packets of other streams are passed by.
  // 1 with a packet, 0 at the end, a failure code otherwise.
  HRESULT naechstes(int i, AVPacket* p) {
    for (;;) {
      const int r = av_read_frame(ctx_, p);
      if (r == AVERROR_EOF) return 0;
      if (r < 0) return code_of(r);
      if (p->stream_index == i) return 1;
      av_packet_unref(p);
    }
  }

  HRESULT lies_gespeichert(Strom& s, std::uint32_t* flags, std::int64_t* time, std::shared_ptr<Sample>* sample) {
    AVPacket* p = av_packet_alloc();
    if (!p) return E_OUTOFMEMORY;
    const HRESULT h = naechstes(s.st->index, p);
    if (h == 1) {
      const std::int64_t roh = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
      *time = roh == AV_NOPTS_VALUE ? 0 : av_rescale_q(roh, s.st->time_base, ZEHNTEL_MIKRO);
      auto probe_ = probe(p->data, static_cast<std::size_t>(p->size), *time,
                          av_rescale_q(p->duration, s.st->time_base, ZEHNTEL_MIKRO));
      if (p->flags & AV_PKT_FLAG_KEY) probe_->SetUINT32(MFSampleExtension_CleanPoint, 1);
      *sample = std::move(probe_);
    } else if (h == 0) {
      *flags |= MF_SOURCE_READERF_ENDOFSTREAM;
    }
    av_packet_free(&p);
    return h < 0 ? h : S_OK;
  }

  HRESULT lies_dekodiert(Strom& s, std::uint32_t* flags, std::int64_t* time, std::shared_ptr<Sample>* sample) {
    AVFrame* f = av_frame_alloc();
    AVPacket* p = av_packet_alloc();
    HRESULT h = f && p ? S_OK : E_OUTOFMEMORY;
    while (h >= 0) {
      const int r = avcodec_receive_frame(s.dec, f);
      if (r >= 0) {
        h = ausgeben(s, *f, time, sample);
        break;
      }
      if (r == AVERROR_EOF) {
        *flags |= MF_SOURCE_READERF_ENDOFSTREAM;
        break;
      }
      if (r != AVERROR(EAGAIN)) {
        h = code_of(r);
        break;
      }
      const HRESULT n = naechstes(s.st->index, p);
      if (n < 0) {
        h = n;
        break;
      }
      avcodec_send_packet(s.dec, n == 1 ? p : nullptr);
      av_packet_unref(p);
    }
    av_packet_free(&p);
    av_frame_free(&f);
    return h;
  }

  HRESULT ausgeben(Strom& s, AVFrame& f, std::int64_t* time, std::shared_ptr<Sample>* sample) {
    const std::int64_t roh = f.best_effort_timestamp != AV_NOPTS_VALUE ? f.best_effort_timestamp : f.pts;
    *time = roh == AV_NOPTS_VALUE ? 0 : av_rescale_q(roh, s.st->time_base, ZEHNTEL_MIKRO);
    const std::int64_t dauer = av_rescale_q(f.pkt_duration, s.st->time_base, ZEHNTEL_MIKRO);
    if (s.dec->codec_type == AVMEDIA_TYPE_VIDEO) {
      const int b = s.st->codecpar->width, h = s.st->codecpar->height;
      s.sws = sws_getCachedContext(s.sws, f.width, f.height, static_cast<AVPixelFormat>(f.format), b, h,
                                   AV_PIX_FMT_NV12, SWS_POINT, nullptr, nullptr, nullptr);
      if (!s.sws) return E_OUTOFMEMORY;
      std::vector<std::uint8_t> nv12(static_cast<std::size_t>(b) * h + static_cast<std::size_t>(b) * ((h + 1) / 2));
      std::uint8_t* ziele[4] = {nv12.data(), nv12.data() + static_cast<std::size_t>(b) * h, nullptr, nullptr};
      const int schritte[4] = {b, b, 0, 0};
      sws_scale(s.sws, f.data, f.linesize, 0, f.height, ziele, schritte);
      *sample = probe(nv12.data(), nv12.size(), *time, dauer);
      return S_OK;
    }
    const int kanaele = f.ch_layout.nb_channels;
    if (!s.swr) {
      if (swr_alloc_set_opts2(&s.swr, &f.ch_layout, AV_SAMPLE_FMT_S16, f.sample_rate, &f.ch_layout,
                              static_cast<AVSampleFormat>(f.format), f.sample_rate, 0, nullptr) < 0 ||
          swr_init(s.swr) < 0) {
        return E_OUTOFMEMORY;
      }
    }
    std::vector<std::uint8_t> pcm(static_cast<std::size_t>(f.nb_samples) * kanaele * 2);
    std::uint8_t* ziel[1] = {pcm.data()};
    const int m = swr_convert(s.swr, ziel, f.nb_samples, const_cast<const std::uint8_t**>(f.extended_data),
                              f.nb_samples);
    if (m < 0) return E_FAIL;
    pcm.resize(static_cast<std::size_t>(m) * kanaele * 2);
    *sample = probe(pcm.data(), pcm.size(), *time, dauer);
    return S_OK;
  }

  HRESULT letzte_zeit(std::uint64_t* value) {
    AVFormatContext* zweit = nullptr;
    if (const int r = avformat_open_input(&zweit, path_.c_str(), nullptr, nullptr); r < 0) return code_of(r);
    std::int64_t ende = 0;
    bool gesehen = false;
    AVPacket* p = av_packet_alloc();
    while (p && av_read_frame(zweit, p) >= 0) {
      const AVStream* st = zweit->streams[p->stream_index];
      const std::int64_t roh = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
      if (roh != AV_NOPTS_VALUE) {
        ende = std::max(ende, av_rescale_q(roh + p->duration, st->time_base, ZEHNTEL_MIKRO));
        gesehen = true;
      }
      av_packet_unref(p);
    }
    av_packet_free(&p);
    avformat_close_input(&zweit);
    if (!gesehen) return MF_E_ATTRIBUTENOTFOUND;
    *value = static_cast<std::uint64_t>(ende);
    return S_OK;
  }

  std::string path_;
  AVFormatContext* ctx_;
  std::vector<std::unique_ptr<Strom>> stroeme_;
};

}  // namespace

HRESULT open_reader(const std::string& path, std::shared_ptr<SourceReader>* reader) {
  if (!reader) return E_INVALIDARG;
  still();
  AVFormatContext* ctx = nullptr;
  if (const int r = avformat_open_input(&ctx, path.c_str(), nullptr, nullptr); r < 0) return code_of(r);
  if (const int r = avformat_find_stream_info(ctx, nullptr); r < 0) {
    avformat_close_input(&ctx);
    return code_of(r);
  }
  *reader = std::make_shared<FfReader>(path, ctx);
  return S_OK;
}

}  // namespace quorvel::platform::media::ffmpeg
