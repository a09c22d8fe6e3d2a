#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The microphone list: one row per Windows input, with the audio library's
// device numbers under WASAPI, MME and DirectSound merged onto it. The
// interface holds a row's key, never a device number.
namespace quorvel::mikro_geraete {

inline constexpr int BAUFORM_MIKROFON = 4;
inline constexpr int BAUFORM_HEADSET = 5;
inline constexpr int BAUFORM_HOERER = 6;
inline constexpr int BAUFORM_UNBEKANNT = 10;
inline constexpr const char* ART_MIKROFON = "mikrofon";
inline constexpr const char* ART_GERAET = "geraet";
inline constexpr const char* ART_PROGRAMM = "programm";
inline constexpr std::array<std::string_view, 3> ARTEN = {ART_MIKROFON, ART_GERAET, ART_PROGRAMM};
inline constexpr const char* STANDARD = "standard";
inline constexpr const char* WASAPI = "Windows WASAPI";
inline constexpr const char* MME = "MME";
inline constexpr const char* DIRECTSOUND = "Windows DirectSound";
inline constexpr std::size_t MME_LAENGE = 31;

struct Endpunkt {
  std::string id;
  std::string name;
  int bauform = BAUFORM_UNBEKANNT;
  std::string enumerator;
  bool standard = false;
  bool operator==(const Endpunkt&) const = default;
};

struct Eingang {
  std::string schluessel;
  std::string name;
  std::string art;
  bool headset = false;
  bool standard = false;
  std::string endpunkt_id;
  std::optional<int> pa_wasapi;
  std::optional<int> pa_mme;
  std::optional<int> pa_directsound;

  // "wasapi", "mme", "directsound" name one interface (no fallback); any
  // other value takes the first present of WASAPI, MME, DirectSound.
  std::optional<int> pa_nummer(std::string_view schnittstelle = "auto") const;
  bool operator==(const Eingang&) const = default;
};

// A device as the audio library lists it; `index` none means its position.
struct PaGeraet {
  std::string name;
  std::optional<int> index;
  int hostapi = -1;
  int max_input_channels = 0;
};

std::string namensschluessel(const std::string& name);
std::string art(const Endpunkt& ep);
bool ist_headset(const Endpunkt& ep);
std::vector<Eingang> zusammenfuehren(const std::vector<Endpunkt>& endpunkte, const std::vector<PaGeraet>& pa_geraete,
                                     const std::vector<std::string>& hostapis);
std::vector<Eingang> aus_portaudio(const std::vector<PaGeraet>& pa_geraete, const std::vector<std::string>& hostapis);
const Eingang* finde(const std::vector<Eingang>& eingaenge, const std::string& schluessel);
const Eingang* finde_nach_namen(const std::vector<Eingang>& eingaenge, const std::string& name);
const Eingang* standard(const std::vector<Eingang>& eingaenge);
// 16 lower-case hex digits of SHA-1 over the sorted "id|name|default" lines.
std::string signatur(const std::vector<Endpunkt>& endpunkte);
std::vector<Endpunkt> neu_dazugekommen(const std::vector<Endpunkt>& vorher, const std::vector<Endpunkt>& jetzt);

}  // namespace quorvel::mikro_geraete
