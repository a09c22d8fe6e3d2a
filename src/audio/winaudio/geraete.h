#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "audio/winaudio/com.h"

// Audio endpoints: the default one of a flow and role, every active one, one
// by its remembered id, and three of its properties. An endpoint that must be
// found again is remembered by its id, never as "the default", which may
// change in between. Apart from the property key, nothing here raises: a
// refusal by Windows gives the neutral answer.
namespace quorvel::ton_daza {

using platform::com::IAudioEndpointVolume;
using platform::com::IMMDevice;
using platform::com::IMMDeviceEnumerator;
using platform::com::PropertyKey;

using platform::com::eCapture;
using platform::com::eCommunications;
using platform::com::eConsole;
using platform::com::eMultimedia;
using platform::com::eRender;
using platform::com::DEVICE_STATE_ACTIVE;

using platform::com::BAUFORM_HEADSET;
using platform::com::BAUFORM_HOERER;
using platform::com::BAUFORM_MIKROFON;
using platform::com::BAUFORM_UNBEKANNT;

// Raises as guid() does.
PropertyKey _pkey(std::string_view text, std::uint32_t pid);

extern const PropertyKey PKEY_FriendlyName;
extern const PropertyKey PKEY_EnumeratorName;
extern const PropertyKey PKEY_FormFactor;

// The role comes before the flow here, the other way round from Windows.
Ref<IMMDevice> standard_geraet(IMMDeviceEnumerator* en, int rolle = eMultimedia, int fluss = eRender);
// In the collection's order; an endpoint Windows does not hand out is
// missing, the rest keep their places.
std::vector<Ref<IMMDevice>> alle_geraete(IMMDeviceEnumerator* en, int fluss = eRender);
std::string geraet_id(IMMDevice* dev);
Ref<IMMDevice> geraet_von_id(IMMDeviceEnumerator* en, std::string_view dev_id);

// A property of the endpoint's store: text for VT_LPWSTR, a number for
// VT_UI4; any other kind of value gives the neutral answer.
std::string _ps_string(IMMDevice* dev, const PropertyKey& key);
long long _ps_uint(IMMDevice* dev, const PropertyKey& key, long long vorgabe = -1);

std::string geraet_name(IMMDevice* dev);
// -1 when it cannot be read.
long long geraet_bauform(IMMDevice* dev);
// "ROOT" for a program posing as a sound card.
std::string geraet_enumerator(IMMDevice* dev);

// The endpoint's master volume control; none when it has none.
Ref<IAudioEndpointVolume> endpunkt_regler(IMMDevice* dev);

}  // namespace quorvel::ton_daza
