#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dictation/audio/audio_recorder.h"
#include "dictation/audio/ereignis.h"

// The raw-block backup of a running dictation: every block the recorder
// copied goes through a bounded queue to a writer thread that appends it to
// "aufnahme-<uuid>.raw" beside a side file "aufnahme-<uuid>.json". The pair
// is deleted at the normal end of the dictation and otherwise restored as a
// rescued recording at the next start.
namespace quorvel::aufnahme_sicherung {

inline constexpr std::size_t MAX_SCHLANGE = 256;
inline constexpr double MIN_DAUER_S = 0.25;

class Sicherung final : public audio::Sicherung {
 public:
  // Creates the folder, the empty raw file and the side file and starts the
  // writer; raises whatever of that fails.
  static std::shared_ptr<Sicherung> starten(int sample_rate, const std::filesystem::path& ordner,
                                            const std::string& owner_key);
  ~Sicherung() override;

  void block(const audio::BlockRef& block) noexcept override;
  void journal_setzen(const std::string& kennung) override;
  void anhalten() override;
  void abgeschlossen() override;
  bool fertig_abwarten(double sekunden, platform::Clock& uhr) override { return _fertig.warten(sekunden, uhr); }
  bool sitzung_sichern(const std::string& grund, double zeit_s = 1.5) noexcept;
  bool sitzung_fortgesetzt() noexcept;
  // Whether the writer thread has ended.
  bool beendet() const { return _fertig.gesetzt(); }
  bool fehlgeschlagen() const { return _fehler; }

  const std::filesystem::path roh;
  const std::filesystem::path meta;

  Sicherung(std::filesystem::path roh, std::filesystem::path meta, int sample_rate, const std::string& owner_key);

 private:
  struct Eintrag {
    audio::BlockRef block;                      // an audio block, or
    std::shared_ptr<audio::Ereignis> spuelung;  // a flush marker, or neither: the end marker
  };

  void _schreiben() noexcept;
  void meta_schreiben();
  bool einreihen(Eintrag e, std::optional<double> warten);
  std::optional<Eintrag> nehmen(double sekunden);

  mutable std::mutex daten_lock_;
  std::unique_ptr<nlohmann::ordered_json> daten_;

  std::mutex schlange_lock_;
  std::condition_variable schlange_cv_;
  std::deque<Eintrag> _schlange;

  std::atomic<bool> _annahme{true};
  std::atomic<bool> _loeschen{false};
  std::atomic<bool> _fehler{false};
  audio::Ereignis _fertig;
  std::jthread _faden;
};

// Backups whose writer still runs, as the call found them.
std::vector<std::shared_ptr<Sicherung>> aktive();

// Deletes a pair; missing files and system errors are ignored.
void _entfernen(const std::filesystem::path& roh, const std::filesystem::path& meta) noexcept;

// Test seam: `bremse` runs on every writer before it takes the next item.
void set_schreib_bremse(std::function<void()> bremse);

// The recorder's hook: one backup per take in `ordner` for `owner_key`.
audio::SicherungFabrik fabrik(std::function<std::filesystem::path()> ordner, std::function<std::string()> owner);

// What the restore at start needs of the rescue store.
struct Rettung {
  std::function<std::string()> aktiver_owner;  // empty when unknown
  std::function<std::filesystem::path()> laufend_ordner;
  // Saves a 16 kHz recording; none when that failed.
  std::function<std::optional<std::filesystem::path>(const std::vector<float>& audio, double dauer,
                                                     const std::string& grund, std::optional<double> zeit,
                                                     const std::string& owner_key, bool retry_unsafe)>
      sichere;
  std::function<void(const std::filesystem::path&)> entferne_ungefiltert;
};

// Turns the backups an interruption left behind into rescued recordings
// ("D-701") of the signed-in owner and clears finished or empty ones.
std::vector<std::filesystem::path> wiederherstellen(const Rettung& rettung,
                                                    std::optional<std::filesystem::path> ordner = std::nullopt,
                                                    const std::vector<std::string>& bereits_gerettet = {});

}  // namespace quorvel::aufnahme_sicherung
