#include "audio/winaudio/geraete.h"

#include <optional>

#include "platform/backend.h"
#include "platform/utf16.h"

namespace quorvel::ton_daza {
namespace {

namespace com = platform::com;

// The format id of a device's names, shared by two keys.
const Guid FMT_DEVICE = guid(com::ids::FMTID_Device);

std::string text_von(const char16_t* s) { return s == nullptr ? std::string() : platform::to_utf8(s); }

// The property's value, cleared again after reading whatever it held;
// none when the store or the value cannot be had.
template <class Lesen>
auto lies_eigenschaft(IMMDevice* dev, const PropertyKey& key, Lesen lesen) -> std::optional<decltype(lesen(com::PropVariant()))> {
  Ref<com::IPropertyStore> store;
  if (dev->OpenPropertyStore(com::STGM_READ, store.put()) != com::COM_S_OK) return std::nullopt;
  com::PropVariant wert;
  if (store->GetValue(key, &wert) != com::COM_S_OK) return std::nullopt;
  auto ergebnis = lesen(wert);
  platform::com_api()->PropVariantClear(&wert);
  return ergebnis;
}

}  // namespace

PropertyKey _pkey(std::string_view text, std::uint32_t pid) { return PropertyKey{guid(text), pid}; }

const PropertyKey PKEY_FriendlyName{FMT_DEVICE, 14};
const PropertyKey PKEY_EnumeratorName{FMT_DEVICE, 24};
const PropertyKey PKEY_FormFactor = _pkey(com::ids::FMTID_AudioEndpoint, 0);

Ref<IMMDevice> standard_geraet(IMMDeviceEnumerator* en, int rolle, int fluss) {
  Ref<IMMDevice> dev;
  if (en->GetDefaultAudioEndpoint(fluss, rolle, dev.put()) != com::COM_S_OK) dev.reset();
  return dev;
}

std::vector<Ref<IMMDevice>> alle_geraete(IMMDeviceEnumerator* en, int fluss) {
  Ref<com::IMMDeviceCollection> sammlung;
  if (en->EnumAudioEndpoints(fluss, DEVICE_STATE_ACTIVE, sammlung.put()) != com::COM_S_OK) return {};
  std::uint32_t anzahl = 0;
  // A count that fails leaves 0: nothing is listed.
  sammlung->GetCount(&anzahl);
  return einzeln<IMMDevice>(anzahl, [&](std::uint32_t i, IMMDevice** out) { return sammlung->Item(i, out); });
}

std::string geraet_id(IMMDevice* dev) {
  char16_t* roh = nullptr;
  if (dev->GetId(&roh) != com::COM_S_OK) return {};
  std::string id = text_von(roh);
  platform::com_api()->CoTaskMemFree(roh);
  return id;
}

Ref<IMMDevice> geraet_von_id(IMMDeviceEnumerator* en, std::string_view dev_id) {
  Ref<IMMDevice> dev;
  if (dev_id.empty()) return dev;
  const std::u16string breit = platform::to_utf16(dev_id);
  if (en->GetDevice(breit.c_str(), dev.put()) != com::COM_S_OK) dev.reset();
  return dev;
}

std::string _ps_string(IMMDevice* dev, const PropertyKey& key) {
  return lies_eigenschaft(dev, key, [](const com::PropVariant& w) {
           return w.vt == com::VT_LPWSTR ? text_von(w.pwszVal) : std::string();
         }).value_or(std::string());
}

long long _ps_uint(IMMDevice* dev, const PropertyKey& key, long long vorgabe) {
  return lies_eigenschaft(dev, key, [vorgabe](const com::PropVariant& w) {
           return w.vt == com::VT_UI4 ? static_cast<long long>(w.ulVal) : vorgabe;
         }).value_or(vorgabe);
}

std::string geraet_name(IMMDevice* dev) { return _ps_string(dev, PKEY_FriendlyName); }

long long geraet_bauform(IMMDevice* dev) { return _ps_uint(dev, PKEY_FormFactor, -1); }

std::string geraet_enumerator(IMMDevice* dev) { return _ps_string(dev, PKEY_EnumeratorName); }

Ref<IAudioEndpointVolume> endpunkt_regler(IMMDevice* dev) {
  Ref<IAudioEndpointVolume> regler;
  if (dev->Activate(IID_IAudioEndpointVolume, CLSCTX_ALL, nullptr, regler.put_void()) != com::COM_S_OK) regler.reset();
  return regler;
}

}  // namespace quorvel::ton_daza
