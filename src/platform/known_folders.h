#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Environment and the user's known folders.
//
// The program asks for the Windows folder variables (APPDATA, LOCALAPPDATA,
// PROGRAMDATA, USERPROFILE). Windows always sets them; here they may be
// missing, so the layer answers with this platform's folders instead:
// the XDG folders of the user, falling back to the home folder.
namespace quorvel::platform {

enum class KnownFolder {
  RoamingAppData,  // APPDATA
  LocalAppData,    // LOCALAPPDATA
  ProgramData,     // PROGRAMDATA
  Profile,         // USERPROFILE
};

// The raw process environment: nullopt when the variable is not set.
std::optional<std::string> raw_environment_variable(std::string_view name);

// Like SetEnvironmentVariableW: for this process and the children it starts.
void set_environment_variable(std::string_view name, const std::string& value);

// Like GetEnvironmentVariableW: the process environment, except that the
// Windows folder variables above, when unset or empty, are answered with
// their known folder. Every other variable comes back as it is set.
std::optional<std::string> environment_variable(std::string_view name);

// Like SHGetKnownFolderPath. Never empty: the environment variable when set
// to an absolute path, else this platform's default for the folder.
std::filesystem::path known_folder_path(KnownFolder folder);

// The user's Downloads folder as the desktop names it (XDG_DOWNLOAD_DIR of
// user-dirs.dirs, "$HOME" expanded), following a move of the folder; none
// when the desktop names none or no absolute path. Not checked on disk.
std::optional<std::filesystem::path> downloads_folder();
// A folder of the user as the desktop names it: `xdg_name` is the middle of
// the user-dirs.dirs key ("DESKTOP", "DOWNLOAD", "DOCUMENTS", "PICTURES",
// "VIDEOS", "MUSIC"); none when the desktop names none. Not checked on disk.
std::optional<std::filesystem::path> user_folder(std::string_view xdg_name);
// The user's Documents folder (XDG_DOCUMENTS_DIR of user-dirs.dirs), else
// "Documents" in the home folder, as SHGetKnownFolderPath would name it.
std::filesystem::path documents_folder();

// The user's home folder: HOME, else the password database, else "/".
std::filesystem::path home_folder();

// Where the folder variable `variable` ("APPDATA", "LOCALAPPDATA") normally
// points below the user's profile on this platform; nullopt for a variable
// without such a place.
std::optional<std::filesystem::path> profile_relative_folder(std::string_view variable);

}  // namespace quorvel::platform
