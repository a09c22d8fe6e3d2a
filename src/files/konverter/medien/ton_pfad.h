#pragma once

#include "files/konverter/medien/intern.h"

#include <cstdint>
#include <memory>
#include <string>

// The sound side of one transcoding run: every decoded source frame goes
// through exactly one stage (our stereo mix for more than two channels to
// stereo, else the resampler) into the encoder, as one gapless run of
// samples from time 0; plus the silence in front of late audio.
namespace quorvel::konverter::medien {

class Mischer;

class TonPfad {
 public:
  // `enc` is open, `strom` its output stream in `aus`.
  TonPfad(AVFormatContext* aus, AVStream* strom, AVCodecContext* enc, int ton_kanaele);
  ~TonPfad();
  TonPfad(const TonPfad&) = delete;
  TonPfad& operator=(const TonPfad&) = delete;

  void ton_kodieren(AVFrame* frame);
  void stille(double sekunden);
  // The stage's rest, the regrouping's rest, then the encoder's.
  void leeren();

  // The encoder's sample format name, "fltp" when it names none.
  const std::string& fmt() const { return fmt_; }
  bool mischt() const { return mischer_ != nullptr; }
  std::int64_t gesendet() const { return gesendet_; }

 private:
  void stufe_waehlen(const AVFrame* erster);
  void einreihen(const AVFrame* frame);
  void senden(AVFrame* frame);
  struct Innen;
  AVFormatContext* aus_;
  AVStream* strom_;
  AVCodecContext* enc_;
  int ton_kanaele_;
  std::string fmt_;
  std::unique_ptr<Mischer> mischer_;
  std::unique_ptr<Innen> innen_;
  std::int64_t gesendet_ = 0;
  std::int64_t naechster_pts_ = 0;
};

// Every packet the encoder has ready, into the muxer with its stream's time base.
void pakete_schreiben(AVFormatContext* aus, AVStream* strom, AVCodecContext* enc);

}  // namespace quorvel::konverter::medien
