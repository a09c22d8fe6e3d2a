#include "update/papierkorb/daten_papierkorb.h"

#include <system_error>

#include "core/text/utf.h"
#include "platform/papierkorb.h"
#include "platform/registry.h"

namespace quorvel::daten_papierkorb {
namespace {

namespace fs = std::filesystem;
using platform::Hive;

// A value counts as set when it is neither zero nor empty.
bool gesetzt(Hive hive, const std::string& key, const char* name) {
  if (auto d = platform::registry_read_dword(hive, key, name); d.ok()) return d.value != 0;
  if (auto s = platform::registry_read_string(hive, key, name); s.ok()) return !s.value.empty() && s.value != "0";
  return false;
}

bool da(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

}  // namespace

bool zu_gross(const std::string& absolut, std::uint64_t grenze) {
  try {
    std::error_code ec;
    const fs::path p(absolut);
    if (fs::is_regular_file(p, ec)) {
      const auto n = fs::file_size(p, ec);
      return !ec && n > grenze;
    }
    if (!fs::is_directory(p, ec)) return false;
    std::uint64_t summe = 0;
    fs::recursive_directory_iterator it(p, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code e2;
      if (it->symlink_status(e2).type() != fs::file_type::regular) continue;
      const auto n = it->file_size(e2);
      if (!e2) summe += n;
      if (summe > grenze) return true;
    }
    return false;
  } catch (...) {
    return false;
  }
}

std::string papierkorb_aus(const std::string& absolut) {
  if (text::from_utf8(absolut).size() > 259) return "Pfad zu lang für den Papierkorb";
  try {
    if (platform::papierkorb::drive_type(absolut) != platform::papierkorb::DRIVE_FIXED) {
      return "Laufwerk ohne Papierkorb";
    }
    for (Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
      if (gesetzt(hive, POLICY_KEY, "NoRecycleFiles")) return "Papierkorb per Richtlinie abgeschaltet";
    }
    // Without a volume name the volume's own key is unknown, but the global
    // key still holds: it may say that every volume deletes at once.
    std::string guid;
    if (const auto volumen = platform::papierkorb::volume_name(absolut)) {
      const auto a = volumen->find('{');
      const auto b = volumen->rfind('}');
      if (a != std::string::npos && b != std::string::npos && b > a) guid = volumen->substr(a, b - a + 1);
    }
    std::vector<std::string> schluessel;
    if (!guid.empty()) schluessel.push_back(std::string(BITBUCKET_KEY) + "\\Volume\\" + guid);
    schluessel.emplace_back(BITBUCKET_KEY);
    for (const auto& key : schluessel) {
      if (gesetzt(Hive::CurrentUser, key, "NukeOnDelete")) return "Papierkorb für dieses Laufwerk abgeschaltet";
      std::uint64_t grenze = 0;
      if (auto d = platform::registry_read_dword(Hive::CurrentUser, key, "MaxCapacity"); d.ok()) {
        grenze = d.value;
      } else if (auto s = platform::registry_read_string(Hive::CurrentUser, key, "MaxCapacity"); s.ok()) {
        try {
          std::size_t pos = 0;
          const long long n = std::stoll(s.value, &pos);
          if (pos != s.value.size() || n < 0) return "";
          grenze = static_cast<std::uint64_t>(n);
        } catch (...) {
          return "";
        }
      } else {
        continue;
      }
      if (grenze > 0 && zu_gross(absolut, grenze * 1024 * 1024)) return "Zu groß für den Papierkorb";
    }
    return "";
  } catch (...) {
    return "";
  }
}

bool wegwerfen(const fs::path& pfad) {
  try {
    const fs::path absolut = fs::absolute(pfad);
    if (!da(absolut)) return false;
    if (!papierkorb_aus(absolut.string()).empty()) return false;
    const auto r = platform::papierkorb::verschieben(absolut);
    return r.code == 0 && !r.abgebrochen && !da(absolut);
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::daten_papierkorb
