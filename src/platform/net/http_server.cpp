#include "platform/net/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

namespace quorvel::platform::net {
namespace {

std::string klein(std::string_view s) {
  std::string aus(s);
  for (auto& c : aus) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return aus;
}

std::string_view trimmen(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

void faden_benennen(const std::string& name) {
  ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
}

void zeitlimit_setzen(int fd, std::chrono::milliseconds dauer) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(dauer.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((dauer.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

class SocketVerbindung final : public Verbindung {
 public:
  SocketVerbindung(int fd, std::chrono::milliseconds zeitlimit) : fd_(fd), zeitlimit_(zeitlimit) {}

  std::string lesen(std::size_t max) override {
    if (max == 0) return {};
    if (!puffer_.empty()) {
      std::string stueck = puffer_.substr(0, max);
      puffer_.erase(0, stueck.size());
      koerper_gelesen_ += stueck.size();
      return stueck;
    }
    if (weiter_erbeten_) {
      weiter_erbeten_ = false;
      schreiben("HTTP/1.1 100 Continue\r\n\r\n");
    }
    if (frist_) {
      const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(*frist_ - std::chrono::steady_clock::now());
      // Whichever ends first: the request's deadline or the read's own limit.
      const auto warte = std::min<long long>(rest.count(), zeitlimit_.count() > 0 ? zeitlimit_.count() : rest.count());
      pollfd p{fd_, POLLIN, 0};
      int r = 0;
      while (warte > 0 && (r = ::poll(&p, 1, static_cast<int>(std::min<long long>(warte, 1 << 30)))) < 0 &&
             errno == EINTR) {
      }
      if (warte <= 0 || r == 0) throw VerbindungWeg("Zeitlimit der Anfrage");
    }
    std::string stueck(std::min<std::size_t>(max, 65536), '\0');
    ssize_t n = 0;
    while ((n = ::recv(fd_, stueck.data(), stueck.size(), 0)) < 0 && errno == EINTR) {
    }
    if (n < 0) throw VerbindungWeg(std::strerror(errno));
    stueck.resize(static_cast<std::size_t>(n));
    koerper_gelesen_ += stueck.size();
    return stueck;
  }

  void schreiben(std::string_view bytes) override {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw VerbindungWeg(std::strerror(errno));
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  void schliessen_danach() override { schliessen_ = true; }

  bool peer_weg() override {
    if (!puffer_.empty()) return false;
    pollfd p{fd_, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
  }

  // The head of the next request; none at the end of the stream, or when it
  // is too long (`zu_lang` then set).
  std::optional<std::string> kopf_lesen(std::size_t max, bool& zu_lang) {
    zu_lang = false;
    koerper_gelesen_ = 0;
    while (true) {
      auto ende = puffer_.find("\r\n\r\n");
      if ((ende == std::string::npos ? puffer_.size() : ende) > max) {
        zu_lang = true;
        return std::nullopt;
      }
      if (ende != std::string::npos) {
        std::string kopf = puffer_.substr(0, ende + 2);
        puffer_.erase(0, ende + 4);
        return kopf;
      }
      char block[8192];
      ssize_t n = 0;
      while ((n = ::recv(fd_, block, sizeof block, 0)) < 0 && errno == EINTR) {
      }
      if (n <= 0) return std::nullopt;
      puffer_.append(block, static_cast<std::size_t>(n));
    }
  }

  // What the next request's body reads keep to.
  void neue_anfrage(bool weiter_erbeten, std::chrono::milliseconds frist) {
    weiter_erbeten_ = weiter_erbeten;
    frist_.reset();
    if (frist.count() > 0) frist_ = std::chrono::steady_clock::now() + frist;
  }

  bool soll_schliessen() const { return schliessen_; }
  std::size_t koerper_gelesen() const { return koerper_gelesen_; }

 private:
  int fd_;
  std::chrono::milliseconds zeitlimit_;
  std::string puffer_;
  bool schliessen_ = false;
  std::size_t koerper_gelesen_ = 0;
  bool weiter_erbeten_ = false;
  std::optional<std::chrono::steady_clock::time_point> frist_;
};

std::optional<Anfrage> kopf_zerlegen(const std::string& kopf) {
  Anfrage a;
  std::size_t pos = kopf.find("\r\n");
  std::string_view zeile(kopf.data(), pos);
  auto l1 = zeile.find(' ');
  auto l2 = l1 == std::string_view::npos ? l1 : zeile.find(' ', l1 + 1);
  if (l1 == std::string_view::npos || l2 == std::string_view::npos || l1 == 0) return std::nullopt;
  a.methode = std::string(zeile.substr(0, l1));
  a.ziel = std::string(zeile.substr(l1 + 1, l2 - l1 - 1));
  a.version = std::string(zeile.substr(l2 + 1));
  if (a.ziel.empty() || (a.version != "HTTP/1.1" && a.version != "HTTP/1.0")) return std::nullopt;
  pos += 2;
  while (pos < kopf.size()) {
    auto ende = kopf.find("\r\n", pos);
    std::string_view feld(kopf.data() + pos, ende - pos);
    pos = ende + 2;
    auto doppelpunkt = feld.find(':');
    if (doppelpunkt == std::string_view::npos || doppelpunkt == 0) return std::nullopt;
    auto name = feld.substr(0, doppelpunkt);
    if (name.find_first_of(" \t") != std::string_view::npos) return std::nullopt;
    a.kopf.emplace_back(std::string(name), std::string(trimmen(feld.substr(doppelpunkt + 1))));
  }
  return a;
}

bool nur_ziffern(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<std::string> Anfrage::feld(std::string_view name) const {
  const auto gesucht = klein(name);
  for (const auto& [k, v] : kopf) {
    if (klein(k) == gesucht) return v;
  }
  return std::nullopt;
}

std::string Anfrage::pfad() const {
  std::string_view z = ziel;
  if (auto schema = z.find("://"); schema != std::string_view::npos && z.front() != '/') {
    z.remove_prefix(schema + 3);
    auto schraeg = z.find('/');
    z = schraeg == std::string_view::npos ? std::string_view("/") : z.substr(schraeg);
  }
  return std::string(z.substr(0, z.find_first_of("?#")));
}

std::string Anfrage::abfrage() const {
  auto frage = ziel.find('?');
  if (frage == std::string::npos) return {};
  auto raute = ziel.find('#', frage);
  return ziel.substr(frage + 1, raute == std::string::npos ? std::string::npos : raute - frage - 1);
}

std::string Verbindung::lesen_genau(std::size_t n) {
  std::string aus;
  while (aus.size() < n) {
    auto stueck = lesen(n - aus.size());
    if (stueck.empty()) break;
    aus += stueck;
  }
  return aus;
}

std::string grund(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Unknown";
  }
}

std::string http_datum() {
  static constexpr const char* TAGE[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* MONATE[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t jetzt = std::time(nullptr);
  std::tm t{};
  ::gmtime_r(&jetzt, &t);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", TAGE[t.tm_wday], t.tm_mday,
                MONATE[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

void antworten(Verbindung& verbindung, const std::string& version, int status,
               const std::vector<std::pair<std::string, std::string>>& kopf, std::string_view koerper,
               bool ohne_koerper) {
  std::string text = (version.empty() ? std::string("HTTP/1.1") : version) + " " + std::to_string(status) + " " +
                     grund(status) + "\r\n";
  for (const auto& [k, v] : kopf) text += k + ": " + v + "\r\n";
  text += "\r\n";
  if (!ohne_koerper) text += koerper;
  verbindung.schreiben(text);
}

struct HttpServer::Innen {
  struct Offen {
    int fd = -1;
    std::thread faden;
    std::atomic<bool> fertig{false};
  };

  ServerOptionen optionen;
  Handler handler;
  int horcher = -1;
  int stopp = -1;
  int port = 0;
  std::thread annehmer;
  mutable std::mutex mutex;
  std::list<std::unique_ptr<Offen>> offen;
  bool gestoppt = false;
  bool gestartet = false;

  void ernten() {
    std::lock_guard lock(mutex);
    for (auto it = offen.begin(); it != offen.end();) {
      if ((*it)->fertig.load()) {
        (*it)->faden.join();
        it = offen.erase(it);
      } else {
        ++it;
      }
    }
  }

  void annehmen() {
    faden_benennen(optionen.faden_name);
    while (true) {
      pollfd fds[2] = {{horcher, POLLIN, 0}, {stopp, POLLIN, 0}};
      int r = ::poll(fds, 2, 1000);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 || (fds[1].revents & POLLIN)) return;
      ernten();
      if (!(fds[0].revents & POLLIN)) continue;
      int fd = ::accept4(horcher, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(mutex);
      if (gestoppt || offen.size() >= optionen.max_verbindungen) {
        // Over the cap: refused at once rather than queued without bound.
        ::close(fd);
        continue;
      }
      zeitlimit_setzen(fd, optionen.zeitlimit);
      auto eintrag = std::make_unique<Offen>();
      eintrag->fd = fd;
      Offen* roh = eintrag.get();
      eintrag->faden = std::thread([this, roh] {
        bedienen(roh);
        roh->fertig.store(true);
      });
      offen.push_back(std::move(eintrag));
    }
  }

  void bedienen(Offen* eintrag) {
    const int fd = eintrag->fd;
    faden_benennen(optionen.faden_name + "-v");
    SocketVerbindung v(fd, optionen.zeitlimit);
    try {
      while (true) {
        bool zu_lang = false;
        auto kopf = v.kopf_lesen(optionen.max_kopf_bytes, zu_lang);
        if (zu_lang) {
          fehler_antwort(v, 431);
          break;
        }
        if (!kopf) break;
        auto anfrage = kopf_zerlegen(*kopf);
        if (!anfrage) {
          fehler_antwort(v, 400);
          break;
        }
        if (!optionen.methoden.contains(anfrage->methode)) {
          fehler_antwort(v, 501);
          break;
        }
        const auto erwartet = anfrage->feld("Expect");
        v.neue_anfrage(anfrage->version == "HTTP/1.1" && erwartet && klein(*erwartet) == "100-continue",
                       optionen.anfrage_frist);
        handler(*anfrage, v);
        if (v.soll_schliessen() || anfrage->version != "HTTP/1.1") break;
        if (auto c = anfrage->feld("Connection"); c && klein(*c) == "close") break;
        // A body the handler left unread would be taken for the next request.
        if (anfrage->feld("Transfer-Encoding")) break;
        if (auto laenge = anfrage->feld("Content-Length")) {
          if (!nur_ziffern(*laenge) || laenge->size() > 18 || std::stoull(*laenge) != v.koerper_gelesen()) break;
        }
      }
    } catch (...) {
      // The peer went away or the handler failed past its own answer.
    }
    ::shutdown(fd, SHUT_WR);
    // A short linger, so an answer is not lost to a reset for bytes the
    // peer sent that nobody read.
    char block[4096];
    for (int i = 0; i < 16; ++i) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0 || ::recv(fd, block, sizeof block, MSG_DONTWAIT) <= 0) break;
    }
    // Under the lock: stoppen shuts down only descriptors still open.
    std::lock_guard lock(mutex);
    ::close(fd);
    eintrag->fd = -1;
  }

  void fehler_antwort(Verbindung& v, int status) {
    antworten(v, "HTTP/1.1", status,
              {{"Server", optionen.server_name}, {"Date", http_datum()}, {"Content-Length", "0"},
               {"Connection", "close"}},
              "");
  }
};

HttpServer::HttpServer(ServerOptionen optionen, Handler handler) : innen_(std::make_unique<Innen>()) {
  innen_->optionen = std::move(optionen);
  innen_->handler = std::move(handler);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::system_error(errno, std::system_category(), "socket");
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(static_cast<std::uint16_t>(innen_->optionen.port));
  if (::inet_pton(AF_INET, innen_->optionen.host.c_str(), &adresse.sin_addr) != 1) {
    ::close(fd);
    throw std::system_error(EINVAL, std::system_category(), "host");
  }
  socklen_t laenge = sizeof adresse;
  const int ja = 1;
  if (innen_->optionen.adresse_wiederverwenden) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &ja, sizeof ja);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 ||
      ::listen(fd, innen_->optionen.backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&adresse), &laenge) != 0) {
    const int e = errno;
    ::close(fd);
    throw std::system_error(e, std::system_category(), "bind");
  }
  innen_->horcher = fd;
  innen_->port = ntohs(adresse.sin_port);
  innen_->stopp = ::eventfd(0, EFD_CLOEXEC);
}

HttpServer::~HttpServer() { stoppen(); }

int HttpServer::port() const { return innen_->port; }

void HttpServer::starten() {
  std::lock_guard lock(innen_->mutex);
  if (innen_->gestartet || innen_->gestoppt) return;
  innen_->gestartet = true;
  innen_->annehmer = std::thread([this] { innen_->annehmen(); });
}

void HttpServer::stoppen() noexcept {
  {
    std::lock_guard lock(innen_->mutex);
    if (innen_->gestoppt) return;
    innen_->gestoppt = true;
  }
  const std::uint64_t eins = 1;
  [[maybe_unused]] auto n = ::write(innen_->stopp, &eins, sizeof eins);
  if (innen_->annehmer.joinable()) innen_->annehmer.join();
  ::close(innen_->horcher);
  std::list<std::unique_ptr<Innen::Offen>> offen;
  {
    std::lock_guard lock(innen_->mutex);
    for (auto& o : innen_->offen) {
      if (o->fd >= 0) ::shutdown(o->fd, SHUT_RDWR);
    }
    offen.swap(innen_->offen);
  }
  for (auto& o : offen) o->faden.join();
  ::close(innen_->stopp);
}

std::size_t HttpServer::offene_verbindungen() const {
  std::lock_guard lock(innen_->mutex);
  std::size_t n = 0;
  for (const auto& o : innen_->offen) n += o->fertig.load() ? 0 : 1;
  return n;
}

}  // namespace quorvel::platform::net
