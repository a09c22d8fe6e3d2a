#include "audio/winaudio/medien.h"

#include <chrono>

#include "platform/backend.h"
#include "platform/utf16.h"

namespace quorvel::ton_daza {
namespace {

namespace com = platform::com;
using Statics = com::IGlobalSystemMediaTransportControlsSessionManagerStatics;
using Anfrage = HRESULT (MedienSitzung::*)(IAsyncOperation<std::uint8_t>**);

constexpr platform::Micros POLL_PAUSE{500};

// Starts the request and waits for its answer; the operation is given back
// also when the wait fails.
bool _versuch(MedienSitzung* sess, Anfrage anfrage) {
  Ref<IAsyncOperation<std::uint8_t>> op;
  if ((sess->*anfrage)(op.put()) != com::COM_S_OK) return false;
  return _warte(op.get());
}

}  // namespace

const Guid IID_MGR_STATICS = guid(com::ids::IMediaSessionManagerStatics);
const Guid IID_IAsyncInfo = guid(com::ids::IAsyncInfo);

HSTRING _hstr(std::u16string_view text) {
  HSTRING h = nullptr;
  if (platform::com_api()->WindowsCreateString(text.data(), static_cast<std::uint32_t>(text.size()), &h) !=
      com::COM_S_OK) {
    throw MedienFehler("WindowsCreateString");
  }
  return h;
}

std::string _hstr_lesen(HSTRING h) {
  if (h == nullptr) return {};
  const char16_t* puffer = platform::com_api()->WindowsGetStringRawBuffer(h, nullptr);
  return puffer == nullptr ? std::string() : platform::to_utf8(puffer);
}

void _hstr_frei(HSTRING h) {
  if (h != nullptr) platform::com_api()->WindowsDeleteString(h);
}

HRESULT ro_init() {
  const HRESULT r = platform::com_api()->RoInitialize(com::RO_INIT_MULTITHREADED);
  if (r == com::COM_S_OK || r == com::COM_S_FALSE || r == com::COM_RPC_E_CHANGED_MODE) return r;
  throw MedienFehler("RoInitialize: " + hr_text(r));
}

void ro_uninit() {
  try {
    platform::com_api()->RoUninitialize();
  } catch (...) {
  }
}

void _warte_ende(com::IUnknown* op, double grenze) {
  Ref<com::IAsyncInfo> info = query<com::IAsyncInfo>(op, IID_IAsyncInfo);
  if (!info) throw MedienFehler("kein IAsyncInfo");
  auto uhr = platform::clock();
  const auto frist = uhr->now() + std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(grenze));
  std::int32_t status = 0;
  while (true) {
    if (info->get_Status(&status) != com::COM_S_OK) throw MedienFehler("get_Status");
    if (status != com::AsyncStatusStarted) break;
    if (uhr->now() > frist) throw MedienHaengt();
    uhr->sleep_for(POLL_PAUSE);
  }
  if (status != com::AsyncStatusCompleted) throw MedienFehler("Async endete mit Status " + std::to_string(status));
}

bool _warte(IAsyncOperation<std::uint8_t>* op, double grenze) {
  _warte_ende(op, grenze);
  std::uint8_t ergebnis = 0;
  if (op->GetResults(&ergebnis) != com::COM_S_OK) throw MedienFehler("GetResults");
  return ergebnis != 0;
}

Ref<MedienManager> medien_manager() {
  const HSTRING name = _hstr(platform::to_utf16(RUNTIMECLASS_SMTC));
  Ref<Statics> fabrik;
  const HRESULT r = platform::com_api()->RoGetActivationFactory(name, IID_MGR_STATICS, fabrik.put_void());
  _hstr_frei(name);
  if (r != com::COM_S_OK) {
    fabrik.reset();
    throw MedienFehler("RoGetActivationFactory: " + hr_text(r));
  }
  Ref<IAsyncOperation<MedienManager*>> op;
  const HRESULT anfrage = fabrik->RequestAsync(op.put());
  release(fabrik);
  if (anfrage != com::COM_S_OK) throw MedienFehler("RequestAsync: " + hr_text(anfrage));
  return _warte(op.get());
}

std::vector<Ref<MedienSitzung>> medien_sitzungen(MedienManager* mgr) {
  Ref<com::IVectorView<MedienSitzung*>> liste;
  if (mgr->GetSessions(liste.put()) != com::COM_S_OK) return {};
  std::uint32_t anzahl = 0;
  liste->get_Size(&anzahl);
  return einzeln<MedienSitzung>(anzahl, [&](std::uint32_t i, MedienSitzung** out) { return liste->GetAt(i, out); });
}

std::string medien_quelle(MedienSitzung* sess) {
  HSTRING h = nullptr;
  if (sess->get_SourceAppUserModelId(&h) != com::COM_S_OK) return {};
  std::string text = _hstr_lesen(h);
  _hstr_frei(h);
  return text;
}

std::optional<MedienInfo> medien_info(MedienSitzung* sess) {
  Ref<com::IGlobalSystemMediaTransportControlsSessionPlaybackInfo> info;
  if (sess->GetPlaybackInfo(info.put()) != com::COM_S_OK) return std::nullopt;
  MedienInfo ergebnis;
  std::int32_t status = -1;
  info->get_PlaybackStatus(&status);
  ergebnis.status_nr = status;
  Ref<com::IGlobalSystemMediaTransportControlsSessionPlaybackControls> steuerung;
  if (info->get_Controls(steuerung.put()) == com::COM_S_OK && steuerung) {
    std::uint8_t flag = 0;
    steuerung->get_IsPauseEnabled(&flag);
    ergebnis.pause = flag != 0;
  }
  return ergebnis;
}

bool medien_pause(MedienSitzung* sess) { return _versuch(sess, &MedienSitzung::TryPauseAsync); }

bool medien_play(MedienSitzung* sess) { return _versuch(sess, &MedienSitzung::TryPlayAsync); }

}  // namespace quorvel::ton_daza
