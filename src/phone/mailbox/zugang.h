#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// What a phone-notes mailbox remembers between runs: the connected provider
// and its state in a plain JSON file that never holds a secret, and the
// credential record in a second file, protected, never in plain text.
// Qt-free; may include core and the phone core.
namespace quorvel::handy::briefkasten {

inline constexpr const char* STATE_DATEI = "briefkasten.json";
inline constexpr const char* GEHEIM_DATEI = "briefkasten.bin";

struct ZugangOptionen {
  // Unix seconds with fraction; the wall clock unless given.
  std::function<double()> uhr{};
  std::string state_datei = STATE_DATEI;
  std::string geheim_datei = GEHEIM_DATEI;
  // How reads and writes wait between refused attempts; the real sleep
  // unless a test passes its own.
  std::function<void(double sekunden)> schlafen{};
};

class Zugang {
 public:
  using Json = nlohmann::ordered_json;

  explicit Zugang(const std::filesystem::path& basis, ZugangOptionen optionen = {});

  const std::filesystem::path ordner;

  // "Zugang(anbieter='<key>')": never the credential.
  std::string text() const;

  std::string anbieter() const;
  bool abgelaufen() const;
  double verbunden_seit() const;
  bool ist_verbunden() const;
  bool ordner_ok() const;
  bool konto_pruefen() const;
  Json wunsch() const;
  int version() const { return version_.load(); }

  // Credential first, then the state; SchluesselFehler without data
  // protection, before anything is written.
  void speichere(const std::string& anbieter, const Json& geheim);
  // None when missing, unreadable, not openable or damaged.
  std::optional<Json> geheim();
  void aktualisiere_geheim(const Json& felder);
  void trenne();
  bool markiere_abgelaufen(bool wert);
  bool ordner_gemeldet(bool vorhanden);
  bool setze_wunsch(const std::string& geraet_id, const std::string& anbieter, const std::string& konto,
                    std::int64_t erstellt, const std::string& server = {});

 private:
  // A copy of the record; the read accessors never wait for a writer's file work.
  Json lesen() const;
  void aendern(const std::function<void(Json&)>& aenderung);
  void speichern();
  void schreibe_geheim(const Json& geheim);

  std::filesystem::path state_pfad_;
  std::filesystem::path geheim_pfad_;
  ZugangOptionen optionen_;
  std::recursive_mutex lock_;
  mutable std::mutex daten_lock_;
  Json state_ = Json::object();
  std::atomic<int> version_{0};
};

}  // namespace quorvel::handy::briefkasten
