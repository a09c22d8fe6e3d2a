#include "audio/ducking/waechter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <typeinfo>

#include "audio/ducking/journal.h"
#include "audio/ton_regeln.h"
#include "audio/winaudio/com.h"
#include "core/atomic_file.h"
#include "core/call_stack.h"
#include "core/file_ops.h"
#include "core/json_wert.h"
#include "core/local_time.h"
#include "core/logging.h"
#include "platform/kill_job.h"
#include "platform/windows_error.h"
#include "platform/process.h"

extern char** environ;

namespace quorvel::daempfung {
namespace {

std::atomic<bool> erlaubt{false};

// A process of its own session (so a kill of our group does not reach it),
// with the null device for its standard streams, no other descriptor and
// the signals at their defaults.
pid_t los_starten(const std::vector<std::string>& argv, bool aus_dem_job = false) {
  if (aus_dem_job) {
    const auto frei = platform::break_away_from_job();
    if (!frei.ok()) throw std::system_error(platform::windows_error(frei.last_error), frei.error_text);
  }
  std::vector<char*> zeiger;
  for (const std::string& a : argv) zeiger.push_back(const_cast<char*>(a.c_str()));
  zeiger.push_back(nullptr);
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_addopen(&aktionen, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&aktionen, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&aktionen, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&aktionen, 3);
  posix_spawnattr_t attribute;
  posix_spawnattr_init(&attribute);
  sigset_t leer;
  sigset_t alle;
  sigemptyset(&leer);
  sigfillset(&alle);
  posix_spawnattr_setsigmask(&attribute, &leer);
  posix_spawnattr_setsigdefault(&attribute, &alle);
  posix_spawnattr_setflags(&attribute, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  const int fehler = posix_spawn(&pid, zeiger[0], &aktionen, &attribute, zeiger.data(), environ);
  posix_spawn_file_actions_destroy(&aktionen);
  posix_spawnattr_destroy(&attribute);
  if (fehler != 0) throw std::system_error(fehler, std::generic_category(), "guardian start");
  return pid;
}

}  // namespace

void waechter_erlauben() { erlaubt.store(true); }

bool _in_job() noexcept {
  try {
    const auto antwort = platform::current_process_in_job();
    return antwort.ok() && antwort.value;
  } catch (...) {
    return false;
  }
}
bool waechter_erlaubt() { return erlaubt.load(); }

std::vector<std::string> waechter_argv(const std::string& unterbefehl, const std::vector<std::string>& weiter) {
  const std::filesystem::path programm = platform::own_executable();
  if (programm.empty()) throw std::runtime_error("own executable unknown");
  std::vector<std::string> argv{programm.string(), "--ton-waechter", unterbefehl};
  argv.insert(argv.end(), weiter.begin(), weiter.end());
  return argv;
}

long long waechter_pid_lesen(const std::filesystem::path& pfad, double warten) noexcept {
  try {
    const auto bis = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, warten));
    for (;;) {
      std::string text;
      if (!file_ops::read(neben(pfad, ".wpid"), text)) {
        // A number and nothing else around the white space; a partial write
        // is no PID yet.
        char* ende = nullptr;
        const long long pid = std::strtoll(text.c_str(), &ende, 10);
        while (ende != nullptr && *ende != '\0' && std::isspace(static_cast<unsigned char>(*ende))) ++ende;
        if (pid != 0 && ende != text.c_str() && *ende == '\0' && _lebt(pid, 0)) return pid;
      }
      if (std::chrono::steady_clock::now() >= bis) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  } catch (...) {
    return 0;
  }
}

long long starte_waechter(const std::filesystem::path& pfad, double warten) {
  std::error_code egal;
  std::filesystem::remove(neben(pfad, ".wpid"), egal);
  const long long ich = platform::current_process_id();
  const bool im_job = _in_job();
  const auto argv = waechter_argv("starter", {pfad.string(), std::to_string(ich), std::to_string(_startzeit(ich))});
  pid_t starter = 0;
  try {
    starter = los_starten(argv, im_job);
  } catch (const std::system_error& e) {
    if (!im_job) throw;
    logging::get("ton").warning("Waechter durfte nicht aus dem Job ({}) - er startet darin und stirbt mit dem Baum",
                                e.what());
    starter = los_starten(argv);
  }
  // The starter only starts the guardian and ends; reaping it leaves no
  // zombie behind.
  int status = 0;
  while (waitpid(starter, &status, 0) < 0 && errno == EINTR) {
  }
  return waechter_pid_lesen(pfad, warten);
}

}  // namespace quorvel::daempfung

namespace quorvel::ton_waechter {
namespace {

constexpr int WARTE_STUECK_MS = 43200 * 1000;

// The error's kind by its own name, without the namespaces around it.
std::string art_von(const std::exception& e) {
  std::string name = call_stack::demangle(typeid(e).name());
  if (name.find('<') == std::string::npos) {
    if (const auto schnitt = name.rfind("::"); schnitt != std::string::npos) name.erase(0, schnitt + 2);
  }
  return name;
}

using daempfung::neben;

// A process id or start time as the starter wrote it: the whole argument is
// the number, so "12a" is no pid 12 that the guardian would wait for.
long long ganze_zahl(const std::string& text) {
  long long wert = 0;
  const char* ende = text.data() + text.size();
  const auto [bis, fehler] = std::from_chars(text.data(), ende, wert);
  if (text.empty() || fehler != std::errc() || bis != ende) {
    throw std::invalid_argument("not a whole number: \"" + text + "\"");
  }
  return wert;
}

// Returns once the watched process has ended; never for lack of time.
void warte_bis_ende(const std::filesystem::path& pfad, int pidfd, long long pid, long long startzeit) {
  for (;;) {
    pollfd p{pidfd, POLLIN, 0};
    if (poll(&p, 1, WARTE_STUECK_MS) != 0) return;
    if (!daempfung::_lebt(pid, startzeit)) return;
    _log(pfad, "Hoechstdauer erreicht, Quorvel lebt noch - wacht weiter");
  }
}

// A volume journal written by another run of the program (one that started
// again quickly after the watched one ended) belongs to that run: its own
// guardian and the next start's heal see to it. The key journal's release
// checks its writer itself.
bool fremdes_journal(const std::filesystem::path& pfad, long long pid, long long startzeit) {
  const auto journal = daempfung::lies_journal(pfad);
  if (!journal || !journal->is_object() || !journal->contains("pid")) return false;
  if (journal->value("typ", nlohmann::ordered_json()) == "discord_f24") return false;
  const auto besitzer = json_wert::als_ganzzahl(journal->at("pid"));
  if (!besitzer) return false;
  const long long seit = json_wert::als_ganzzahl(journal->value("startzeit", nlohmann::ordered_json(0))).value_or(0);
  if (*besitzer == pid && (startzeit == 0 || seit == 0 || seit == startzeit)) return false;
  _log(pfad, "Journal gehoert einer anderen Instanz (pid " + std::to_string(*besitzer) + ") - nichts getan");
  return true;
}

// Loads the audio machinery before the long wait, so the restore after the
// program's death does not pay for it.
void vorwaermen(const std::filesystem::path& pfad) {
  try {
    ton_daza::Apartment wohnung;
    auto en = ton_daza::enumerator();
    ton_daza::release(en);
  } catch (const std::exception& e) {
    _log(pfad, std::string("COM-Vorwaermen scheitert: ") + e.what());
  }
}

}  // namespace

void _log(const std::filesystem::path& pfad, const std::string& text) noexcept {
  try {
    const std::string zeile = "[" + local_time::now("%Y-%m-%d %H:%M:%S") + "] " + text + "\n";
    (void)file_ops::append(neben(pfad, ".log"), zeile);
  } catch (...) {
  }
}

int _starter(const std::filesystem::path& pfad, long long pid, long long startzeit) {
  const pid_t waechter =
      daempfung::los_starten(daempfung::waechter_argv("wacht", {pfad.string(), std::to_string(pid),
                                                                  std::to_string(startzeit)}));
  (void)atomic_file::replace(neben(pfad, ".wpid"), std::to_string(waechter));
  return 0;
}

int _wacht(const std::filesystem::path& pfad, long long pid, long long startzeit, const DiscordRueckkehr& discord) {
  // An open descriptor of the process keeps its id from going to another.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (pidfd < 0) {
    _log(pfad, "OpenProcess(" + std::to_string(pid) + ") scheitert - Quorvel schon weg?");
    if (fremdes_journal(pfad, pid, startzeit)) return 0;
    return _aufraeumen(pfad, discord);
  }
  // A process that has ended meanwhile has no start time left to compare:
  // the wait below sees its end at once.
  const long long jetzt = daempfung::_startzeit(pid);
  if (startzeit != 0 && jetzt != 0 && jetzt != startzeit) {
    _log(pfad, "Startzeit passt nicht - das ist nicht meine Instanz");
    close(pidfd);
    return 3;
  }
  vorwaermen(pfad);
  _log(pfad, "wartet auf Quorvel (pid " + std::to_string(pid) + ")");
  warte_bis_ende(pfad, pidfd, pid, startzeit);
  close(pidfd);
  if (daempfung::_lebt(pid, startzeit)) {
    _log(pfad, "Warten scheitert, Quorvel lebt noch - Ende");
    return 0;
  }
  if (fremdes_journal(pfad, pid, startzeit)) return 0;
  return _aufraeumen(pfad, discord);
}

int _aufraeumen(const std::filesystem::path& pfad, const DiscordRueckkehr& discord) {
  const auto journal = daempfung::lies_journal(pfad);
  if (!journal || journal->empty()) {
    _log(pfad, "kein Journal - sauberes Ende, nichts zu tun");
    return 0;
  }
  // Not a record of ours or of any other feature: it is not ours to throw
  // away, so it goes the way of every failure and stays.
  if (!journal->is_object()) throw std::invalid_argument("journal is no object");
  if (journal->is_object() && journal->value("typ", nlohmann::ordered_json()) == "discord_f24") {
    try {
      if (!discord) throw std::logic_error("no hand-back for this journal");
      discord(pfad);
      _log(pfad, "Eigene Discord-F24-Taste freigegeben");
      return 0;
    } catch (const std::exception& e) {
      _log(pfad, "Discord-Tastenrückkehr scheitert: " + art_von(e));
      return 1;
    }
  }
  if (!ton_regeln::journal_brauchbar(*journal)) {
    _log(pfad, "Journal unbrauchbar, verworfen");
    daempfung::loesch_journal(pfad);
    return 0;
  }
  int zahl = 0;
  try {
    zahl = daempfung::_heile(*journal);
  } catch (const std::exception& e) {
    _log(pfad, std::string("Zuruecksetzen scheitert: ") + e.what());
    return 1;
  }
  _log(pfad, "zurueckgesetzt: " + std::to_string(zahl) + " Eintraege (Modus " +
                 ton_regeln::modus_gueltig(journal->value("modus", nlohmann::ordered_json())) + ")");
  if (zahl > 0) daempfung::loesch_journal(pfad);
  return 0;
}

int main(const std::vector<std::string>& argumente, const DiscordRueckkehr& discord) {
  std::vector<std::string> rest = argumente;
  if (!rest.empty() && rest.front() == "--ton-waechter") rest.erase(rest.begin());
  if (rest.size() < 4) return 2;
  const std::filesystem::path pfad = rest[1];
  try {
    const long long pid = ganze_zahl(rest[2]);
    const long long startzeit = ganze_zahl(rest[3]);
    if (rest[0] == "starter") return _starter(pfad, pid, startzeit);
    if (rest[0] == "wacht") return _wacht(pfad, pid, startzeit, discord);
    return 2;
  } catch (const std::exception& e) {
    _log(pfad, std::string("Ausnahme: ") + e.what());
    return 1;
  }
}

}  // namespace quorvel::ton_waechter
