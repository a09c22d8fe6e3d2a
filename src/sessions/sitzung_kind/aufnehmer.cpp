#include "sessions/sitzung_kind/aufnehmer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/log_schwaerzen.h"
#include "core/logging.h"
#include "sessions/sitzung_kind/befehlslauf.h"
#include "sessions/sitzung_kind/entdeckung.h"
#include "sessions/sitzung_kind/fabrik.h"
#include "sessions/sitzung_kind/nachbar.h"
#include "sessions/sitzung_kind/protokoll.h"
#include "sessions/sitzung_kind/start.h"
#include "sessions/sitzung_kind/verbindung.h"

namespace quorvel::sitzung_kind {
namespace fs = std::filesystem;
using nlohmann::ordered_json;
namespace {

logging::Channel& log() { return logging::get("sitzung_kind"); }

constexpr int VERBINDEN_MS = 20000;

// A connection to 127.0.0.1:`port` within the bound, or -1.
int verbinde(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    pollfd p{fd, POLLOUT, 0};
    int fehler = 0;
    socklen_t n = sizeof fehler;
    if (errno != EINPROGRESS || ::poll(&p, 1, VERBINDEN_MS) != 1 ||
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &fehler, &n) != 0 || fehler != 0) {
      ::close(fd);
      return -1;
    }
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool schreibe_alles(int fd, const std::string& s) {
  std::size_t da = 0;
  while (da < s.size()) {
    const ssize_t n = ::send(fd, s.data() + da, s.size() - da, MSG_NOSIGNAL);
    if (n <= 0) return false;
    da += static_cast<std::size_t>(n);
  }
  return true;
}

std::string leer_oder(const ordered_json& p, const char* k) {
  const auto it = p.find(k);
  return it != p.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The process's own log in the session folder: every record from
// information up, one line each, redacted like the application's log.
class DateiLog : public logging::Handler {
 public:
  explicit DateiLog(const fs::path& pfad) : aus_(pfad, std::ios::app | std::ios::binary) {
    if (!aus_) throw std::system_error(errno ? errno : EIO, std::generic_category(), "Protokoll");
  }

 protected:
  void emit(const logging::Record& r) override {
    const auto t = std::chrono::system_clock::to_time_t(r.time);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(r.time.time_since_epoch()).count() % 1000;
    std::tm lokal{};
    localtime_r(&t, &lokal);
    char zeit[40];
    std::strftime(zeit, sizeof zeit, "%Y-%m-%d %H:%M:%S", &lokal);
    char milli[8];
    std::snprintf(milli, sizeof milli, ".%03d", static_cast<int>(ms));
    aus_ << zeit << milli << ' ' << logging::level_name(r.level) << ' ' << r.channel << ": " << r.message << '\n';
    aus_.flush();
  }

 private:
  std::ofstream aus_;
};

class Aufnehmer : public Befehle {
 public:
  explicit Aufnehmer(std::string kennung) : kennung_(std::move(kennung)) {}
  ~Aufnehmer() override {
    if (protokoll_) logging::root().remove_handler(protokoll_);
    if (lauscher_ >= 0) {
      ::shutdown(lauscher_, SHUT_RDWR);
    }
    if (annehmen_.joinable()) annehmen_.join();
    if (auto v = stelle_.aktuell()) v->schliesse();
    std::vector<std::thread> leser;
    {
      std::lock_guard l(leser_m_);
      leser.swap(leser_);
    }
    for (auto& t : leser) t.join();
    if (lauscher_ >= 0) ::close(lauscher_);
  }

  int starte(int fd, const sitzung::SitzungOptionen& vorgabe) {
    ordered_json p;
    {
      ZeilenLeser leser(fd, ZEILE_MAX);
      std::optional<std::string> z;
      try {
        z = leser.naechste(START_FRIST_S);
      } catch (...) {
      }
      if (!z) {
        ::close(fd);
        return 2;
      }
      const Gelesen g = deute(*z);
      if (g.art == Gelesen::Art::Objekt && g.objekt.value("cmd", ordered_json()) == "start" &&
          g.objekt.contains("parameter") && g.objekt["parameter"].is_object())
        p = g.objekt["parameter"];
    }
    if (!p.is_object() || leer_oder(p, "ordner").empty() || leer_oder(p, "owner").empty()) {
      ::close(fd);
      return 2;
    }
    ordner_ = leer_oder(p, "ordner");
    auto erste = std::make_shared<Verbindung>(fd);
    try {
      s_ = neue_sitzung(nlohmann::json::parse(p.dump()), [this](const std::string& n, const std::map<std::string, std::string>& d) {
        ereignis(n, d);
      }, vorgabe);
      s_->start();
    } catch (const std::exception& e) {
      const auto* q = dynamic_cast<const sitzung::QuelleFehler*>(&e);
      erste->sende_direkt({{"ev", "fehler"}, {"spur", q ? q->spur : std::string()}, {"grund", grund(e)}});
      return 3;
    }
    try {
      oeffne_lauscher();
      schreibe_anschluss(ordner_, {::getpid(), startzeit(::getpid()), port_, kennung_});
    } catch (const std::exception& e) {
      // Nobody could find this recording again: it must not go on hidden.
      log().error("Aufnahmeprozess nicht erreichbar: {}", grund(e));
      s_->stop();
      erste->sende_direkt({{"ev", "fehler"}, {"spur", ""}, {"grund", grund(e)}});
      return 3;
    }
    protokoll();
    log().info("Aufnahmeprozess {} nimmt auf: {}", ::getpid(), ordner_.filename().string());
    stelle_.uebernimm(erste);
    stelle_.sende({{"ev", "offen"}, {"stand", stand()}});
    lies_auf(erste);
    annehmen_ = std::thread([this] { annehmen(); });
    warte();
    ende();
    return 0;
  }

  void pause() override { s_->pause(); }
  void weiter() override { s_->weiter(); }
  ordered_json markiere() override {
    const auto m = s_->markiere();
    return m ? ordered_json(*m) : ordered_json(nullptr);
  }
  ordered_json angaben() override { return s_->angaben(); }
  ordered_json stop() override { return s_->stop(); }
  ordered_json stand() override {
    ordered_json st;
    st["zustand"] = sitzung::text(s_->zustand());
    st["dauer_s"] = s_->dauer_s();
    st["marken"] = s_->marken();
    st["ordner"] = ordner_.string();
    st["fehler"] = s_->fehler_text();
    st["pid"] = ::getpid();
    st["bild_stoerung"] = s_->bild_stoerung();
    return st;
  }

 private:
  void oeffne_lauscher() {
    lauscher_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (lauscher_ < 0) throw std::system_error(errno, std::generic_category(), "Lauscher");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (::bind(lauscher_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(lauscher_, 2) != 0 ||
        ::getsockname(lauscher_, reinterpret_cast<sockaddr*>(&a), &n) != 0)
      throw std::system_error(errno, std::generic_category(), "Lauscher");
    port_ = ntohs(a.sin_port);
  }

  // Opened only once the session has made its folder; without it the
  // process records all the same.
  void protokoll() {
    try {
      auto h = std::make_shared<DateiLog>(ordner_ / PROTOKOLL);
      h->set_level(logging::Level::Info);
      protokoll_ = log_schwaerzen::an_handler_haengen(h);
      if (!protokoll_) protokoll_ = h;
      logging::root().add_handler(protokoll_);
    } catch (const std::exception&) {
      protokoll_.reset();
    }
  }

  void lies_auf(const std::shared_ptr<Verbindung>& v) {
    std::lock_guard l(leser_m_);
    leser_.emplace_back([this, v] { lauf_.lies(v); });
  }

  void annehmen() {
    for (;;) {
      const int fd = ::accept4(lauscher_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      if (!eigener_nutzer(fd) || !pruefe_uebernahme(fd, kennung_, ANMELDE_FRIST_S)) {
        ::close(fd);
        continue;
      }
      log().info("Eine App hat die Aufnahme uebernommen");
      auto v = std::make_shared<Verbindung>(fd);
      v->sende_direkt({{"ev", "hallo"}, {"stand", stand()}});
      stelle_.uebernimm(v);
      lies_auf(v);
    }
  }

  void warte() {
    const auto anfang = std::chrono::steady_clock::now();
    for (;;) {
      std::this_thread::sleep_for(std::chrono::duration<double>(PULS_S));
      const auto z = s_->zustand();
      if (z != sitzung::Zustand::laeuft && z != sitzung::Zustand::pause) return;
      if (stelle_.aktuell()) {
        ordered_json pegel = ordered_json::object();
        if (z == sitzung::Zustand::laeuft)
          for (const auto& [n, w] : s_->pegel()) pegel[n] = w;
        stelle_.sende({{"ev", "puls"},
                       {"zustand", sitzung::text(z)},
                       {"dauer_s", s_->dauer_s()},
                       {"pegel", pegel},
                       {"bild_stoerung", s_->bild_stoerung()}});
        continue;
      }
      const auto seit = stelle_.zuletzt_verbunden().value_or(anfang);
      const double weg = std::chrono::duration<double>(std::chrono::steady_clock::now() - seit).count();
      if (weg > VERWAIST_S) {
        log().warning("Seit {:.0f} s keine App: Aufnahme wird beendet", weg);
        try {
          s_->stop();
        } catch (...) {
          log().error("Verwaiste Aufnahme nicht beendet");
        }
        return;
      }
    }
  }

  void ende() {
    log().info("Aufnahme zu Ende ({}), Aufnahmeprozess geht", sitzung::text(s_->zustand()));
    lauf_.warte_ruhe(std::chrono::seconds(10));
    std::error_code ec;
    fs::remove(ordner_ / ANSCHLUSS, ec);
    stelle_.sende({{"ev", "ende"}, {"angaben", s_->angaben()}});
    if (auto v = stelle_.aktuell()) v->warte_leer(std::chrono::milliseconds(300));
  }

  void ereignis(const std::string& name, const std::map<std::string, std::string>& daten) {
    log().info("Ereignis {}", name);
    ordered_json d = ordered_json::object();
    for (const auto& [k, w] : daten) d[k] = w;
    stelle_.sende({{"ev", "ereignis"}, {"name", name}, {"daten", d}});
  }

  std::string kennung_;
  fs::path ordner_;
  std::unique_ptr<sitzung::Sitzung> s_;
  Anschlussstelle stelle_;
  Befehlslauf lauf_{stelle_, *this};
  int lauscher_ = -1;
  int port_ = 0;
  std::thread annehmen_;
  std::mutex leser_m_;
  std::vector<std::thread> leser_;
  std::shared_ptr<logging::Handler> protokoll_;
};

}  // namespace

int kind_main(const std::vector<std::string>& argv, const sitzung::SitzungOptionen& vorgabe) {
  std::vector<std::string> args;
  std::copy_if(argv.begin(), argv.end(), std::back_inserter(args), [](const std::string& a) { return a != FLAG; });
  if (args.size() < 3) return 2;
  const std::string& rolle = args[0];
  if (rolle == ROLLE_STARTER) return starter(args[1], args[2]);
  if (rolle != ROLLE_LAUF) return 2;
  int port = 0;
  try {
    std::size_t n = 0;
    port = std::stoi(args[1], &n);
    if (n != args[1].size() || port <= 0 || port > 65535) return 2;
  } catch (...) {
    return 2;
  }
  const int fd = verbinde(port);
  if (fd < 0) return 2;
  // Every local user reaches a loopback port: only our own application may
  // receive this recording's owner key and drive it.
  if (!eigener_nutzer(fd) ||
      !schreibe_alles(fd, zeile({{"ev", "hallo"}, {"kennung", args[2]}, {"pid", ::getpid()}}))) {
    ::close(fd);
    return 2;
  }
  Aufnehmer a(args[2]);
  return a.starte(fd, vorgabe);
}

}  // namespace quorvel::sitzung_kind
