#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/ton_regeln.h"
#include "platform/playback_api.h"

// The one object through which the ducking touches other programs'
// playback. It belongs to the thread that opened it: every handle it hands
// out is used and given back on that thread.
namespace quorvel::daempfung {

struct Sitzung {
  platform::AudioHandle h = 0;
  long long pid = 0;
  std::string exe;
  int zustand = platform::SESSION_INACTIVE;
  ton_regeln::SitzungsDaten als_dict() const { return {pid, exe, zustand}; }
};

struct Medium {
  platform::AudioHandle h = 0;
  std::string quelle;
  int status_nr = 0;
  bool pause = false;
};

struct Lesung {
  double pegel = 0.0;
  bool stumm = false;
};

// An endpoint's master volume control and what gives it back.
struct Regler {
  platform::AudioHandle h = 0;
  std::function<void()> weg;
};

// A level the layer could not read: the marker -1.0 never becomes a value
// that is set or remembered.
class Unlesbar : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Daza {
 public:
  explicit Daza(std::shared_ptr<platform::PlaybackApi> api);

  // Raises when the devices cannot be reached; without the media controls
  // it works on and `medien` lists nothing.
  void oeffnen(bool mit_medien = true);
  void schliessen();

  std::vector<Sitzung> sitzungen();
  void frei(const std::vector<Sitzung>& liste);
  Lesung lies(const Sitzung& s);
  void setze(const Sitzung& s, double wert);
  void setze_mute(const Sitzung& s, bool an);

  std::vector<Medium> medien();
  void medien_frei(const std::vector<Medium>& liste);
  bool pausiere(const Medium& m);
  bool spiele(const Medium& m);

  std::vector<ton_regeln::EndpunktZeile> endpunkte();
  std::string standard_id();
  // None when the id no longer opens or offers no master volume.
  std::optional<Regler> regler(const std::string& dev_id);
  Lesung ep_lies(platform::AudioHandle ev);
  void ep_setze(platform::AudioHandle ev, double wert);
  void ep_setze_mute(platform::AudioHandle ev, bool an);

 private:
  std::shared_ptr<platform::PlaybackApi> api_;
  bool medien_an_ = false;
};

}  // namespace quorvel::daempfung
