#pragma once

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string_view>
#include <vector>

// Reading stored session sound files: where the samples of a WAV or RF64
// file lie and in which format, without loading the file, and the decoding
// of a piece of sample bytes. Free functions; any thread, one file each.
namespace quorvel::sitzung_spieler {

struct TonKopf {
  std::int64_t rate = 0;
  std::int64_t kanaele = 0;
  std::int64_t block = 0;
  std::int64_t bits = 16;
  std::int64_t anfang = 0;  // byte offset of the first sample
  std::int64_t rahmen = 0;  // whole frames in the data
};

// Not a file this reader reads: "kein WAV", "kein Ton gefunden",
// "Format fehlt" or "nur 16 oder 24 Bit PCM".
class KeineTondatei : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// A `fmt ` or `ds64` chunk shorter than the fields read from it.
class KaputterKopf : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `f` at its start; left at `anfang`. Reads at most the leading fields of
// `fmt ` and `ds64` and seeks past everything else. A 64-bit data size is
// cut to what the file holds behind `anfang`.
TonKopf lies_kopf(std::istream& f);

// (frames × kanaele) interleaved samples of `roh`, a piece of the data that
// starts on a frame; a trailing partial frame is dropped. Never raises.
std::vector<float> als_zahlen(std::string_view roh, const TonKopf& kopf) noexcept;

}  // namespace quorvel::sitzung_spieler
