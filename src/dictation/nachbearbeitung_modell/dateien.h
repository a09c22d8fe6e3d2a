#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Where the stage's model files and server program lie, the port of this
// login session, and the gated supply of a model file.
namespace quorvel::nachbearbeitung_modell {

inline constexpr const char* PORT_VARIABLE = "QUORVEL_MODELL_PORT";

std::filesystem::path _daten_ordner();
std::filesystem::path _modell_ordner();
// Empty for a key that names no catalogue entry.
std::filesystem::path modell_pfad(std::string_view name = "klein");
std::filesystem::path server_exe_pfad();
// A file counts as in place when it exists and is not empty.
bool liegt_vor(const std::filesystem::path& pfad);

// QUORVEL_MODELL_PORT in a development run, else the base plus the session
// offset. Never throws.
int sitzungs_port(int basis = 8278) noexcept;

// The download layer, registered by its owner; without it a release that
// passes every gate still downloads nothing.
struct Herunterlader {
  std::function<void(const std::filesystem::path& ordner, std::int64_t bytes)> platz_pruefen;
  std::function<std::filesystem::path(const std::string& url, const std::filesystem::path& ziel,
                                      std::string_view sha256, std::int64_t groesse)>
      download;
};
void setze_herunterlader(Herunterlader herunterlader);

// The path of a usable model file: one already in place is used whatever the
// switch says; else the release switch, the licence review and the checksum
// gate a download, in this order. Raises NichtFreigegeben for each refusal.
std::filesystem::path beschaffe(std::string_view name = "klein", std::optional<bool> freigegeben = std::nullopt);

}  // namespace quorvel::nachbearbeitung_modell
