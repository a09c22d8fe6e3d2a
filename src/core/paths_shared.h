#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// Two homes for large downloaded assets (speech models, engines): the user's
// own folder, and the folder shared by every user of the machine, so that a
// second user reads what the first one downloaded. What already exists wins;
// the shared folder is written only after a real write probe succeeded, and
// its work files carry a user tag so two users never write one file.
namespace quorvel::paths {

// The storage places the program itself creates directly below the shared
// root; the clean-up removes exactly these.
inline constexpr std::array<std::string_view, 4> GEMEINSAME_ABLAGEN = {
    "models", "whisper", "whisper-pinned", "parakeet-laufzeit"};

// The beginning of every probe file name, so left-overs can be recognised.
inline constexpr std::string_view SCHREIBPROBE_MARKE = ".schreibprobe-";

// The own folder: below LOCALAPPDATA in the packaged build (raises
// KeinOrdner after the emergency message when none can be had), the project
// folder in a development run. Never the executable's folder.
std::filesystem::path data_root();

// PROGRAMDATA joined with the program's folder name in the packaged build;
// empty in a development run. Creates nothing.
std::string shared_root();

// `basis` joined with the non-empty parts of `rel`, a relative path with
// "/" as the model catalogue writes it ("models/ggml-model.bin").
std::filesystem::path unter(const std::filesystem::path& basis, std::string_view rel);

// The storage place `rel` inside the shared folder; empty without a shared
// folder.
std::string gemeinsam_fuer(std::string_view rel);

// Whether `pfad` lies in (or is) the shared folder. No disk access.
bool ist_gemeinsam(std::string_view pfad);

// Eight lower-case hex digits that stand for the user in file names, the
// same across restarts; never the clear name.
std::string benutzer_kuerzel();

// Whether a file can really be created in `ordner`, measured with a probe
// file that is removed again; the folder exists afterwards. The verdict is
// remembered per folder unless `neu_pruefen`.
bool beschreibbar(const std::string& ordner, bool neu_pruefen = false);

void schreibprobe_vergessen();

// What an asset in the shared folder is used for. Another user must never be
// able to plant a program that this user runs: an asset that is run is only
// trusted when it belongs to this user or the administrator.
enum class Nutzung { Lesen, Ausfuehren };

// Whether the asset at `pfad` may be used for `nutzung`. Always true outside
// the shared folder. Inside it, the asset, everything in it (for a folder) and
// every folder from the shared root down to it must be no link and must not
// be changeable by other users (a sticky folder excepted); for Ausfuehren
// each must also belong to this user or the administrator.
bool vertraut(const std::string& pfad, Nutzung nutzung);

// The presence test of an asset at a path.
using Da = std::function<bool(const std::string&)>;

// Where a large asset is to be found or created: `eigen` if it is there,
// else `gemeinsam` if it is there and trusted, else `gemeinsam` if its folder
// passes the write probe, else `eigen`. `gemeinsam` empty: no shared place.
// `da` defaults to plain existence; errors of `da` reach the caller.
std::string waehle(const std::string& eigen, const std::string& gemeinsam, const Da& da = {},
                   Nutzung nutzung = Nutzung::Lesen);

// The work file beside `ziel`: with the user tag in the shared folder.
std::string neben(const std::string& ziel, std::string_view endung);

}  // namespace quorvel::paths
