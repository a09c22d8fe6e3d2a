#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The user's local model server as the voice-note titles see it: in which
// state it is, which models it lists and which it holds in memory. Only
// reads; starting and fetching live beside it. Qt-free; may include core.
namespace quorvel::sprachnotizen::ollama {

inline constexpr std::string_view BEREIT = "bereit";
inline constexpr std::string_view MODELL_FEHLT = "modell_fehlt";
inline constexpr std::string_view BESCHAEFTIGT = "beschaeftigt";
inline constexpr std::string_view NICHT_ERREICHBAR = "nicht_erreichbar";
inline constexpr std::string_view LAEUFT_NICHT = "laeuft_nicht";
inline constexpr std::string_view NICHT_INSTALLIERT = "nicht_installiert";

inline constexpr double PRUEF_FRIST_S = 4.0;
inline constexpr double PORT_FRIST_S = 1.0;

// The address trimmed, without trailing "/" and one trailing "/v1".
std::string basis(std::string_view adresse);
// Host (case kept, may be empty) and port; none without a numeric port.
std::pair<std::string, std::optional<std::uint64_t>> host_port(std::string_view adresse);
bool ist_lokal(std::string_view adresse);
// Trimmed, lower-cased, ":latest" added when untagged, on both sides.
bool modell_in_liste(std::string_view modell, const std::vector<std::string>& namen);
// The names of an Ollama list ("models") and then an OpenAI one ("data");
// anything unreadable gives none.
std::vector<std::string> namen_lesen(std::string_view body);

// Status and body; an error status comes back with an empty body. Raises
// when no HTTP answer came at all.
// `abbrechen` turning true ends the request with http::Abgebrochen.
std::pair<long, std::string> get(const std::string& url, double frist, const std::function<bool()>& abbrechen = {});

// The server's model list, none when nothing answers.
std::optional<std::vector<std::string>> modelle_holen(std::string_view adresse);
bool port_offen(std::string_view adresse, double frist = PORT_FRIST_S);
// One of the six states; never fails for a network condition. `installiert`
// is asked only for a local address where nothing listens.
std::string_view pruefen(std::string_view adresse, std::string_view modell, const std::function<bool()>& installiert);

// The installed Ollama program: the standard places, then the search path;
// none when there is none. Starts nothing.
std::optional<std::filesystem::path> installierter_pfad();

struct GeladenesModell {
  std::string name;
  std::int64_t groesse = 0;
  std::int64_t vram = 0;
  bool operator==(const GeladenesModell&) const = default;
};
// The models the server holds in memory; none when it does not answer, also
// when `abbrechen` ended the request.
std::optional<std::vector<GeladenesModell>> geladene_modelle(std::string_view adresse,
                                                              const std::function<bool()>& abbrechen = {});

}  // namespace quorvel::sprachnotizen::ollama
