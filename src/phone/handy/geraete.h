#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The PC's list of paired phones, kept in `geraete.json` of the phone-notes
// folder with every K only in protected form. One re-entrant lock guards the
// map and the file, so no reader sees a phone before it is on disk.
// Qt-free; may include core and platform.
namespace quorvel::handy::geraete {

inline constexpr const char* GERAETE_DATEI = "geraete.json";
inline constexpr std::size_t MAX_GERAETE = 50;

struct Geraet {
  std::string geraet_id;
  std::string name;
  std::string system;
  std::string k;
  std::int64_t gekoppelt = 0;
  bool operator==(const Geraet&) const = default;
};
// "Geraet('<id>', '<name>', '<system>')": never K nor the pairing time.
std::string text(const Geraet& g);

using GeraetPtr = std::shared_ptr<const Geraet>;

class Geraeteliste {
 public:
  // Loads at once; a missing or unusable file never fails the construction.
  explicit Geraeteliste(const std::filesystem::path& basis);

  GeraetPtr hole(const std::string& geraet_id) const;
  // Oldest pairing first; equal times keep the file's order.
  std::vector<GeraetPtr> liste() const;
  std::size_t groesse() const;

  // On disk before it returns; a failed save leaves the phone unpaired and
  // passes the error on. std::invalid_argument for a K not 32 bytes,
  // SchluesselFehler at the limit or for a damaged file.
  GeraetPtr fuege_hinzu(const std::string& name, const std::string& system, const std::string& k,
                        std::optional<double> jetzt = std::nullopt);
  bool entkoppeln(const std::string& geraet_id);

 private:
  void laden();
  void speichern();

  std::filesystem::path pfad_;
  mutable std::recursive_mutex lock_;
  // In insertion order.
  std::vector<GeraetPtr> geraete_;
  bool kaputt_ = false;
};

}  // namespace quorvel::handy::geraete
