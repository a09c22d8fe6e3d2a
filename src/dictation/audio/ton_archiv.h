#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dictation/audio/aufnahme_speicher.h"
#include "dictation/audio/ton_archiv_satz.h"
#include "dictation/audio/ton_speicher.h"

struct sqlite3;

// The account-bound long-recording archive: one folder with "meta.json",
// "audio.bin" (records sealed one by one for the owner) and "index.sqlite".
// Only the object that created an archive writes it; readers open it with
// the owner check and index a torn or unindexed tail in memory, so a reader
// opened during a take never touches the writer's files.
namespace quorvel::aufnahme_speicher {

inline constexpr std::uintmax_t MIN_FREE = 536'870'912;
inline constexpr int DPAPI_VERSUCHE = 5;
inline constexpr std::string_view ENTROPIE_ZUSATZ = "/tone-store/q3";

// Seams for tests; an empty member keeps the real behaviour.
struct ArchivNaht {
  std::function<std::optional<std::vector<std::uint8_t>>(std::span<const std::uint8_t>, bool,
                                                         std::span<const std::uint8_t>)>
      dpapi;
  std::function<std::optional<std::uintmax_t>(const std::filesystem::path&)> frei;
  std::function<void(double)> schlafen;
  std::function<int(int fd)> fsync;
};
void set_naht(ArchivNaht naht);

// Bytes still free on the volume of `ordner` as the writers judge it (the
// seam's answer where one is set); none when it cannot be asked.
std::optional<std::uintmax_t> freier_platz(const std::filesystem::path& ordner);

class TonArchiv final : public TonProtokoll, public audio::TonSpeicher {
 public:
  // Creates a new archive in `directory` (writable) or opens the one there.
  TonArchiv(std::filesystem::path directory, const std::string& owner_key, int sample_rate, bool writable = true,
            std::int64_t klar_max_bytes = 0);
  ~TonArchiv() override;
  TonArchiv(const TonArchiv&) = delete;
  TonArchiv& operator=(const TonArchiv&) = delete;

  const std::filesystem::path& directory() const override { return directory_; }
  const std::string& owner_key() const { return owner_key_; }
  int sample_rate() const override { return sample_rate_; }
  bool writable() const override { return writable_; }
  std::int64_t size() const override { return _count.load(); }
  std::size_t laenge() const override { return static_cast<std::size_t>(_count.load()); }
  int dpapi_wiederholt() const { return dpapi_wiederholt_.load(); }

  std::int64_t append(std::span<const float> samples, bool sync = true) override;
  void sichern() override;
  void close() override;

  // Samples [start, end) clamped to the archive; at most one minute.
  std::vector<float> read(std::int64_t start, std::int64_t end) override;
  // The whole archive in one-minute reads, refused above `hoechstens_s`.
  std::vector<float> alles(double hoechstens_s = 3600.0);
  // The whole archive as one array, refused above one minute.
  std::vector<float> als_array();
  double at(std::int64_t i);

  audio::KlarKopie klar_abgeben() override;
  void klar_uebernehmen(audio::KlarKopie abgabe) override;
  void klar_freigeben() override;

 protected:
  std::vector<float> lies(std::size_t start, std::size_t end) const override;

 private:
  using Samples = std::shared_ptr<const std::vector<float>>;

  void anlegen();
  void oeffnen();
  void _index_oeffnen();
  void _index_lesen();
  void _scan();
  void _index_neu_aufbauen();
  void _meta_flush();
  void _index_flush();
  void index_eintragen(const satz::Zeile& z);
  std::vector<std::uint8_t> siegeln(const std::vector<std::uint8_t>& bytes);
  std::int64_t anhaengen(std::span<const float> samples, bool sync);
  Samples _block(const satz::Zeile& z);
  void _klar_merken(std::int64_t start, std::span<const float> arr);
  std::filesystem::path datei(const char* name) const { return directory_ / name; }

  const std::filesystem::path directory_;
  const std::string owner_key_;
  const int sample_rate_;
  const bool writable_;
  std::vector<std::uint8_t> _entropy;

  std::recursive_mutex _lock;
  int _file = -1;
  sqlite3* _db = nullptr;                                // the writer's index file; readers keep none
  satz::Index index_;                                    // every row, in memory for readers and the writer
  std::vector<std::pair<std::int64_t, Samples>> _cache;  // least recently used first
  std::map<std::int64_t, Samples> _klar;                 // starts grow, so oldest first
  std::int64_t _klar_bytes = 0;
  std::int64_t _klar_max = 0;
  std::atomic<std::int64_t> _count{0};
  std::atomic<bool> _failed{false};
  std::atomic<int> dpapi_wiederholt_{0};
  std::atomic<bool> _ungesichert{false};
  std::atomic<bool> _meta_ungesichert{false};
};

}  // namespace quorvel::aufnahme_speicher
