#include "audio/winaudio/lautstaerke.h"

#include <algorithm>

#include "platform/backend.h"
#include "platform/process.h"
#include "platform/utf16.h"

namespace quorvel::ton_daza {
namespace {

namespace com = platform::com;

constexpr std::uint32_t PFAD_PUFFER = 1024;

}  // namespace

float ep_get(IAudioEndpointVolume* ev) {
  float wert = -1.0F;
  return ev->GetMasterVolumeLevelScalar(&wert) == com::COM_S_OK ? wert : -1.0F;
}

HRESULT ep_set(IAudioEndpointVolume* ev, float wert) { return ev->SetMasterVolumeLevelScalar(wert, nullptr); }

int ep_get_mute(IAudioEndpointVolume* ev) {
  std::int32_t wert = -1;
  return ev->GetMute(&wert) == com::COM_S_OK ? wert : -1;
}

HRESULT ep_set_mute(IAudioEndpointVolume* ev, bool an) { return ev->SetMute(an ? 1 : 0, nullptr); }

Ref<IAudioSessionManager2> _sitzungs_manager(IMMDevice* dev) {
  Ref<IAudioSessionManager2> mgr;
  if (dev->Activate(IID_IAudioSessionManager2, CLSCTX_ALL, nullptr, mgr.put_void()) != com::COM_S_OK) mgr.reset();
  return mgr;
}

std::vector<Ref<IAudioSessionControl>> _sitzungen(IAudioSessionManager2* mgr) {
  Ref<com::IAudioSessionEnumerator> aufzaehlung;
  if (mgr->GetSessionEnumerator(aufzaehlung.put()) != com::COM_S_OK) return {};
  std::int32_t anzahl = 0;
  aufzaehlung->GetCount(&anzahl);
  return einzeln<IAudioSessionControl>(static_cast<std::uint32_t>(std::max(0, anzahl)),
                                       [&](std::uint32_t i, IAudioSessionControl** out) {
                                         return aufzaehlung->GetSession(static_cast<std::int32_t>(i), out);
                                       });
}

int _zustand(IAudioSessionControl* ctl) {
  std::int32_t wert = -1;
  ctl->GetState(&wert);
  return wert;
}

std::uint32_t _pid(IAudioSessionControl2* ctl2) {
  std::uint32_t wert = 0;
  return ctl2->GetProcessId(&wert) == com::COM_S_OK ? wert : 0;
}

std::string prozessname(std::uint32_t pid) {
  if (pid == 0) return {};
  auto fenster = platform::window_api();
  if (!fenster) {
    // No desktop to ask (the guardian, a session without a display): the
    // process table knows the program file as well.
    const auto identitaet = platform::process_identity(static_cast<int>(pid));
    if (!identitaet.ok()) return {};
    std::string pfad = identitaet.value.image.string();
    return platform::to_utf16(pfad).size() < PFAD_PUFFER ? pfad : std::string();
  }
  const auto prozess =
      fenster->open_process(platform::PROCESS_QUERY_LIMITED_INFORMATION, false, static_cast<platform::Pid>(pid));
  if (!prozess.value) return {};
  const auto pfad = fenster->query_full_process_image_name(prozess.value, 0, PFAD_PUFFER);
  fenster->close_handle(prozess.value);
  return pfad.ok() ? platform::to_utf8(pfad.value) : std::string();
}

float v_get(ISimpleAudioVolume* vol) {
  float wert = -1.0F;
  vol->GetMasterVolume(&wert);
  return wert;
}

HRESULT v_set(ISimpleAudioVolume* vol, float wert) { return vol->SetMasterVolume(wert, nullptr); }

int v_get_mute(ISimpleAudioVolume* vol) {
  std::int32_t wert = -1;
  vol->GetMute(&wert);
  return wert;
}

HRESULT v_set_mute(ISimpleAudioVolume* vol, bool an) { return vol->SetMute(an ? 1 : 0, nullptr); }

}  // namespace quorvel::ton_daza
