#include "discord/bot_kern/kind.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "core/cancel_event.h"
#include "core/text/regex.h"
#include "core/text/utf.h"
#include "discord/bot_kern/job_objekt.h"
#include "discord/bot_kern/logdatei.h"
#include "platform/child_process.h"
#include "platform/clock.h"
#include "platform/tcp.h"

namespace quorvel::discord_bot::kind {
namespace {

const text::Regex& port_muster() {
  static const text::Regex muster(
      U"EADDRINUSE|address already in use|couldn't bind|failed to bind|10048|Only one usage of each socket",
      text::RegexOptions{.caseless = true, .multiline = false, .dotall = false, .extended = false,
                         .match_limit = 0, .depth_limit = 0});
  return muster;
}

void schliessen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::chrono::milliseconds ms(double sekunden) {
  return std::chrono::milliseconds(static_cast<long long>(std::max(0.0, sekunden) * 1000.0));
}

}  // namespace

Kind::Kind(std::string name, std::vector<std::string> args, Optionen optionen)
    : name_(std::move(name)), args_(std::move(args)), optionen_(std::move(optionen)) {}

Kind::~Kind() {
  stoppen();
  schliessen(eingabe_);
}

void Kind::loggen(const std::string& text) {
  if (optionen_.log) optionen_.log->schreiben("[" + name_ + "] " + text);
}

void Kind::start() {
  if (proc_ || args_.empty()) {
    if (args_.empty()) throw StartFehler("kein Programm");
    return;
  }
  loggen("Start: " + std::filesystem::path(args_.front()).filename().string());

  int aus[2] = {-1, -1};
  int ein[2] = {-1, -1};
  if (::pipe2(aus, O_CLOEXEC) != 0) throw StartFehler(std::strerror(errno));
  if (optionen_.stdin_pipe && ::pipe2(ein, O_CLOEXEC) != 0) {
    const int e = errno;
    ::close(aus[0]);
    ::close(aus[1]);
    throw StartFehler(std::strerror(e));
  }
  platform::ChildRequest anfrage;
  anfrage.program = args_.front();
  anfrage.arguments.assign(args_.begin() + 1, args_.end());
  if (optionen_.cwd) anfrage.working_folder = *optionen_.cwd;
  anfrage.input_null = !optionen_.stdin_pipe;
  anfrage.input_descriptor = ein[0];
  anfrage.output_descriptor = aus[1];
  anfrage.above_normal_priority = optionen_.hohe_prioritaet;
  anfrage.die_with_parent = true;
  if (optionen_.job) anfrage.join_group = optionen_.job->gruppe();
  if (optionen_.env) {
    std::vector<std::string> umgebung;
    for (const auto& [k, v] : *optionen_.env) umgebung.push_back(k + "=" + v);
    anfrage.environment = std::move(umgebung);
  }
  std::shared_ptr<platform::Child> gestartet;
  std::string fehler;
  if (optionen_.popen) {
    try {
      gestartet = optionen_.popen(anfrage);
      if (!gestartet) fehler = "kein Prozess";
    } catch (const std::exception& e) {
      fehler = e.what();
    } catch (...) {
      fehler = "unbekannt";
    }
  } else {
    auto kind = platform::start_child(anfrage);
    if (kind.ok()) {
      gestartet = kind.value;
    } else {
      fehler = kind.error_text;
    }
  }
  ::close(aus[1]);
  if (ein[0] >= 0) ::close(ein[0]);
  if (!gestartet) {
    ::close(aus[0]);
    if (ein[1] >= 0) ::close(ein[1]);
    throw StartFehler(fehler);
  }
  proc_ = std::move(gestartet);
  lese_ende_ = aus[0];
  eingabe_ = ein[1];

  if (optionen_.job && !optionen_.job->zuweisen(proc_->pid())) loggen("Job-Objekt: Zuweisung nicht möglich");

  stopp_fd_ = ::eventfd(0, EFD_CLOEXEC);
  leser_ = std::thread([this, stopp = stopp_fd_] {
    const std::string faden = ("discord-bot-" + name_).substr(0, 15);
    ::pthread_setname_np(::pthread_self(), faden.c_str());
    lesen(stopp);
  });
}

void Kind::zeile(std::string_view roh) {
  while (!roh.empty() && (roh.back() == '\n' || roh.back() == '\r')) roh.remove_suffix(1);
  std::string text = text::to_utf8(text::from_utf8(roh));
  {
    std::lock_guard lock(mutex_);
    letzte_.push_back(text);
    if (letzte_.size() > LETZTE_MAX) letzte_.pop_front();
  }
  loggen(text);
  if (optionen_.on_zeile) {
    try {
      optionen_.on_zeile(text);
    } catch (...) {
    }
  }
}

void Kind::lesen(int stopp) {
  std::string puffer;
  char block[8192];
  try {
    while (true) {
      pollfd fds[2] = {{lese_ende_, POLLIN, 0}, {stopp, POLLIN, 0}};
      int r = ::poll(fds, stopp >= 0 ? 2 : 1, -1);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 || (stopp >= 0 && (fds[1].revents & POLLIN))) break;
      ssize_t n = ::read(lese_ende_, block, sizeof block);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      puffer.append(block, static_cast<std::size_t>(n));
      std::size_t anfang = 0;
      while (true) {
        auto ende = puffer.find('\n', anfang);
        if (ende == std::string::npos) {
          if (puffer.size() - anfang < ZEILE_MAX) break;
          ende = anfang + ZEILE_MAX - 1;
        }
        zeile(std::string_view(puffer).substr(anfang, ende + 1 - anfang));
        anfang = ende + 1;
      }
      puffer.erase(0, anfang);
    }
    if (!puffer.empty()) zeile(puffer);
  } catch (...) {
  }
  loggen("beendet");
  std::lock_guard lock(mutex_);
  leser_fertig_ = true;
  fertig_cv_.notify_all();
}

int Kind::pid() const { return proc_ ? proc_->pid() : 0; }

bool Kind::lebt() const { return proc_ && !proc_->exit_code(); }

std::optional<long long> Kind::code() const {
  if (!proc_) return std::nullopt;
  auto c = proc_->exit_code();
  if (!c) return std::nullopt;
  return static_cast<long long>(*c);
}

bool Kind::port_belegt() const {
  for (const auto& z : letzte()) {
    if (port_muster().search(text::from_utf8(z))) return true;
  }
  return false;
}

std::vector<std::string> Kind::letzte() const {
  std::lock_guard lock(mutex_);
  return {letzte_.begin(), letzte_.end()};
}

bool Kind::eingeben(std::string_view bytes) {
  if (eingabe_ < 0) return false;
  // A child that has ended closed its end of the pipe, and a write would
  // raise SIGPIPE, which ends the whole program. The signal is held back on
  // this thread for the write and a pending one taken off again, so the
  // write only fails with EPIPE.
  sigset_t pipe_signal, vorher;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigset_t schon;
  sigpending(&schon);
  const bool war_schon_da = sigismember(&schon, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &vorher);
  bool gut = true;
  while (!bytes.empty()) {
    ssize_t n = ::write(eingabe_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0 && errno == EPIPE && !war_schon_da) {
        const timespec sofort{0, 0};
        while (sigtimedwait(&pipe_signal, nullptr, &sofort) < 0 && errno == EINTR) {
        }
      }
      gut = false;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  pthread_sigmask(SIG_SETMASK, &vorher, nullptr);
  return gut;
}

void Kind::stoppen(double warten) noexcept {
  try {
    std::lock_guard stopp(stopp_mutex_);
    if (!proc_) return;
    if (!proc_->exit_code()) {
      proc_->terminate();
      if (!proc_->wait(ms(warten))) {
        proc_->kill();
        proc_->wait(ms(warten));
      }
    }
    if (leser_.joinable()) {
      {
        std::unique_lock lock(mutex_);
        fertig_cv_.wait_for(lock, std::chrono::seconds(2), [this] { return leser_fertig_; });
      }
      // A grandchild may still hold the output open: the reader lets go.
      const std::uint64_t eins = 1;
      [[maybe_unused]] auto n = ::write(stopp_fd_, &eins, sizeof eins);
      leser_.join();
      schliessen(lese_ende_);
      schliessen(stopp_fd_);
    }
  } catch (...) {
  }
}

int freier_port() {
  auto port = platform::free_loopback_port();
  if (!port.ok()) throw std::system_error(std::make_error_code(std::errc::address_not_available), port.error_text);
  return port.value;
}

bool warten_bis(const std::function<bool()>& bedingung, double frist, double takt, const core::CancelEvent* abbruch,
                platform::Clock* uhr) {
  auto system = platform::system_clock();
  platform::Clock& clock = uhr ? *uhr : *system;
  const auto ende = clock.now() + std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(frist));
  const auto schritt = std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(std::max(0.0, takt)));
  while (clock.now() < ende) {
    if (bedingung()) return true;
    if (abbruch && abbruch->is_set()) return false;
    if (abbruch && !uhr) {
      // The cancel flag wakes the wait; no need to sleep out the step.
      abbruch->wait_for(schritt);
    } else {
      clock.sleep_for(schritt);
    }
  }
  return static_cast<bool>(bedingung());
}

}  // namespace quorvel::discord_bot::kind
