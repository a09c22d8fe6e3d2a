#include "sessions/screen/bild_kind/kind_griff.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "platform/process.h"
#include "platform/process_tree.h"
#include "platform/tcp.h"
#include "sessions/screen/bild_kind/kind.h"
#include "sessions/screen/bild_kind/leitung.h"

namespace quorvel::bild_kind {

namespace {

using nlohmann::json;

double monoton() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string neue_kennung() {
  unsigned char roh[8];
  std::size_t da = 0;
  while (da < sizeof roh) {
    const ssize_t n = ::getrandom(roh + da, sizeof roh - da, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw KindStartFehler("Kindprozess startet nicht: keine Zufallszahlen");
    da += static_cast<std::size_t>(n);
  }
  std::string aus;
  for (unsigned char c : roh) aus += fmt::format("{:02x}", c);
  return aus;
}

std::string code_text(std::int64_t code) { return fmt::format("{:08X}", static_cast<std::uint32_t>(code)); }

}  // namespace

std::vector<std::string> kind_befehl() { return {platform::own_executable().string(), std::string(FLAG)}; }

Kind::Kind(std::vector<std::string> argv, std::optional<std::filesystem::path> log_pfad,
           const bild_aufnahme::Signal* halt, KindFristen fristen, std::optional<Umgebung> env)
    : kennung(neue_kennung()), fristen_(fristen), zahlen_(std::make_shared<const json>(json::object())),
      aenderung_(monoton()) {
  const int hoerer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t l = sizeof a;
  if (hoerer < 0 || ::bind(hoerer, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(hoerer, 1) != 0 ||
      ::getsockname(hoerer, reinterpret_cast<sockaddr*>(&a), &l) != 0) {
    if (hoerer >= 0) ::close(hoerer);
    throw KindStartFehler(std::string("Kindprozess startet nicht: ") + std::strerror(errno));
  }
  platform::ChildRequest r;
  if (argv.empty()) argv = kind_befehl();
  r.program = argv.front();
  r.arguments.assign(argv.begin() + 1, argv.end());
  r.arguments.push_back(std::to_string(ntohs(a.sin_port)));
  r.arguments.push_back(kennung);
  r.input_null = true;
  if (env) {
    std::vector<std::string> eintraege;
    for (const auto& [name, wert] : *env) eintraege.push_back(name + "=" + wert);
    r.environment = std::move(eintraege);
  }
  if (log_pfad) {
    if (auto log = platform::AppendFile::open(*log_pfad); log.ok()) r.output = log.value;
  }
  auto kind = platform::start_child(r);
  if (!kind.ok()) {
    ::close(hoerer);
    throw KindStartFehler("Kindprozess startet nicht: " + kind.error_text);
  }
  proc_ = kind.value;
  const double frist = monoton() + fristen_.start_s;
  try {
    while (sock_ < 0) {
      pollfd p{hoerer, POLLIN, 0};
      if (::poll(&p, 1, 250) == 1) {
        const int fd = ::accept4(hoerer, nullptr, nullptr, SOCK_CLOEXEC);
        // Another user's process that found the port is closed unanswered.
        if (fd >= 0 && platform::loopback_peer_is_own_user(fd)) {
          sock_ = fd;
        } else if (fd >= 0) {
          ::close(fd);
        }
        continue;
      }
      if (const auto code = proc_->exit_code()) {
        throw KindStartFehler("Kindprozess endet vor dem Anmelden (Code 0x" + code_text(*code) + ")");
      }
      if (halt && halt->gesetzt()) throw KindStartFehler("Kindprozess abgebrochen (Aufnahme beendet)");
      if (monoton() > frist) throw KindStartFehler("Kindprozess meldet sich nicht");
    }
  } catch (...) {
    ::close(hoerer);
    beende(true);
    throw;
  }
  ::close(hoerer);
  leser_ = std::thread([this] { lies(); });
  // The path goes out only to the child that named itself.
  while (!benannt_.warte(0.1)) {
    if (offen_.gesetzt() || (halt && halt->gesetzt()) || monoton() > frist) break;
  }
}

Kind::~Kind() { beende(true); }

std::string Kind::fehler_grund() const {
  std::lock_guard l(lock_);
  return fehler_grund_;
}

bool Kind::sende(const nlohmann::ordered_json& daten) {
  if (!echt_.load() || sock_ < 0) return false;
  std::lock_guard l(sende_lock_);
  return schreibe_alles(sock_, daten.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

void Kind::lies() {
  ZeilenLeser leser(sock_);
  bool erstes = true;
  while (auto z = leser.naechste()) {
    const auto j = lies_json(*z);
    if (!j) continue;
    if (!j->is_object()) break;
    const std::string ev = j->value("ev", "");
    if (erstes || ev == "hallo") {
      const bool passt = ev == "hallo" && j->contains("kennung") && (*j)["kennung"] == kennung;
      if (!passt) {
        std::lock_guard l(lock_);
        fehler_grund_ = "falsche Kennung";
        break;
      }
      if (erstes) {
        erstes = false;
        echt_ = true;
        benannt_.setze();
      }
      continue;
    }
    const json leer = json::object();
    const json& zahlen = j->contains("zahlen") && !(*j)["zahlen"].is_null() ? (*j)["zahlen"] : leer;
    if (!zahlen.is_object()) break;
    if (ev == "offen") {
      zahlen_.store(std::make_shared<const json>(zahlen));
      aenderung_.store(monoton());
      offen_.setze();
    } else if (ev == "fehler") {
      const std::string g = j->contains("grund") && (*j)["grund"].is_string() ? (*j)["grund"].get<std::string>() : "";
      {
        std::lock_guard l(lock_);
        fehler_grund_ = g.empty() ? "fehler" : g;
      }
      offen_.setze();
    } else if (ev == "puls" || ev == "ende") {
      if (!zahlen.empty()) zahlen_.store(std::make_shared<const json>(zahlen));
      const json s = zahlen.value("schritte", json(0));
      if (!s.is_null() && !s.is_number()) break;
      const long long n = s.is_null() ? 0 : s.get<long long>();
      if (n != fortschritt_.exchange(n)) aenderung_.store(monoton());
      if (ev == "ende") {
        ende_zahlen_.store(std::make_shared<const json>(zahlen));
        regulaer_.store(true, std::memory_order_release);
      }
    } else if (ev == "ereignis") {
      const std::string name = j->contains("name") && (*j)["name"].is_string() ? (*j)["name"].get<std::string>() : "";
      const json d = j->contains("daten") && (*j)["daten"].is_object() ? (*j)["daten"] : json::object();
      std::lock_guard l(lock_);
      ereignisse_.emplace_back(name, d);
    }
  }
  tot_ = true;
  offen_.setze();
  benannt_.setze();
}

std::string Kind::warte_offen(double frist, const bild_aufnahme::Signal* halt) {
  const double ende = monoton() + frist;
  while (!offen_.warte(0.1)) {
    if (halt && halt->gesetzt()) return "abgebrochen (Aufnahme beendet)";
    if (monoton() > ende) return "Kodierer meldet sich nicht";
    if (proc_->exit_code()) {
      // The reader takes in the child's last lines first.
      offen_.warte(0.2);
      break;
    }
  }
  if (auto g = fehler_grund(); !g.empty()) return g;
  if (tot() && zahlen()->empty()) {
    const std::string g = grund_tod();
    return g.empty() ? "Kindprozess weg" : g;
  }
  return "";
}

bool Kind::lebt() { return !proc_->exit_code() && !tot(); }

std::string Kind::grund_tod() {
  auto code = proc_->exit_code();
  if (!code && tot() && proc_->wait(std::chrono::milliseconds(static_cast<long>(fristen_.grund_tod_s * 1000)))) {
    code = proc_->exit_code();
  }
  return code ? "Kindprozess beendet (Code 0x" + code_text(*code) + ")" : "";
}

std::vector<std::pair<std::string, nlohmann::json>> Kind::ereignisse_holen() {
  std::lock_guard l(lock_);
  return std::exchange(ereignisse_, {});
}

void Kind::beende(bool hart) {
  if (!proc_ || beendet_) return;
  beendet_ = true;
  if (!hart) proc_->wait(std::chrono::milliseconds(static_cast<long>(fristen_.beende_weich_s * 1000)));
  if (!proc_->exit_code()) {
    // Leaves first: the program may have started the one that does the work.
    if (auto h = platform::open_process_handle(proc_->pid()); h.ok()) {
      if (auto baum = platform::process_descendants(h.value); baum.ok()) {
        for (auto it = baum.value.rbegin(); it != baum.value.rend(); ++it) {
          if (auto jetzt = platform::open_process_handle(it->pid); jetzt.ok() && jetzt.value == *it) {
            ::kill(it->pid, SIGKILL);
          }
        }
      }
    }
    proc_->kill();
  }
  proc_->wait(std::chrono::milliseconds(static_cast<long>(fristen_.beende_hart_s * 1000)));
  if (sock_ >= 0) ::shutdown(sock_, SHUT_RDWR);
  if (leser_.joinable()) leser_.join();
  if (sock_ >= 0) ::close(sock_);
  sock_ = -1;
}

}  // namespace quorvel::bild_kind
