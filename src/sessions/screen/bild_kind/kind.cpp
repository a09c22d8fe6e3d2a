#include "sessions/screen/bild_kind/kind.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <thread>

#include "core/logging.h"
#include "sessions/screen/bild_aufnahme/aufnahme.h"
#include "sessions/screen/bild_aufnahme/sim_kern.h"
#include "sessions/screen/bild_kind/leitung.h"

namespace quorvel::bild_kind {

namespace {

using nlohmann::json;
namespace ba = bild_aufnahme;

logging::Channel& log() { return logging::get("bild_kind"); }

// Connects to 127.0.0.1:port within `frist_s`; -1 on failure.
int verbinde(int port, double frist_s) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    pollfd p{fd, POLLOUT, 0};
    int fehler = errno == EINPROGRESS ? 0 : errno;
    socklen_t l = sizeof fehler;
    if (fehler || ::poll(&p, 1, static_cast<int>(frist_s * 1000)) != 1 ||
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &fehler, &l) != 0 || fehler != 0) {
      ::close(fd);
      return -1;
    }
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::shared_ptr<ba::Kern> ersatzkern(const std::string& name) {
  if (name == "sim") {
    auto k = std::make_shared<ba::SimKern>();
    k->echte_zeit = true;
    k->setze_schirme({{1, "SIM", 0, 0, 320, 240, true}});
    const std::int64_t jetzt = k->jetzt_100ns();
    for (int i = 0; i < 3600; ++i) {
      const auto c = static_cast<std::uint8_t>(i % 2 ? 200 : 40);
      k->bilder.push_back({jetzt + i * 10'000'000LL, {c, c, c, 255}});
    }
    return k;
  }
  throw std::invalid_argument("kein Ersatzkern " + name);
}

class KindSeite {
 public:
  KindSeite(int fd, std::string kennung) : fd_(fd), kennung_(std::move(kennung)) {}

  ~KindSeite() {
    aus_.setze();
    if (puls_.joinable()) puls_.join();
  }

  bool sende(const json& daten) {
    std::lock_guard l(sende_lock_);
    return schreibe_alles(fd_, zeile(daten));
  }

  int lauf() {
    sende({{"ev", "hallo"}, {"kennung", kennung_}, {"pid", ::getpid()}});
    puls_ = std::thread([this] { puls(); });
    ZeilenLeser leser(fd_);
    while (auto z = leser.naechste()) {
      const auto b = lies_json(*z);
      if (!b || !b->is_object()) continue;
      const auto [weiter, code] = befehl(*b);
      if (code != 0) code_ = code;
      if (!weiter) break;
    }
    aus_.setze();
    harter_ausgang();
    ende();
    return code_;
  }

 private:
  std::pair<bool, int> befehl(const json& b) {
    const std::string cmd = b.value("cmd", "");
    if (cmd == "start") {
      const json p = b.contains("parameter") && b["parameter"].is_object() ? b["parameter"] : json::object();
      return start(p);
    }
    if (cmd == "stop") return {false, 0};
    ba::BildAufnahme* a = bild_.load();
    if (!a) return {true, 0};
    try {
      const auto zahl = [&](const char* k) -> std::optional<std::int64_t> {
        if (!b.contains(k) || b[k].is_null()) return std::nullopt;
        return b[k].get<std::int64_t>();
      };
      if (cmd == "pause") a->pause(zahl("jetzt"));
      if (cmd == "weiter") a->weiter(zahl("jetzt"), zahl("bildzeit"));
    } catch (const std::exception& e) {
      log().warning("Bildaufnahme im Kind: {}", e.what());
    }
    return {true, 0};
  }

  std::pair<bool, int> start(const json& p) {
    if (bild_.load()) return {true, 0};
    try {
      ba::Einstellungen e;
      if (const char* d = std::getenv(DAZA_ENV); d && *d) e.daza = ersatzkern(d);
      const json w = p.value("bildschirm", json());
      if (w.is_string()) e.bildschirm = w.get<std::string>();
      else if (w.is_number_integer()) e.bildschirm = w.get<int>();
      else if (!w.is_null()) throw std::invalid_argument("bildschirm ungueltig");
      e.bildrate = p.contains("bildrate") ? p["bildrate"].get<int>() : 15;
      if (p.contains("anfang_100ns") && !p["anfang_100ns"].is_null()) e.anfang_100ns = p["anfang_100ns"].get<std::int64_t>();
      e.bitrate = p.contains("bitrate") ? p["bitrate"].get<std::int64_t>() : 0;
      e.hoechst_hoehe = p.contains("hoechst_hoehe") ? p["hoechst_hoehe"].get<int>() : 0;
      e.mit_zeiger = p.value("mit_zeiger", true);
      e.hardware = p.value("hardware", true);
      e.fragmentiert = p.value("fragmentiert", true);
      if (p.contains("lage") && !p["lage"].is_null()) e.lage = p["lage"].get<ba::Lage>();
      e.sparsam = p.value("sparsam", false);
      const char* last = std::getenv(LAST_ENV);
      e.last = last && std::string(last) == "1";
      e.auf_ereignis = [this](const std::string& name, const json& daten) {
        sende({{"ev", "ereignis"}, {"name", name}, {"daten", daten.is_object() ? daten : json::object()}});
      };
      if (!p.contains("pfad") || !p["pfad"].is_string()) throw std::invalid_argument("pfad fehlt");
      eigen_ = std::make_unique<ba::BildAufnahme>(p["pfad"].get<std::string>(), std::move(e));
      bild_.store(eigen_.get());
      eigen_->start();
    } catch (...) {
      sende({{"ev", "fehler"}, {"grund", ba::grund_von(std::current_exception())}});
      return {false, 3};
    }
    if (!sende({{"ev", "offen"}, {"zahlen", eigen_->zahlen()}})) return {false, 0};
    return {true, 0};
  }

  void puls() {
    while (!aus_.warte(PULS_S)) {
      ba::BildAufnahme* a = bild_.load();
      if (!a) continue;
      const json z = a->zahlen();
      if (!sende({{"ev", "puls"}, {"zahlen", z}})) return;
      const std::string zustand = z.value("zustand", "");
      if (zustand == "beendet" || zustand == "fehler") {
        ende();
        aus_.setze();
        ::shutdown(fd_, SHUT_RDWR);
        return;
      }
    }
  }

  void ende() {
    if (ende_gesendet_.exchange(true)) return;
    json zahlen = json::object();
    if (ba::BildAufnahme* a = bild_.load()) {
      try {
        zahlen = a->stop();
      } catch (const std::exception& e) {
        zahlen = {{"zustand", "fehler"}, {"grund", std::string("fehler: ") + e.what()}};
      }
    }
    sende({{"ev", "ende"}, {"zahlen", zahlen}});
  }

  // An ending that hangs (an encoder that never finishes) must not keep
  // the process: it goes without clean-up after the stop time and ten
  // seconds more.
  void harter_ausgang() {
    std::thread([code = code_.load()] {
      std::this_thread::sleep_for(std::chrono::duration<double>(STOP_FRIST_S + 10.0));
      ::_exit(code == 0 ? 4 : code);
    }).detach();
  }

  const int fd_;
  const std::string kennung_;
  std::mutex sende_lock_;
  std::unique_ptr<ba::BildAufnahme> eigen_;
  std::atomic<ba::BildAufnahme*> bild_{nullptr};
  std::atomic<bool> ende_gesendet_{false};
  std::atomic<int> code_{0};
  ba::Signal aus_;
  std::thread puls_;
};

}  // namespace

int main(const std::vector<std::string>& argumente) {
  std::vector<std::string> rest;
  for (const auto& a : argumente) {
    if (a != FLAG) rest.push_back(a);
  }
  if (rest.size() < 2) return 2;
  int port = 0;
  try {
    std::size_t ende = 0;
    port = std::stoi(rest[0], &ende);
    if (ende != rest[0].size() || port < 0 || port > 65535) return 2;
  } catch (const std::exception&) {
    return 2;
  }
  const int fd = verbinde(port, 20.0);
  if (fd < 0) return 2;
  int code = 0;
  {
    KindSeite seite(fd, rest[1]);
    code = seite.lauf();
  }
  ::close(fd);
  return code;
}

}  // namespace quorvel::bild_kind
