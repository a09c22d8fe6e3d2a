#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <optional>
#include <string>
#include <string_view>

// The session's sound files: one header builder whose header has the same
// length in the RIFF and the RF64 form (so a preliminary header is rewritten
// in place), the 16- and 24-bit sample converters and one streaming writer
// that publishes the file under its final name only when it is complete.
namespace quorvel::sitzung_ton {

inline constexpr std::uint64_t RF64_AB = 4294963200;  // 4 GiB - 4096

// The complete header: 80 bytes for 16 bits, 104 for 24 (extensible).
std::string wav_kopf(int kanaele, int rate, std::uint64_t rahmen, int bits, std::uint64_t rf64_ab = RF64_AB);

// 2 little-endian bytes a sample, x·32767 truncated; NaN gives 0 and the
// infinities full scale.
std::string als_pcm16(std::span<const float> x);
// 3 bytes a sample, x·8388607 rounded half to even; NaN 0, ±Inf full scale.
std::string als_pcm24(std::span<const float> x);

struct WavOptionen {
  int bits = 24;
  std::uint64_t rf64_ab = RF64_AB;
  std::string zwischen = ".teil";
};

// Writes under `pfad` + zwischen and renames over `pfad` in fertig(). Input
// and output errors reach the caller as std::system_error; the write lock's
// refusal passes as schreibsperre::SperreVerletzt.
class WavSchreiber {
 public:
  WavSchreiber(std::filesystem::path pfad, int kanaele, int rate, std::uint64_t rahmen,
               const WavOptionen& optionen = {});
  ~WavSchreiber();
  WavSchreiber(const WavSchreiber&) = delete;
  WavSchreiber& operator=(const WavSchreiber&) = delete;

  // The samples as they stand in the file; touches nothing, any thread.
  std::string wandle(std::span<const float> x) const;
  void schreibe_roh(std::string_view roh);
  void schreibe(std::span<const float> x) { schreibe_roh(wandle(x)); }
  // Rewrites the header for `rahmen` when given, forces the file to disk and
  // renames it into place.
  void fertig(std::optional<std::uint64_t> rahmen = std::nullopt);
  // Closes and deletes the intermediate file; never touches `pfad`.
  void verwirf();

  const std::filesystem::path& pfad() const { return pfad_; }
  const std::filesystem::path& teil() const { return teil_; }

 private:
  void schliessen();
  std::filesystem::path pfad_, teil_;
  int kanaele_, rate_, bits_;
  std::uint64_t rf64_ab_;
  int fd_ = -1;
};

}  // namespace quorvel::sitzung_ton
