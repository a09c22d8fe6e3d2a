#include "discord/pushmute/erkennung.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "core/branding.h"
#include "discord/push_mute.h"
#include "platform/known_folders.h"
#include "platform/process.h"
#include "platform/process_list.h"

namespace quorvel::discord::pushmute {
namespace {

namespace fs = std::filesystem;
using discord_pushmute::PushMuteError;

// The process table keeps the first 15 bytes of a program file's name.
constexpr std::size_t KURZNAME = 15;

std::string klein(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

[[noreturn]] void keine_rechte() { throw PushMuteError("discord.setup.error.permissions"); }

bool discord_kurzname(const std::string& name) {
  const std::string k = klein(name);
  return std::any_of(DISCORD_NAMES.begin(), DISCORD_NAMES.end(),
                     [&](const std::string& d) { return d.substr(0, KURZNAME) == k; });
}

std::optional<std::pair<fs::path, double>> system_identitaet(int pid) {
  const auto id = platform::process_identity(pid);
  if (id.last_error == platform::ERROR_INVALID_PARAMETER) return std::nullopt;
  if (!id.ok()) throw std::runtime_error(id.error_text);
  std::string bild = id.value.image.string();
  // An update that replaced the file leaves the old one running under this mark.
  static const std::string GELOESCHT = " (deleted)";
  if (bild.ends_with(GELOESCHT)) bild.resize(bild.size() - GELOESCHT.size());
  return std::pair{fs::path(bild), static_cast<double>(id.value.start_time) / static_cast<double>(::sysconf(_SC_CLK_TCK))};
}

NameMap system_namen() {
  const auto namen = platform::process_names();
  if (!namen.ok()) keine_rechte();
  NameMap out;
  for (const auto& n : namen.value) out.emplace_back(n.pid, n.name);
  return out;
}

std::mutex& quelle_sperre() {
  static std::mutex m;
  return m;
}
ProzessQuelle& quelle() {
  static ProzessQuelle q;
  return q;
}
ProzessQuelle aktuelle_quelle() {
  const std::lock_guard lock(quelle_sperre());
  ProzessQuelle q = quelle();
  if (!q.namen) q.namen = system_namen;
  if (!q.identitaet) q.identitaet = system_identitaet;
  return q;
}

fs::path such_basis() {
  const bool entwickler = branding::entwicklerteile_erlaubt();
  const auto eigene = platform::raw_environment_variable("QUORVEL_DISCORD_INSTALL_LOCALAPPDATA");
  if (entwickler && eigene && !eigene->empty()) return *eigene;
  return platform::environment_variable("LOCALAPPDATA").value_or("");
}

}  // namespace

const std::set<std::string> DISCORD_NAMES{"discord.exe", "discordptb.exe", "discordcanary.exe"};

NameMap process_names() { return aktuelle_quelle().namen(); }

ProcessMap processes() {
  const ProzessQuelle q = aktuelle_quelle();
  ProcessMap out;
  for (const auto& [pid, name] : q.namen()) {
    if (!discord_kurzname(name)) continue;
    std::optional<std::pair<fs::path, double>> id;
    try {
      id = q.identitaet(pid);
    } catch (...) {
      keine_rechte();
    }
    if (!id) continue;
    const std::string datei = klein(id->first.filename().string());
    if (!DISCORD_NAMES.contains(datei) || datei.substr(0, KURZNAME) != klein(name)) keine_rechte();
    out.emplace_back(pid, id->second);
  }
  return out;
}

std::optional<fs::path> installed_exe() {
  const ProzessQuelle q = aktuelle_quelle();
  std::error_code ec;
  for (const auto& [pid, zeit] : processes()) {
    try {
      const auto id = q.identitaet(pid);
      if (id && fs::is_regular_file(id->first, ec) && DISCORD_NAMES.contains(klein(id->first.filename().string()))) {
        return id->first;
      }
    } catch (...) {
    }
  }
  const fs::path basis = such_basis();
  for (const char* variante : {"Discord", "DiscordPTB", "DiscordCanary"}) {
    const fs::path ordner = basis / variante;
    if (!fs::is_directory(ordner, ec)) continue;
    std::vector<fs::path> treffer;
    for (const auto& version : fs::directory_iterator(ordner, ec)) {
      if (!klein(version.path().filename().string()).starts_with("app-")) continue;
      for (const auto& f : fs::directory_iterator(version.path(), ec)) {
        const std::string n = klein(f.path().filename().string());
        if (n.starts_with("discord") && n.ends_with(".exe")) treffer.push_back(f.path());
      }
    }
    // Text order part by part, lower case: the order the installer's names sort in.
    std::sort(treffer.begin(), treffer.end(), [](const fs::path& a, const fs::path& b) {
      return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), [](const fs::path& x, const fs::path& y) {
        return klein(x.string()) < klein(y.string());
      });
    });
    for (const fs::path& t : treffer) {
      if (DISCORD_NAMES.contains(klein(t.filename().string())) && fs::is_regular_file(t, ec)) return t;
    }
  }
  return std::nullopt;
}

Probe probe() {
  const bool laeuft = !processes().empty();
  return Probe{laeuft, installed_exe().has_value(), false, false};
}

void set_prozess_quelle_fuer_tests(ProzessQuelle neu) {
  const std::lock_guard lock(quelle_sperre());
  quelle() = std::move(neu);
}

}  // namespace quorvel::discord::pushmute
