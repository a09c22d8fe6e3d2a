#include "audio/winaudio/com.h"

#include <fmt/format.h>

#include "platform/backend.h"
#include "platform/utf16.h"
#include "platform/windows_error.h"

namespace quorvel::ton_daza {

namespace ids = platform::com::ids;

ComFehler::ComFehler(HRESULT code, std::string text)
    : std::system_error(platform::windows_error(static_cast<std::uint32_t>(code))), text_(std::move(text)) {}

std::string hr_text(HRESULT code) { return fmt::format("0x{:08X}", static_cast<std::uint32_t>(code)); }

Guid guid(std::string_view text) {
  Guid g;
  const HRESULT r = platform::com::CLSIDFromString(platform::to_utf16(text), &g);
  if (r != platform::com::COM_S_OK) {
    throw ComFehler(r, "CLSIDFromString " + std::string(text) + ": " + hr_text(r));
  }
  return g;
}

const Guid CLSID_MMDeviceEnumerator = guid(ids::CLSID_MMDeviceEnumerator);
const Guid IID_IMMDeviceEnumerator = guid(ids::IMMDeviceEnumerator);
const Guid IID_IAudioSessionManager2 = guid(ids::IAudioSessionManager2);
const Guid IID_IAudioSessionControl2 = guid(ids::IAudioSessionControl2);
const Guid IID_ISimpleAudioVolume = guid(ids::ISimpleAudioVolume);
const Guid IID_IAudioEndpointVolume = guid(ids::IAudioEndpointVolume);

void* query_roh(platform::com::IUnknown* ptr, const Guid& iid) {
  if (ptr == nullptr) return nullptr;
  void* out = nullptr;
  try {
    if (ptr->QueryInterface(iid, &out) == platform::com::COM_S_OK) return out;
  } catch (...) {
  }
  return nullptr;
}

HRESULT co_init() { return platform::com_api()->CoInitializeEx(nullptr, platform::com::COINIT_MULTITHREADED); }

void co_uninit() {
  try {
    platform::com_api()->CoUninitialize();
  } catch (...) {
  }
}

bool verpflichtet_zu_uninit(HRESULT antwort) {
  return antwort == platform::com::COM_S_OK || antwort == platform::com::COM_S_FALSE;
}

Ref<platform::com::IMMDeviceEnumerator> enumerator() {
  Ref<platform::com::IMMDeviceEnumerator> en;
  const HRESULT r = platform::com_api()->CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL,
                                                          IID_IMMDeviceEnumerator, en.put_void());
  if (r != platform::com::COM_S_OK) {
    en.reset();
    throw ComFehler(r, "MMDeviceEnumerator: " + hr_text(r));
  }
  return en;
}

}  // namespace quorvel::ton_daza
