#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sessions/sitzung_bibliothek/bibliothek.h"
#include "sessions/sitzung_bibliothek/wellen.h"

// The one worker that makes the cards' missing pictures and waveforms,
// strictly one after the other, holding back while a recording runs.
namespace quorvel::sitzung_bibliothek {

inline constexpr const char* ART_VORSCHAU = "vorschau";
inline constexpr const char* ART_WELLEN = "wellen";

struct OffenerAuftrag {
  std::string art;
  std::string quelle;
  std::string ziel;
  bool operator==(const OffenerAuftrag&) const = default;
};

// What a card still lacks: the picture first, then the waveform.
std::vector<OffenerAuftrag> offene_auftraege(const Json& e);

struct ErzeugerOptionen {
  // On the worker thread, never for a cancelled job; `werte` only for a
  // waveform that was made or found.
  std::function<void(const std::string& kennung, const std::string& art, bool ok,
                     const std::optional<std::vector<double>>& werte)>
      auf_fertig;
  // True while a recording runs: a taken job waits.
  std::function<bool()> bremse;
  // Replaces the production step when given.
  std::function<bool(const std::string& art, const std::string& quelle, const std::string& ziel, const Stop& stopp)>
      arbeit;
  // Makes the preview picture; false when the video gave none. None:
  // schreibe_vorschau.
  std::function<bool(const std::string& video, const std::string& ziel, const Stop& stopp)> vorschau;
  double bremse_takt_s = 0.25;
  double pause_s = 0.05;
};

class Erzeuger {
 public:
  explicit Erzeuger(ErzeugerOptionen o = {});
  // Stops and waits up to 3 s; a job still running then ends on its own.
  ~Erzeuger();
  Erzeuger(const Erzeuger&) = delete;
  Erzeuger& operator=(const Erzeuger&) = delete;

  // False after stop, or while the same (kennung, art) is still open.
  bool auftrag(const std::string& kennung, const std::string& art, const std::string& quelle,
               const std::string& ziel);
  // Drops the recording's jobs, stops its running one and waits up to
  // `frist` s until none of it runs.
  bool verwerfe(const std::string& kennung, double frist = 3.0);
  bool warte(double frist = 30.0);
  bool beschaeftigt() const;
  // For good; true when the thread has ended, never existed, or the call
  // comes from the worker itself.
  bool stop(double frist = 3.0);

  struct Kern;

 private:
  std::shared_ptr<Kern> k_;
};

}  // namespace quorvel::sitzung_bibliothek
