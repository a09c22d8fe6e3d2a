#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// Where the own servers' files are found: the dictation's engine and model,
// and a small wake model beside them, in the program's model folder or named
// by the older separate notes app. Reads only; never downloads or writes.
namespace quorvel::sprachnotizen::erkennung {

inline constexpr std::array<std::string_view, 4> WECK_MODELLE{"ggml-base.bin", "ggml-base-q5_1.bin", "ggml-tiny.bin",
                                                              "ggml-small.bin"};

struct Pfade {
  std::optional<std::filesystem::path> exe;
  std::optional<std::filesystem::path> haupt;
  std::optional<std::filesystem::path> weck;  // never the same file as haupt
  bool operator==(const Pfade&) const = default;
};

// What the lookup asks of the rest of the program. Each query may throw;
// a failure only drops what it would have given. The application binds the
// dictation's server program and GPU model of its configuration here, so
// this library needs nothing of the application.
struct Abfragen {
  std::function<std::filesystem::path()> server_exe;
  std::function<std::filesystem::path()> haupt_modell;
  std::function<std::filesystem::path()> daten_wurzel;  // large assets; "models" is appended
  // The real roaming application-data folder, past a redirected APPDATA.
  std::function<std::optional<std::filesystem::path>()> echtes_appdata;
};

// An existing regular file (links followed), else none; never throws.
std::optional<std::filesystem::path> datei(const std::filesystem::path& p) noexcept;

Pfade standard_pfade(const Abfragen& abfragen);
// The file name's rank decides before the folder's order.
std::optional<std::filesystem::path> weck_modell_suchen(const std::vector<std::filesystem::path>& ordner,
                                                        const std::optional<std::filesystem::path>& ausser = {});
// `modell_weckwort` of the older notes app's settings, in its three places.
std::optional<std::filesystem::path> weck_der_alten_app(const Abfragen& abfragen);

}  // namespace quorvel::sprachnotizen::erkennung
