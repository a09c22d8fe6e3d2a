#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/ton_regeln.h"
#include "audio/winaudio/medien.h"
#include "audio/winaudio/sitzungen.h"

// The one object through which the ducking touches other programs'
// playback. It belongs to the thread that opened it: every COM pointer stays
// inside it, on that thread; callers hold plain records with a handle.
namespace quorvel::daempfung {

using Griff = std::uint64_t;  // 0: none

struct Sitzung {
  Griff h = 0;
  long long pid = 0;
  std::string exe;
  int zustand = ton_regeln::ZUSTAND_INAKTIV;
  ton_regeln::SitzungsDaten als_dict() const { return {pid, exe, zustand}; }
};

struct Medium {
  Griff h = 0;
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
  Griff h = 0;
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
  Daza() = default;
  Daza(const Daza&) = delete;
  Daza& operator=(const Daza&) = delete;

  // Raises when the device enumerator cannot be had; without the media
  // controls it works on and `medien` lists nothing.
  void oeffnen(bool mit_medien = true);
  // Gives back everything still held, then undoes what oeffnen initialised.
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
  // False once the sound service itself no longer answers (it stopped or
  // went away), as opposed to one device or session that is gone.
  bool dienst_antwortet();
  // None when the id no longer opens or offers no master volume.
  std::optional<Regler> regler(const std::string& dev_id);
  Lesung ep_lies(Griff ev);
  void ep_setze(Griff ev, double wert);
  void ep_setze_mute(Griff ev, bool an);

 private:
  struct Geraeteregler {
    // In this order, so the control goes before its device.
    ton_daza::Ref<platform::com::IMMDevice> dev;
    ton_daza::Ref<platform::com::IAudioEndpointVolume> ev;
  };
  ton_daza::Sitzung& sitzung(Griff h);
  platform::com::IAudioEndpointVolume* ev(Griff h);

  ton_daza::Ref<platform::com::IMMDeviceEnumerator> en_;
  ton_daza::Ref<ton_daza::MedienManager> mgr_;
  bool co_uninit_noetig_ = false;
  // By the same rule as COM's: an initialisation that failed, or found the
  // thread a single-threaded apartment, is not undone, which would take one
  // more than was given.
  bool ro_uninit_noetig_ = false;
  Griff naechster_ = 1;
  std::map<Griff, ton_daza::Sitzung> sitzungen_;
  std::map<Griff, ton_daza::Ref<ton_daza::MedienSitzung>> medien_;
  std::map<Griff, Geraeteregler> regler_;
};

}  // namespace quorvel::daempfung
