#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/ton_regeln.h"
#include "audio/winaudio/lautstaerke.h"

// The one session type of the ducking: a playback session with its own
// volume control and the references that keep it, its manager and its
// endpoint alive; and the overview of which programs play where. Records
// and their references stay on the thread that collected them.
namespace quorvel::ton_daza {

using platform::com::IMMDeviceEnumerator;

class Sitzung {
 public:
  // Takes over the references passed in.
  Sitzung(std::uint32_t pid, std::string exe, int zustand, Ref<ISimpleAudioVolume> vol,
          Ref<IAudioSessionControl> ctl, Ref<IAudioSessionManager2> mgr, Ref<IMMDevice> dev);

  // The plain form the rules decide on; readable after frei() too.
  ton_regeln::SitzungsDaten als_dict() const;
  // Gives the four references back; again and again without effect.
  void frei();

  std::uint32_t pid;
  std::string exe;
  int zustand;
  Ref<ISimpleAudioVolume> vol;
  Ref<IAudioSessionControl> ctl;

 private:
  Ref<IAudioSessionManager2> mgr_;
  Ref<IMMDevice> dev_;
};

// A record for every session with a volume control on every active render
// endpoint, not only the default one: behind a mixing desk programs play on
// many endpoints at once. Nothing is filtered; choosing is the rules' work.
std::vector<Sitzung> sammle_sitzungen(IMMDeviceEnumerator* en);
void frei_alle(std::vector<Sitzung>& sitzungen);

// Every active render endpoint with the programs that have an active
// session there, in session order, repeats kept, unknown paths left out.
std::vector<ton_regeln::EndpunktZeile> endpunkt_uebersicht(IMMDeviceEnumerator* en);

}  // namespace quorvel::ton_daza
