#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/winaudio/com.h"

// Levels, mute states and playback sessions of Core Audio as plain values.
// Readers never fail: a value not read is -1.0 for a level, -1 for a mute
// state or session state, 0 for a process id, empty for a path or a list.
// Setters hand back Windows' result and nothing else, because Windows also
// reports success for changes that had no effect; callers read back.
namespace quorvel::ton_daza {

using platform::com::IAudioEndpointVolume;
using platform::com::IAudioSessionControl;
using platform::com::IAudioSessionControl2;
using platform::com::IAudioSessionManager2;
using platform::com::IMMDevice;
using platform::com::ISimpleAudioVolume;

float ep_get(IAudioEndpointVolume* ev);
HRESULT ep_set(IAudioEndpointVolume* ev, float wert);
int ep_get_mute(IAudioEndpointVolume* ev);
HRESULT ep_set_mute(IAudioEndpointVolume* ev, bool an);

// The endpoint's session manager; none when it cannot be activated.
Ref<IAudioSessionManager2> _sitzungs_manager(IMMDevice* dev);
// Every session of the manager whatever its state, in Windows' order; a
// session that is not handed out is missing, the others keep their places.
std::vector<Ref<IAudioSessionControl>> _sitzungen(IAudioSessionManager2* mgr);
// What the output holds after the call, whatever the call answered.
int _zustand(IAudioSessionControl* ctl);
std::uint32_t _pid(IAudioSessionControl2* ctl2);
// The process's program file as a Win32 path; empty for 0, for a process
// that is gone or refuses, and for a path that does not fit 1024 units.
std::string prozessname(std::uint32_t pid);

// The session's own volume; the getters too return what the output holds.
float v_get(ISimpleAudioVolume* vol);
HRESULT v_set(ISimpleAudioVolume* vol, float wert);
int v_get_mute(ISimpleAudioVolume* vol);
HRESULT v_set_mute(ISimpleAudioVolume* vol, bool an);

}  // namespace quorvel::ton_daza
