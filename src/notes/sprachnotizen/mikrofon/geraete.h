#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quorvel::platform::audio {
class AudioSystem;
}

// Which input devices exist, which are real microphones, mixes or game
// controllers, and in which order they are tried for listening.
namespace quorvel::sprachnotizen::mikrofon {

inline constexpr std::string_view MIKROFON = "mikrofon";
inline constexpr std::string_view MIX = "mix";

std::string geraete_art(std::string_view name);
bool ist_controller(std::string_view name);

struct GeraeteInfo {
  GeraeteInfo(std::string name, bool standard = false, std::string art = {});
  std::string name;
  bool standard;
  std::string art;
  bool operator==(const GeraeteInfo&) const = default;
};

class KeinMikrofon : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Best first, each name once; raises KeinMikrofon when nothing fits.
std::vector<std::string> kandidaten(const std::vector<GeraeteInfo>& verfuegbar, std::string_view modus,
                                    const std::optional<std::string>& fest = {},
                                    const std::optional<std::string>& zuletzt = {});
std::vector<std::string> waehle_mikrofone(const std::vector<GeraeteInfo>& verfuegbar, std::string_view modus,
                                          const std::optional<std::string>& fest = {},
                                          const std::optional<std::string>& zuletzt = {}, double maximal = 4);

// The input devices, on WASAPI alone where the system has it; never raises.
std::vector<GeraeteInfo> eingabegeraete(platform::audio::AudioSystem& system) noexcept;
std::optional<int> geraet_nach_name(platform::audio::AudioSystem& system, const std::string& name) noexcept;

// The dictation's microphone choice: the default device, a name or a number.
using Geraetewahl = std::variant<std::monostate, std::string, int>;
// The WASAPI twin of a device number (the audio capture's rule).
using WasapiKandidat = std::function<std::optional<int>(int geraet)>;
std::optional<std::string> name_von_geraet(platform::audio::AudioSystem& system, const Geraetewahl& geraet,
                                           const WasapiKandidat& wasapi_kandidat) noexcept;

}  // namespace quorvel::sprachnotizen::mikrofon
