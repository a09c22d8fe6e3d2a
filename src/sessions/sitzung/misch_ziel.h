#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "sessions/audio/sitzung_ton/wav_schreiber.h"

// A file the saved mix goes into: the user's WAV or M4A, the video's sound.
// A target that can convert a block by itself (kann_wandeln) gets that work
// done on the mixing threads and only schreibe_roh on the writing thread.
namespace quorvel::sitzung {

class MischZiel {
 public:
  virtual ~MischZiel() = default;
  virtual void schreibe(std::span<const float> block) = 0;
  virtual bool kann_wandeln() const { return false; }
  // The block in its stored form; no side effects, any thread.
  virtual std::string wandle(std::span<const float> block) const;
  virtual void schreibe_roh(std::string_view roh);
  virtual void fertig() = 0;
  virtual void verwirf() = 0;
  virtual int kbit() const { return 0; }
};

class WavZiel : public MischZiel {
 public:
  explicit WavZiel(sitzung_ton::WavSchreiber& schreiber) : schreiber_(schreiber) {}
  void schreibe(std::span<const float> block) override { schreiber_.schreibe(block); }
  bool kann_wandeln() const override { return true; }
  std::string wandle(std::span<const float> block) const override { return schreiber_.wandle(block); }
  void schreibe_roh(std::string_view roh) override { schreiber_.schreibe_roh(roh); }
  void fertig() override { schreiber_.fertig(); }
  void verwirf() override { schreiber_.verwirf(); }

 private:
  sitzung_ton::WavSchreiber& schreiber_;
};

}  // namespace quorvel::sitzung
