#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "sessions/screen/bild_aufnahme/aufnahme.h"
#include "sessions/screen/bild_kind/kind_griff.h"

// The supervised screen recorder: the same operations as the in-process
// one, but the recording runs in a child process, so a fault in the
// graphics driver's encoder ends only the current piece. A watch restarts a
// dead, hanging or failing child into the next piece with software
// encoding, until the recording is halted.
namespace quorvel::bild_kind {

inline constexpr const char* HARDWARE_ENV = "QUORVEL_BILD_HARDWARE";

struct KindEinstellungen {
  bild_aufnahme::Wahl bildschirm;
  int bildrate = 15;
  std::optional<std::int64_t> anfang_100ns;
  std::int64_t bitrate = 0;
  int hoechst_hoehe = 0;
  bool mit_zeiger = true;
  bool hardware = true;  // only with QUORVEL_BILD_HARDWARE=1
  bild_aufnahme::Ereignis auf_ereignis;
  std::function<std::int64_t()> jetzt;  // null: the session clock
  std::vector<std::string> kind_argv;   // empty: kind_befehl()
  std::optional<Umgebung> env;          // the child's environment; none: ours
  bool fragmentiert = true;
  std::optional<bild_aufnahme::Lage> lage;
  bool sparsam = false;
  // The waits, with the defaults the recording runs with.
  int neustarts_max = 6;
  double haengt_nach_s = 25.0;
  double neustart_lang_s = 20.0;
  double neustart_abstand_s = 2.0;
  double wache_s = 0.25;
  double stop_s = 40.0;
  double stabil_s = 600.0;
  KindFristen griff;
};

class BildKind {
 public:
  BildKind(std::filesystem::path pfad, KindEinstellungen e);
  ~BildKind();
  BildKind(const BildKind&) = delete;
  BildKind& operator=(const BildKind&) = delete;

  // From a recorder not yet started; std::invalid_argument "Nachbau" for
  // one built on a replica core.
  static std::unique_ptr<BildKind> von(const bild_aufnahme::BildAufnahme& aufnahme);

  // Raises KindStartFehler (never retried: the owner records in its own
  // process then) or std::runtime_error with the reason.
  void start();
  void pause(std::optional<std::int64_t> jetzt_100ns = std::nullopt);
  void weiter(std::optional<std::int64_t> jetzt_100ns = std::nullopt,
              std::optional<std::int64_t> bildzeit_100ns = std::nullopt);
  nlohmann::json stop();
  nlohmann::json zahlen() const;
  // Halts a start that still waits, from another thread.
  void abbrechen();

  const std::filesystem::path pfad;

 private:
  struct Zustand;
  std::shared_ptr<Zustand> z_;
  std::thread wache_;
};

}  // namespace quorvel::bild_kind
