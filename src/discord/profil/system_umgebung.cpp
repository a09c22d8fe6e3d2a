#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "core/paths.h"
#include "discord/profil/umgebung.h"
#include "discord/pushmute/erkennung.h"
#include "platform/known_folders.h"
#include "platform/process_list.h"

namespace quorvel::discord::profil {
namespace {

namespace fs = std::filesystem;

std::string kommando_name(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

const platform::ListedProcess& gelistet(const Prozess& p) {
  return *std::static_pointer_cast<platform::ListedProcess>(p.griff);
}

std::vector<std::shared_ptr<platform::ListedProcess>> gelistete(const std::vector<Prozess>& ps) {
  std::vector<std::shared_ptr<platform::ListedProcess>> out;
  for (const Prozess& p : ps) out.push_back(std::static_pointer_cast<platform::ListedProcess>(p.griff));
  return out;
}

// The processes of /proc, each held by the descriptor of its listing: a
// later process that took a listed id is never signalled, and the program
// file is checked again just before a signal.
class SystemUmgebung final : public Umgebung {
 public:
  std::vector<Prozess> prozesse() override {
    auto liste = platform::list_processes();
    if (!liste.ok()) throw ProzessInfoFehler("process list");
    std::vector<Prozess> out;
    for (auto& lp : liste.value) {
      Prozess p;
      p.pid = lp->pid();
      if (!lp->exe().empty()) {
        p.exe = lp->exe();
        p.name = lp->exe().filename().string();
      } else {
        p.name = kommando_name(lp->pid());
      }
      p.griff = lp;
      out.push_back(std::move(p));
    }
    return out;
  }

  void schliessen_bitten(const Prozess& p) override { (void)platform::signal_listed(gelistet(p), false); }

  void beenden(const Prozess& p) override {
    const auto r = platform::signal_listed(gelistet(p), true);
    if (!r.ok() && r.last_error != platform::ERROR_INVALID_PARAMETER) throw ProzessInfoFehler(r.error_text);
  }

  bool warten(const std::vector<Prozess>& ps, double sekunden) override {
    const auto ms = std::chrono::milliseconds(static_cast<long long>(sekunden * 1000));
    return platform::wait_listed(gelistete(ps), ms).empty();
  }

  // This desktop has no list of top-level windows with their owners: a
  // running Discord of the install stands for its window.
  std::set<int> sichtbare_fenster() override {
    std::set<int> out;
    for (const Prozess& p : prozesse()) out.insert(p.pid);
    return out;
  }

  // Detached as Windows' DETACHED_PROCESS and CREATE_NEW_PROCESS_GROUP are:
  // a session of its own, standard handles on the null device, reparented
  // at once so it never becomes our child (there is no job to break away from).
  void starten(const std::vector<std::string>& befehl, const fs::path& ordner, bool) override {
    std::vector<char*> argv;
    for (const std::string& a : befehl) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string dir = ordner.string();
    int meldung[2];
    if (pipe2(meldung, O_CLOEXEC) != 0) throw StartFehler("pipe");
    const pid_t zwischen = fork();
    if (zwischen < 0) {
      close(meldung[0]);
      close(meldung[1]);
      throw StartFehler("fork");
    }
    if (zwischen == 0) {
      setsid();
      if (fork() != 0) _exit(0);
      const int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
      }
      if (!dir.empty() && chdir(dir.c_str()) != 0) {
        const int e = errno;
        (void)!write(meldung[1], &e, sizeof e);
        _exit(127);
      }
      execv(argv[0], argv.data());
      const int e = errno;
      (void)!write(meldung[1], &e, sizeof e);
      _exit(127);
    }
    close(meldung[1]);
    waitpid(zwischen, nullptr, 0);
    int e = 0;
    const auto n = read(meldung[0], &e, sizeof e);
    close(meldung[0]);
    if (n == static_cast<ssize_t>(sizeof e)) throw StartFehler("exec");
  }

  double jetzt() override {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  void schlafen(double s) override { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

  std::optional<fs::path> installed_exe() override { return pushmute::installed_exe(); }

  fs::path roaming_folder() override {
    // A development run may point the profile work at a roaming folder of
    // its own; the built program always takes the user's.
    if (!paths::is_frozen()) {
      const auto eigen = platform::raw_environment_variable("QUORVEL_DISCORD_PROFILE_APPDATA");
      if (eigen && !eigen->empty()) return *eigen;
    }
    return platform::known_folder_path(platform::KnownFolder::RoamingAppData);
  }

  bool available() override {
    // No development run reaches a real Discord without an explicit switch.
    if (!paths::is_frozen()) {
      return platform::raw_environment_variable("QUORVEL_DISCORD_LOCAL_TEST") == std::optional<std::string>("1") ||
             platform::raw_environment_variable("QUORVEL_LIVE") == std::optional<std::string>("1");
    }
    std::error_code ec;
    return fs::exists(roaming_folder() / "discord" / "Local Storage" / "leveldb" / "CURRENT", ec);
  }
};

}  // namespace

std::shared_ptr<Umgebung> system_umgebung() { return std::make_shared<SystemUmgebung>(); }

}  // namespace quorvel::discord::profil
