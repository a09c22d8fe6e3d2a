#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <utility>

#include "platform/media/media.h"

// 16-bit PCM as AAC in an M4A, at the highest level the encoder takes.
namespace quorvel::bild_aufnahme_daza {

// Average bytes per second, in the order tried.
inline constexpr std::array<int, 4> AAC_STUFEN{24000, 20000, 16000, 12000};

class TonSchreiber {
 public:
  // `bytes_je_s` 0 tries the levels of AAC_STUFEN, any other value that
  // level alone. Raises the BildFehler of the last level tried.
  TonSchreiber(const std::filesystem::path& pfad, int rate, int kanaele, int bytes_je_s = 0);

  // Whole frames only: a trailing partial frame is not handed on. A failed
  // write leaves `rahmen`, so the next block gets the same time.
  void schreibe(std::span<const std::uint8_t> roh);
  void schliesse();
  // Repeatable; without schliesse the file does not play.
  void frei();

  int rate;
  int kanaele;
  std::int64_t rahmen = 0;
  int bytes_je_s = 0;

 private:
  std::pair<std::shared_ptr<platform::media::SinkWriter>, std::uint32_t> _oeffne(const std::filesystem::path& pfad,
                                                                                   int stufe);
  std::shared_ptr<platform::media::SinkWriter> s_;
  std::uint32_t strom_ = 0;
};

}  // namespace quorvel::bild_aufnahme_daza
