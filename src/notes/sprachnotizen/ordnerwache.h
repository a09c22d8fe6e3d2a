#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ordner_meldung.h"

// The notes folder's watch: tells its owner when the Markdown notes in the
// folder or its trash changed from outside, through the system's folder
// change notification (or, without one, a comparison every 2 s). The summary
// it compares is replaceable, so other folders' owners watch other files.
namespace quorvel::sprachnotizen::ordnerwache {

inline constexpr std::string_view PAPIERKORB = ".papierkorb";

// One summarised entry: the folder, the entry's name (none for a folder that
// could not be listed), its size and change time (-1 when unreadable).
struct SigEintrag {
  std::string ordner;
  std::optional<std::string> name;
  std::int64_t groesse = -1;
  std::int64_t zeit_ns = -1;
  auto operator<=>(const SigEintrag&) const = default;
};
using Signatur = std::vector<SigEintrag>;

// The ".md" entries (any case) directly in `ordner` and in its trash, sorted.
// Never raises for reasons of the file system.
Signatur signatur(const std::filesystem::path& ordner);

struct Optionen {
  double ruhe_s = 0.3;  // the collecting pause after a notification
  // The summary to compare; none: signatur.
  std::function<Signatur(const std::filesystem::path&)> zusammenfassen;
  // The notification; none: the comparison every `vergleich_s`.
  std::shared_ptr<platform::ordner_meldung::Backend> meldungen = platform::ordner_meldung::system_backend();
  double vergleich_s = 2.0;
  double neuversuch_s = 5.0;  // no folder to watch, or the set-up failed
};

class Ordnerwache {
 public:
  // Takes the first summary at once; starts nothing.
  Ordnerwache(std::filesystem::path ordner, std::function<void()> bei_aenderung, Optionen opt = {});
  // Stops the watch.
  ~Ordnerwache();
  Ordnerwache(const Ordnerwache&) = delete;
  Ordnerwache& operator=(const Ordnerwache&) = delete;

  // Starts the thread "sprachnotizen-ordnerwache" once.
  void starten();
  // Ends the watch, waiting up to `frist_s` for the thread (not when called
  // from the callback). A thread still busy then ends on its own; it holds
  // nothing of this object.
  void stoppen(double frist_s = 2.0);
  bool laeuft() const;
  // Takes the current summary as known, without calling back (after the
  // owner's own write).
  void bekannt_machen();
  // Compares and, on a difference, keeps the new summary and calls back.
  void melden_wenn_anders();
  // The folder to watch: the folder, else its nearest existing parent.
  std::optional<std::filesystem::path> ziel() const;

  struct Zustand;

 private:
  std::shared_ptr<Zustand> z_;
};

}  // namespace quorvel::sprachnotizen::ordnerwache
