#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// Track readers: frames a .. b-1 of one stored track as interleaved float32,
// silence outside the track, never more than the requested piece in memory.
// The adapters stack on any reader: Merker keeps its last piece, Mono folds
// to one channel, Umgerechnet presents another rate without seams.
namespace quorvel::sitzung_ton {

// Frames × kanaele float32, interleaved. The buffer is shared, so a piece
// handed out by a Merker stays valid after the Merker has moved on.
struct Block {
  std::shared_ptr<const std::vector<float>> puffer;
  std::size_t ab = 0;  // first value of the block in `puffer`
  std::int64_t rahmen = 0;
  int kanaele = 1;

  static Block neu(std::vector<float> werte, int kanaele);
  std::span<const float> werte() const;
  float operator()(std::int64_t r, int k) const {
    return (*puffer)[ab + static_cast<std::size_t>(r * kanaele + k)];
  }
};

class Leser {
 public:
  virtual ~Leser() = default;
  virtual int kanaele() const = 0;
  virtual std::int64_t rahmen() const = 0;
  // max(0, b - a) rows; a may be negative, b beyond rahmen().
  virtual Block lies(std::int64_t a, std::int64_t b) = 0;
};

// What a reader needs of a track's store: its length in values and the
// values start .. end-1, channels interleaved.
class TonLager {
 public:
  virtual ~TonLager() = default;
  virtual std::int64_t len() const = 0;
  virtual std::vector<float> read(std::int64_t start, std::int64_t end) = 0;
};

class LagerLeser : public Leser {
 public:
  // `lager` is not owned: its owner opens and closes it.
  explicit LagerLeser(TonLager& lager, int kanaele = 1);
  int kanaele() const override { return kanaele_; }
  std::int64_t rahmen() const override { return rahmen_; }
  Block lies(std::int64_t a, std::int64_t b) override;

 private:
  TonLager& lager_;
  int kanaele_;
  std::int64_t rahmen_;
};

// Keeps its last piece: a request inside it is served from memory. Not for
// concurrent use: one Merker per mixing thread.
class Merker : public Leser {
 public:
  explicit Merker(Leser& leser);
  int kanaele() const override { return kanaele_; }
  std::int64_t rahmen() const override { return rahmen_; }
  Block lies(std::int64_t a, std::int64_t b) override;

 private:
  Leser& leser_;
  int kanaele_;
  std::int64_t rahmen_;
  std::int64_t a_ = 0, b_ = 0;
  std::optional<Block> x_;
};

class Mono : public Leser {
 public:
  explicit Mono(Leser& leser) : leser_(leser) {}
  int kanaele() const override { return 1; }
  std::int64_t rahmen() const override { return leser_.rahmen(); }
  Block lies(std::int64_t a, std::int64_t b) override;

 private:
  Leser& leser_;
};

class Umgerechnet : public Leser {
 public:
  Umgerechnet(Leser& leser, int ein, int aus);
  int kanaele() const override { return leser_.kanaele(); }
  std::int64_t rahmen() const override { return rahmen_; }
  Block lies(std::int64_t a, std::int64_t b) override;

 private:
  Leser& leser_;
  int ein_, aus_;
  std::int64_t rahmen_;
};

}  // namespace quorvel::sitzung_ton
