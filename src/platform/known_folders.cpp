#include "platform/known_folders.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/user_account.h"

namespace quorvel::platform {
namespace {

struct FolderRule {
  KnownFolder folder;
  const char* windows_variable;
  const char* xdg_variable;     // may be null
  const char* home_relative;    // default below the home folder, or null
  const char* absolute_default; // default outside the home folder, or null
};

constexpr FolderRule RULES[] = {
    {KnownFolder::RoamingAppData, "APPDATA", "XDG_CONFIG_HOME", ".config", nullptr},
    {KnownFolder::LocalAppData, "LOCALAPPDATA", "XDG_DATA_HOME", ".local/share", nullptr},
    {KnownFolder::ProgramData, "PROGRAMDATA", nullptr, nullptr, "/var/lib"},
    {KnownFolder::Profile, "USERPROFILE", nullptr, "", nullptr},
};

const FolderRule& rule_for(KnownFolder folder) {
  for (const auto& rule : RULES) {
    if (rule.folder == folder) return rule;
  }
  return RULES[0];
}

std::optional<std::filesystem::path> absolute_from(const char* variable) {
  if (variable == nullptr) return std::nullopt;
  auto value = raw_environment_variable(variable);
  if (!value || value->empty()) return std::nullopt;
  std::filesystem::path path(*value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

std::optional<std::string> raw_environment_variable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void set_environment_variable(std::string_view name, const std::string& value) {
  ::setenv(std::string(name).c_str(), value.c_str(), 1);
}

std::filesystem::path home_folder() {
  if (auto home = absolute_from("HOME")) return *home;
  if (auto home = account_home()) return *home;
  return "/";
}

namespace {
std::optional<std::filesystem::path> user_dir(std::string_view name) {
  const std::filesystem::path config = absolute_from("XDG_CONFIG_HOME").value_or(home_folder() / ".config");
  std::ifstream datei(config / "user-dirs.dirs");
  const std::string SCHLUESSEL = "XDG_" + std::string(name) + "_DIR=";
  for (std::string zeile; std::getline(datei, zeile);) {
    if (!zeile.starts_with(SCHLUESSEL)) continue;
    std::string wert = zeile.substr(SCHLUESSEL.size());
    if (wert.size() >= 2 && wert.front() == '"' && wert.back() == '"') wert = wert.substr(1, wert.size() - 2);
    if (wert.starts_with("$HOME")) wert = home_folder().string() + wert.substr(5);
    std::filesystem::path pfad(wert);
    if (!pfad.is_absolute()) return std::nullopt;
    return pfad;
  }
  return std::nullopt;
}
}  // namespace

std::optional<std::filesystem::path> user_folder(std::string_view xdg_name) { return user_dir(xdg_name); }

std::optional<std::filesystem::path> downloads_folder() { return user_dir("DOWNLOAD"); }

std::filesystem::path documents_folder() {
  if (auto pfad = user_dir("DOCUMENTS")) return *pfad;
  return home_folder() / "Documents";
}

std::filesystem::path known_folder_path(KnownFolder folder) {
  const FolderRule& rule = rule_for(folder);
  if (auto set = absolute_from(rule.windows_variable)) return *set;
  if (auto xdg = absolute_from(rule.xdg_variable)) return *xdg;
  if (rule.absolute_default) return rule.absolute_default;
  std::filesystem::path home = home_folder();
  if (rule.home_relative && *rule.home_relative) return home / rule.home_relative;
  return home;
}

std::optional<std::filesystem::path> profile_relative_folder(std::string_view variable) {
  for (const auto& rule : RULES) {
    if (variable == rule.windows_variable && rule.home_relative && *rule.home_relative) {
      return std::filesystem::path(rule.home_relative);
    }
  }
  return std::nullopt;
}

std::optional<std::string> environment_variable(std::string_view name) {
  auto value = raw_environment_variable(name);
  if (value && !value->empty()) return value;
  for (const auto& rule : RULES) {
    if (name == rule.windows_variable) return known_folder_path(rule.folder).string();
  }
  return value;
}

}  // namespace quorvel::platform
