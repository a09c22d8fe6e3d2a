#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dictation/audio/eingabegeraet.h"

namespace quorvel::platform::audio {
class InputStream;
}

// Device lookups: the device list, the default input, raw names, the WASAPI
// twin of a chosen microphone and the device an open stream really uses.
// They ask the audio system on the caller's thread, never raise, and answer
// none or the empty text when anything fails. A device is an index across
// all host APIs, or none for the default input device.
namespace quorvel::audio {

std::vector<Eingabegeraet> list_input_devices();
// The same after the audio library looked for devices plugged in or removed
// since (only while no stream is open): for the background reader, never on
// the way to opening a stream.
std::vector<Eingabegeraet> list_input_devices_aufgefrischt();

std::optional<int> default_input_index();
std::string geraet_name(std::optional<int> index = std::nullopt);

std::optional<int> _wasapi_hostapi_index();
std::optional<int> _wasapi_standardgeraet(int wasapi_idx);
// Strict: only a WASAPI input of the same comparison name.
std::optional<int> _wasapi_geraet_nach_name(const std::string& name);
// Generous: that, else the WASAPI default input.
std::optional<int> _wasapi_geraet(const std::optional<std::string>& name);
std::optional<int> wasapi_kandidat(std::optional<int> device,
                                   const std::optional<std::string>& erwarteter_name = std::nullopt);

std::optional<int> _geoeffneter_index(const platform::audio::InputStream* stream,
                                      std::optional<int> wunsch);
std::string _geoeffnetes_geraet(const platform::audio::InputStream* stream,
                                std::optional<int> wunsch);

}  // namespace quorvel::audio
