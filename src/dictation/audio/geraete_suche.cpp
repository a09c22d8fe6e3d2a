#include "dictation/audio/geraete_suche.h"

#include <cmath>

#include "dictation/audio/audio_system.h"
#include "dictation/audio/geraetenamen.h"

namespace quorvel::audio {
namespace {

using platform::audio::AudioSystem;
using platform::audio::DeviceInfo;

std::string hostapi_von(AudioSystem& system, const DeviceInfo& info) {
  const auto apis = system.host_apis();
  const auto pos = static_cast<std::size_t>(info.hostapi);
  return info.hostapi >= 0 && pos < apis.size() ? apis[pos].name : std::string();
}

}  // namespace

std::vector<Eingabegeraet> list_input_devices() {
  std::vector<Eingabegeraet> liste;
  const auto system = audio_system();
  if (!system) return liste;
  try {
    const int n = system->device_count();
    for (int i = 0; i < n; ++i) {
      const auto info = system->device(i);
      if (!info.ok()) break;  // keep what was collected so far
      if (info.value.max_input_channels <= 0) continue;
      const double sr = info.value.default_sample_rate;
      liste.push_back({i, lesbarer_geraetename(info.value.name),
                       std::isfinite(sr) && sr > 0 ? static_cast<int>(sr) : 0,
                       hostapi_von(*system, info.value), ""});
    }
  } catch (...) {
  }
  _volle_anzeigenamen(liste);
  return liste;
}

std::vector<Eingabegeraet> list_input_devices_aufgefrischt() {
  (void)audio_system_aufgefrischt();
  return list_input_devices();
}

std::optional<int> default_input_index() {
  const auto system = audio_system();
  if (!system) return std::nullopt;
  const int idx = system->default_input();
  return idx >= 0 ? std::optional<int>(idx) : std::nullopt;
}

std::string geraet_name(std::optional<int> index) {
  const auto system = audio_system();
  if (!system) return {};
  if (!index) index = default_input_index();
  if (!index) return {};
  const auto info = system->device(*index);
  return info.ok() ? info.value.name : std::string();
}

std::optional<int> _wasapi_hostapi_index() {
  const auto system = audio_system();
  return system ? system->preferred_input_host_api() : std::nullopt;
}

std::optional<int> _wasapi_standardgeraet(int wasapi_idx) {
  const auto system = audio_system();
  if (!system) return std::nullopt;
  const auto apis = system->host_apis();
  if (wasapi_idx < 0 || static_cast<std::size_t>(wasapi_idx) >= apis.size()) return std::nullopt;
  const int dev = apis[static_cast<std::size_t>(wasapi_idx)].default_input;
  if (dev < 0) return std::nullopt;
  const auto info = system->device(dev);
  if (!info.ok() || info.value.max_input_channels <= 0) return std::nullopt;
  return dev;
}

std::optional<int> _wasapi_geraet_nach_name(const std::string& name) {
  const auto system = audio_system();
  const auto wasapi = _wasapi_hostapi_index();
  if (!system || !wasapi) return std::nullopt;
  const std::string ziel = _vergleichsname(name);
  if (ziel.empty()) return std::nullopt;
  const int n = system->device_count();
  for (int i = 0; i < n; ++i) {
    const auto info = system->device(i);
    if (!info.ok()) return std::nullopt;
    if (info.value.hostapi == *wasapi && info.value.max_input_channels > 0 &&
        _vergleichsname(info.value.name) == ziel) {
      return i;
    }
  }
  return std::nullopt;
}

std::optional<int> _wasapi_geraet(const std::optional<std::string>& name) {
  const auto wasapi = _wasapi_hostapi_index();
  if (!audio_system() || !wasapi) return std::nullopt;
  if (name && !name->empty()) {
    if (auto treffer = _wasapi_geraet_nach_name(*name)) return treffer;
  }
  return _wasapi_standardgeraet(*wasapi);
}

std::optional<int> wasapi_kandidat(std::optional<int> device,
                                   const std::optional<std::string>& erwarteter_name) {
  if (!audio_system()) return std::nullopt;
  // An explicit choice keeps its own microphone: no WASAPI default instead.
  if (erwarteter_name && !erwarteter_name->empty()) {
    return _wasapi_geraet_nach_name(*erwarteter_name);
  }
  if (!device) return _wasapi_geraet(std::nullopt);
  const std::string name = geraet_name(device);
  if (name.empty()) return std::nullopt;
  return _wasapi_geraet(name);
}

std::optional<int> _geoeffneter_index(const platform::audio::InputStream* stream,
                                      std::optional<int> wunsch) {
  std::optional<int> antwort;
  try {
    if (stream != nullptr) antwort = stream->device_index();
  } catch (...) {
    antwort.reset();
  }
  if (!antwort || *antwort < 0) return wunsch;
  return antwort;
}

std::string _geoeffnetes_geraet(const platform::audio::InputStream* stream,
                                std::optional<int> wunsch) {
  return geraet_name(_geoeffneter_index(stream, wunsch));
}

}  // namespace quorvel::audio
