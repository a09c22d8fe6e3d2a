#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/media/media.h"

// The video writer: timed BGRA images into an H.264 MP4, opened through
// the first of a fixed list of ways (fragmented or plain file, hardware or
// software encoder, textures or memory) that opens.
namespace quorvel::bild_aufnahme_daza {

inline constexpr std::uint32_t RATE_NACH_BEDARF = 2;

// 0.05 bit per pixel and frame, kept between 600 000 and 8 000 000.
std::int64_t bitrate_fuer(int breite, int hoehe, int bildrate);

class Schreiber {
 public:
  // Writes `hoehe` rows of `breite` BGRA pixels, top row first, rows
  // `schritt` bytes apart, at the address.
  using Maler = std::function<void(std::uint8_t* adresse, int schritt)>;

  Schreiber(std::shared_ptr<platform::media::SinkWriter> s, std::uint32_t strom, int breite, int hoehe,
            bool hardware, bool gpu = false, bool fragmentiert = false);

  void schreibe(std::int64_t zeit, std::int64_t dauer, const Maler& fuelle);
  // Takes the buffer over; it is let go in every case.
  void schreibe_puffer(std::int64_t zeit, std::int64_t dauer, std::shared_ptr<platform::media::MediaBuffer> puffer);
  void schliesse();
  // Repeatable. Without schliesse a plain file stays unplayable; a
  // fragmented one plays up to its last complete fragment.
  void frei();

  int breite;
  int hoehe;
  bool hardware;
  bool fragmentiert;
  bool gpu;
  int schritt;
  std::string kodierer;

 private:
  std::string _kodierer_name();
  std::shared_ptr<platform::media::SinkWriter> s_;
  std::uint32_t strom_;
};

struct SchreiberWahl {
  std::int64_t bitrate = 0;  // 0: bitrate_fuer of the output size
  bool hardware = true;
  int aus_breite = 0;  // 0: the input size
  int aus_hoehe = 0;
  // The source's device manager, given only when the source can hand out
  // textures; null for the memory road.
  std::shared_ptr<void> verwalter;
  bool fragmentiert = false;
};

// Raises std::invalid_argument "Breite und Hoehe muessen gerade sein" for an
// odd or tiny size before anything exists; else BildFehler of the last way.
// Only a BildFehler moves on to the next way.
Schreiber oeffne_schreiber(const std::filesystem::path& pfad, int breite, int hoehe, int bildrate,
                           const SchreiberWahl& wahl = {});

Schreiber _oeffne_schreiber_einmal(const std::filesystem::path& pfad, int breite, int hoehe, int bildrate,
                                   std::int64_t bitrate, bool hardware, int aus_breite, int aus_hoehe,
                                   const std::shared_ptr<void>& verwalter, bool fragmentiert);

}  // namespace quorvel::bild_aufnahme_daza
