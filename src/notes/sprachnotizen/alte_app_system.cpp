#include "notes/sprachnotizen/alte_app.h"

#include "platform/process_list.h"
#include "platform/registry.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <variant>

namespace quorvel::sprachnotizen::alte_app {

namespace {

namespace fs = std::filesystem;
using platform::ListedProcess;

int millisekunden(double frist_s) {
  const double ms = std::max(0.0, frist_s) * 1000.0;
  return ms >= 2147483647.0 ? 2147483647 : static_cast<int>(std::trunc(ms));
}

// Our own session: a process named like the older app elsewhere is not ours.
std::optional<pid_t> sitzung(pid_t pid) {
  const pid_t s = ::getsid(pid);
  if (s < 0) return std::nullopt;
  return s;
}

bool in_eigener_sitzung(int pid) {
  const auto eigen = sitzung(0);
  return !eigen || sitzung(pid) == eigen;
}

// The process held by its descriptor, after its program file and session
// were tested on it: a reused process id never reaches another program.
std::shared_ptr<ListedProcess> ihr_griff(int pid) {
  if (pid <= 0 || pid == ::getpid()) return nullptr;
  const auto liste = platform::list_processes();
  if (!liste.ok()) return nullptr;
  for (const auto& p : liste.value) {
    if (p->pid() != pid) continue;
    if (p->ended() || !ist_alte_app(p->exe().filename().string()) || !in_eigener_sitzung(pid)) return nullptr;
    return p;
  }
  return nullptr;
}

// One poll over the wake event (first, so a wake that meets an end wins)
// and the processes' descriptors.
class PlattformWarter final : public Warter {
 public:
  PlattformWarter(int ereignis, std::vector<std::shared_ptr<ListedProcess>> griffe)
      : ereignis_(ereignis), griffe_(std::move(griffe)) {}
  ~PlattformWarter() override { schliessen(); }

  std::string warte() override {
    std::vector<pollfd> fds;
    {
      std::lock_guard l(m_);
      if (zu_) return "fehler";
      fds.push_back(pollfd{ereignis_, POLLIN, 0});
      for (const auto& g : griffe_) fds.push_back(pollfd{g->pidfd(), POLLIN, 0});
    }
    std::string antwort = "fehler";
    for (;;) {
      const int n = ::poll(fds.data(), fds.size(), -1);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        if (fds[0].revents & POLLIN) {
          antwort = "geweckt";
        } else {
          for (std::size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents & (POLLIN | POLLHUP)) antwort = "ende";
          }
        }
      }
      break;
    }
    schliessen();
    return antwort;
  }

  void wecken() override {
    std::lock_guard l(m_);
    if (zu_) return;
    const std::uint64_t eins = 1;
    (void)!::write(ereignis_, &eins, sizeof eins);
  }

 private:
  void schliessen() {
    std::lock_guard l(m_);
    if (zu_) return;
    zu_ = true;
    ::close(ereignis_);
    griffe_.clear();
  }

  std::mutex m_;
  int ereignis_;
  std::vector<std::shared_ptr<ListedProcess>> griffe_;
  bool zu_ = false;
};

class PlattformSystem final : public System {
 public:
  std::vector<Prozess> prozesse() override {
    std::vector<Prozess> out;
    const auto liste = platform::list_processes();
    if (!liste.ok()) return out;
    for (const auto& p : liste.value) {
      if (p->pid() == 0) continue;
      const std::string name = p->exe().filename().string();
      if (ist_alte_app(name) && !in_eigener_sitzung(p->pid())) continue;
      out.push_back({p->pid(), name});
    }
    return out;
  }

  // Asks whether anyone holds the first byte, opening the file for reading
  // only: nothing is created, written or held past the call.
  bool sperre_belegt(const fs::path& pfad) override {
    const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 1;
    const bool belegt = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return belegt;
  }

  bool beenden(int pid, double frist_s) override {
    const auto griff = ihr_griff(pid);
    if (!griff) return false;
    if (!platform::signal_listed(*griff, true).ok()) return false;
    (void)platform::wait_listed({griff}, std::chrono::milliseconds(millisekunden(frist_s)));
    return true;
  }

  std::optional<std::string> run_lesen(std::string_view name) override {
    const auto r = platform::registry_read_value(platform::Hive::CurrentUser, std::string(RUN_SCHLUESSEL),
                                                 std::string(name));
    if (!r.ok()) return std::nullopt;
    return std::visit(
        [](const auto& w) -> std::optional<std::string> {
          using T = std::decay_t<decltype(w)>;
          if constexpr (std::is_same_v<T, std::string>) {
            return w;
          } else if constexpr (std::is_same_v<T, platform::RegistryExpandString>) {
            return w.text;
          } else if constexpr (std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::uint64_t>) {
            return std::to_string(w);
          } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
            if (w.empty()) return std::nullopt;
            static constexpr char HEX[] = "0123456789abcdef";
            std::string t;
            for (std::uint8_t b : w) {
              t += HEX[b >> 4];
              t += HEX[b & 15];
            }
            return t;
          } else {
            return std::nullopt;
          }
        },
        r.value);
  }

  void run_loeschen(std::string_view name) override {
    const auto r = platform::registry_delete_value(platform::Hive::CurrentUser, std::string(RUN_SCHLUESSEL),
                                                   std::string(name));
    if (!r.ok() && r.last_error != platform::ERROR_FILE_NOT_FOUND) {
      throw std::runtime_error("Autostart nicht entfernt: " + r.error_text);
    }
  }

  bool kann_sanft() const override { return true; }

  // This system's counterpart of a close request: the polite signal, after
  // the same tests on the held process.
  bool schliessen_bitten(int pid) override {
    const auto griff = ihr_griff(pid);
    return griff && platform::signal_listed(*griff, false).ok();
  }

  bool ende_abwarten(int pid, double frist_s) override {
    if (pid <= 0) return false;
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return errno == ESRCH;
    pollfd p{fd, POLLIN, 0};
    int n = 0;
    do {
      n = ::poll(&p, 1, millisekunden(frist_s));
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    return n > 0;
  }

  bool kann_warten() const override { return true; }

  std::unique_ptr<Warter> warten_auf_ende(const std::vector<int>& pids) override {
    std::vector<std::shared_ptr<ListedProcess>> griffe;
    for (std::size_t i = 0; i < pids.size() && i < WACHE_HOECHSTENS; ++i) {
      if (auto g = ihr_griff(pids[i])) griffe.push_back(std::move(g));
    }
    if (griffe.empty()) return nullptr;
    const int ereignis = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (ereignis < 0) return nullptr;
    return std::make_unique<PlattformWarter>(ereignis, std::move(griffe));
  }
};

}  // namespace

std::unique_ptr<System> plattform_system() { return std::make_unique<PlattformSystem>(); }

}  // namespace quorvel::sprachnotizen::alte_app
