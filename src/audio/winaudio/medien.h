#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "audio/winaudio/com.h"
#include "platform/media_controls_api.h"

// The players that announce music or video to Windows: their source id,
// playback status and whether they can pause, and pause and play requests.
// The media controls are the only source that tells which programs play
// music at all. Requests complete asynchronously and are awaited by polling
// on the platform clock: no message loop, so no window.
namespace quorvel::ton_daza {

using MedienManager = platform::com::IGlobalSystemMediaTransportControlsSessionManager;
using MedienSitzung = platform::com::IGlobalSystemMediaTransportControlsSession;
using platform::com::HSTRING;
using platform::com::IAsyncOperation;

inline constexpr std::string_view RUNTIMECLASS_SMTC = platform::com::ids::RuntimeClass_MediaSessionManager;
extern const Guid IID_MGR_STATICS;
extern const Guid IID_IAsyncInfo;
inline constexpr int STATUS_PLAYING = 4;
inline constexpr int STATUS_PAUSED = 5;
inline constexpr double WARTE_GRENZE_S = 2.0;

// A media control that failed; the text carries no user data.
class MedienFehler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// An operation still running at its deadline; it is released, not cancelled.
class MedienHaengt : public MedienFehler {
 public:
  MedienHaengt() : MedienFehler("AsyncOperation haengt") {}
};

// Raises MedienFehler "WindowsCreateString".
HSTRING _hstr(std::u16string_view text);
std::string _hstr_lesen(HSTRING h);
void _hstr_frei(HSTRING h);

// Accepts a thread that already is a single-threaded apartment as it is,
// and answers what RoInitialize answered; raises MedienFehler
// "RoInitialize: 0x........" for any other refusal.
HRESULT ro_init();
void ro_uninit();

// Waits until the operation no longer runs, at most `grenze` seconds, and
// fetches its result; `op` keeps its reference.
void _warte_ende(platform::com::IUnknown* op, double grenze);
template <class T>
Ref<T> _warte(IAsyncOperation<T*>* op, double grenze = WARTE_GRENZE_S) {
  _warte_ende(op, grenze);
  Ref<T> ergebnis;
  if (op->GetResults(ergebnis.put()) != platform::com::COM_S_OK) {
    ergebnis.reset();
    throw MedienFehler("GetResults");
  }
  return ergebnis;
}
bool _warte(IAsyncOperation<std::uint8_t>* op, double grenze = WARTE_GRENZE_S);

// Raises MedienFehler: "WindowsCreateString", "RoGetActivationFactory:
// 0x........", "RequestAsync: 0x........", or what the wait raised.
Ref<MedienManager> medien_manager();
std::vector<Ref<MedienSitzung>> medien_sitzungen(MedienManager* mgr);
std::string medien_quelle(MedienSitzung* sess);

struct MedienInfo {
  int status_nr = -1;  // -1: not readable, which is neither playing nor paused
  bool pause = false;
};
std::optional<MedienInfo> medien_info(MedienSitzung* sess);

// Whether Windows accepted the request: no evidence that the player
// followed; whether it may be paused is decided before, from its info.
// Raise what the wait raised; false when the request cannot be made.
bool medien_pause(MedienSitzung* sess);
bool medien_play(MedienSitzung* sess);

}  // namespace quorvel::ton_daza
