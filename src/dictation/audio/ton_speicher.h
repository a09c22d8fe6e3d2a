#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/os_fehler.h"

// What the recorder's long-take archive needs of a sealed block store: append
// sections at the running sample count, force them to disk, read ranges back,
// and hand its newest unsealed sections (the plain copy) from a writer to a
// reader. The store's own file format lives behind this interface.
namespace quorvel::audio {

// The store's error, of the operating-system kind: a recording must stop
// visibly and never continue after a failed write.
class SpeicherFehler : public core::OsFehler {
 public:
  explicit SpeicherFehler(const std::string& what, std::error_code ec = {})
      : core::OsFehler(ec ? ec : std::make_error_code(std::errc::io_error), what, "speicher") {}
};

struct KlarKopie {
  // (start sample, samples) of each section, oldest first.
  std::vector<std::pair<std::int64_t, std::shared_ptr<const std::vector<float>>>> abschnitte;
  std::size_t bytes = 0;
  std::size_t budget = 0;
};

class TonSpeicher {
 public:
  virtual ~TonSpeicher() = default;
  virtual bool writable() const = 0;
  // Samples appended so far.
  virtual std::int64_t size() const = 0;
  // One section at size(); `sync` also forces it to disk. Returns the new size.
  virtual std::int64_t append(std::span<const float> samples, bool sync) = 0;
  // Forces what appends handed to the system; a reader does nothing.
  virtual void sichern() = 0;
  virtual void close() = 0;
  // Samples [ab, bis); at most 60 seconds per read.
  virtual std::vector<float> read(std::int64_t ab, std::int64_t bis) = 0;
  virtual KlarKopie klar_abgeben() = 0;
  virtual void klar_uebernehmen(KlarKopie kopie) = 0;
  virtual void klar_freigeben() = 0;
};

struct TonSpeicherArt {
  bool writable = true;
  std::size_t klar_max_bytes = 0;
};

// Opens a store in `ordner` for owner `konto` at `sample_rate`.
using TonSpeicherFabrik = std::function<std::shared_ptr<TonSpeicher>(
    const std::filesystem::path& ordner, const std::string& konto, int sample_rate,
    TonSpeicherArt art)>;

// The long-recording archive (aufnahme_speicher::TonArchiv) in `ordner`.
std::shared_ptr<TonSpeicher> datei_ton_speicher(const std::filesystem::path& ordner,
                                                const std::string& konto, int sample_rate,
                                                TonSpeicherArt art);

}  // namespace quorvel::audio
