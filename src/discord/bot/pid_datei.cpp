#include "discord/bot/pid_datei.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/atomic_file.h"
#include "core/json_text.h"
#include "core/schreibsperre.h"
#include "discord/bot_kern/kind.h"
#include "platform/process.h"

namespace quorvel::discord_bot::pid_datei {
namespace {

// The boot time of this machine in seconds since the epoch; the process
// table counts start times from it.
double boot_zeit() {
  std::ifstream stat("/proc/stat");
  std::string wort;
  while (stat >> wort) {
    if (wort == "btime") {
      double wert = 0;
      stat >> wert;
      return wert;
    }
  }
  return 0;
}

long long zehntel(double sekunden) { return std::llround(sekunden * 10.0); }

}  // namespace

std::optional<Stempel> prozess_stempel(int pid) {
  try {
    auto identitaet = platform::process_identity(pid);
    if (!identitaet.ok()) return std::nullopt;
    static const double boot = boot_zeit();
    static const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    Stempel s;
    // The file of the program, not the name the process gave itself.
    s.name = identitaet.value.image.filename().string();
    std::transform(s.name.begin(), s.name.end(), s.name.begin(), [](unsigned char c) { return std::tolower(c); });
    s.start = static_cast<double>(zehntel(boot + static_cast<double>(identitaet.value.start_time) / ticks)) / 10.0;
    return s;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void pid_merken(const std::filesystem::path& pfad, const std::vector<std::shared_ptr<kind::Kind>>& kinder) {
  nlohmann::ordered_json zeilen = nlohmann::ordered_json::array();
  for (const auto& k : kinder) {
    if (!k || k->pid() == 0) continue;
    auto stempel = prozess_stempel(k->pid());
    if (!stempel) continue;
    zeilen.push_back({{"pid", k->pid()}, {"name", stempel->name}, {"start", stempel->start}});
  }
  std::error_code ec;
  if (pfad.has_parent_path()) {
    schreibsperre::pruefen(pfad.parent_path(), "Ordner anlegen");
    std::filesystem::create_directories(pfad.parent_path(), ec);
  }
  if (!ec) atomic_file::replace(pfad, json_text::dump(zeilen));
}

int eigene_reste_beenden(const std::filesystem::path& pfad) {
  std::string text;
  {
    std::ifstream datei(pfad, std::ios::binary);
    if (!datei) return 0;
    text.assign(std::istreambuf_iterator<char>(datei), std::istreambuf_iterator<char>());
    if (datei.bad()) return 0;
  }
  auto liste = json_text::parse_or_discarded(text);
  if (liste.is_discarded()) return 0;
  int beendet = 0;
  if (liste.is_array()) {
    for (const auto& eintrag : liste) {
      try {
        if (!eintrag.is_object() || !eintrag.contains("pid") || !eintrag.contains("name") || !eintrag.contains("start"))
          continue;
        const int pid = eintrag["pid"].get<int>();
        const std::string name = eintrag["name"].get<std::string>();
        const double start = eintrag["start"].get<double>();
        auto stempel = prozess_stempel(pid);
        // Compared in the file's tenths of a second, so the bound of 2.0 s
        // does not hang on how a sum of decimals rounds.
        if (!stempel || stempel->name != name || std::llabs(zehntel(stempel->start) - zehntel(start)) >= 20) continue;
        auto identitaet = platform::process_identity(pid);
        if (!identitaet.ok()) continue;
        auto ende = platform::end_process(identitaet.value, std::chrono::seconds(3));
        if (ende.ok()) ++beendet;
      } catch (const std::exception&) {
      }
    }
  }
  schreibsperre::pruefen(pfad, "Löschen");
  std::error_code ec;
  std::filesystem::remove(pfad, ec);
  return beendet;
}

}  // namespace quorvel::discord_bot::pid_datei
