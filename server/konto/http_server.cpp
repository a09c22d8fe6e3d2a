#include "konto/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

namespace quorvel::konto {

namespace {

using Uhr = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Workers answer requests whose head is complete; nothing waits on them
// but the storage and the password hash.
constexpr size_t ARBEITER = 128;
// New connections beyond the queue are dropped and come back only after
// the client's retransmit, a second later.
constexpr int WARTESCHLANGE = 1024;
// Clients refresh every few minutes; reconnecting every few requests would
// cost a handshake each time.
constexpr int ANFRAGEN_JE_VERBINDUNG = 1000;
// A request head longer than this is no request of our clients.
constexpr size_t KOPF_MAX = 64 * 1024;
// Waiting on a slow client inside a request (its body, our answer).
constexpr int SCHRITT_FRIST_MS = 5000;
// Reading a whole request, body included, however slowly it comes.
constexpr milliseconds ANFRAGE_FRIST{60'000};
// How often the waiting room looks for connections past their time.
constexpr int KEHR_MS = 200;

// Set while a worker answers a request whose declared body was refused
// before it was read: the unread body would be taken for the next request,
// so that connection ends with this answer.
thread_local bool koerper_verweigert = false;

// A Content-Length as the client wrote it: digits only. One beyond every
// bound when it is too large to hold; nothing when it is no number.
std::optional<uint64_t> laenge_aus(std::string_view text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  uint64_t n = 0;
  const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (fehler == std::errc::result_out_of_range) return std::numeric_limits<uint64_t>::max();
  return n;
}

// The library's queue runs its task, our hand-over, in the accept thread.
class Sofort final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

struct Verbindung {
  int fd = -1;
  SSL* ssl = nullptr;
  bool verschluesselt = false;  // the TLS handshake is done
  std::string adresse;
  int port = 0;
  std::string puffer;  // bytes read and not yet parsed
  Uhr::time_point frist;
  int anfragen = 0;

  ~Verbindung() {
    if (ssl) {
      if (verschluesselt) SSL_shutdown(ssl);
      SSL_free(ssl);
    }
    if (fd >= 0) {
      ::shutdown(fd, SHUT_RDWR);
      ::close(fd);
    }
  }
};

bool kopf_ganz(const std::string& puffer) {
  return puffer.find("\r\n\r\n") != std::string::npos || puffer.find("\n\n") != std::string::npos;
}

// Waits for the socket to allow `was`; false on timeout or error.
bool warten(int fd, short was, int ms) {
  pollfd p{fd, was, 0};
  int r;
  do {
    r = ::poll(&p, 1, std::max(ms, 0));
  } while (r < 0 && errno == EINTR);
  return r > 0 && (p.revents & (was | POLLHUP | POLLERR));
}

// What a non-blocking read or write did: bytes, the end, "try again when
// the socket allows `warten_auf`", or a failure.
struct Schritt {
  ssize_t n = 0;
  bool ende = false;
  short warten_auf = 0;
};

Schritt lesen_roh(Verbindung& v, char* ziel, size_t groesse) {
  if (v.ssl) {
    const int n = SSL_read(v.ssl, ziel, static_cast<int>(std::min<size_t>(groesse, 1 << 30)));
    if (n > 0) return {n};
    switch (SSL_get_error(v.ssl, n)) {
      case SSL_ERROR_WANT_READ: return {0, false, POLLIN};
      case SSL_ERROR_WANT_WRITE: return {0, false, POLLOUT};
      default: ERR_clear_error(); return {0, true};
    }
  }
  const ssize_t n = ::recv(v.fd, ziel, groesse, MSG_DONTWAIT);
  if (n > 0) return {n};
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return {0, false, POLLIN};
  return {0, true};
}

Schritt schreiben_roh(Verbindung& v, const char* daten, size_t groesse) {
  if (v.ssl) {
    const int n = SSL_write(v.ssl, daten, static_cast<int>(std::min<size_t>(groesse, 1 << 30)));
    if (n > 0) return {n};
    switch (SSL_get_error(v.ssl, n)) {
      case SSL_ERROR_WANT_READ: return {0, false, POLLIN};
      case SSL_ERROR_WANT_WRITE: return {0, false, POLLOUT};
      default: ERR_clear_error(); return {0, true};
    }
  }
  const ssize_t n = ::send(v.fd, daten, groesse, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n >= 0) return {n};
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return {0, false, POLLOUT};
  return {0, true};
}

// The connection as the library's parser reads and writes it: first the
// bytes the waiting room already read, then the socket, never past the
// request's deadline.
// An IPv4 or IPv6 socket address as text and its port; false (and nothing
// set) for any other family.
bool als_text(const sockaddr_storage& a, std::string& adresse, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  } else {
    return false;
  }
  adresse = text;
  return true;
}

class Strom final : public httplib::Stream {
 public:
  Strom(Verbindung& v, Uhr::time_point frist) : v_(v), frist_(frist) {}

  bool is_readable() const override {
    return !v_.puffer.empty() || (v_.ssl && SSL_pending(v_.ssl) > 0) || warten(v_.fd, POLLIN, rest_ms());
  }
  // The answer may come late (a slow store); only a client that stops
  // taking it is given up on.
  bool is_writable() const override { return warten(v_.fd, POLLOUT, SCHRITT_FRIST_MS); }

  ssize_t read(char* ziel, size_t groesse) override {
    if (!v_.puffer.empty()) {
      const size_t n = std::min(groesse, v_.puffer.size());
      std::memcpy(ziel, v_.puffer.data(), n);
      v_.puffer.erase(0, n);
      return static_cast<ssize_t>(n);
    }
    for (;;) {
      const Schritt s = lesen_roh(v_, ziel, groesse);
      if (s.n > 0) return s.n;
      if (s.ende) return 0;
      if (!warten(v_.fd, s.warten_auf, rest_ms())) return -1;
    }
  }

  ssize_t write(const char* daten, size_t groesse) override {
    for (;;) {
      const Schritt s = schreiben_roh(v_, daten, groesse);
      if (s.n > 0) return s.n;
      if (s.ende) return -1;
      if (!warten(v_.fd, s.warten_auf, SCHRITT_FRIST_MS)) return -1;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = v_.adresse;
    port = v_.port;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage a{};
    socklen_t laenge = sizeof a;
    ip.clear();
    port = 0;
    if (::getsockname(v_.fd, reinterpret_cast<sockaddr*>(&a), &laenge) != 0) return;
    als_text(a, ip, port);
  }
  socket_t socket() const override { return v_.fd; }

 private:
  int rest_ms() const {
    const auto rest = std::chrono::duration_cast<milliseconds>(frist_ - Uhr::now()).count();
    return static_cast<int>(std::clamp<int64_t>(rest, 0, SCHRITT_FRIST_MS));
  }

  Verbindung& v_;
  Uhr::time_point frist_;
};

// A client told its body is too large may still be sending it. Closing at
// once would reset the connection, and the reset can take our answer with
// it before the client has read it. So the answer is out, our side is shut,
// and whatever still comes is dropped unkept until the client closes, goes
// quiet, or the request's time is up.
void ausklingen(Verbindung& v, Uhr::time_point frist) {
  v.puffer.clear();
  if (v.ssl && v.verschluesselt) SSL_shutdown(v.ssl);
  ::shutdown(v.fd, SHUT_WR);
  char stueck[16384];
  for (;;) {
    const Schritt s = lesen_roh(v, stueck, sizeof stueck);
    if (s.ende) return;
    if (s.n > 0) continue;
    const int64_t rest = std::chrono::duration_cast<milliseconds>(frist - Uhr::now()).count();
    if (rest <= 0 || !warten(v.fd, s.warten_auf, static_cast<int>(std::min<int64_t>(rest, SCHRITT_FRIST_MS)))) return;
  }
}

// The peer's address as text and its port; false when the socket has none.
bool gegenueber(int fd, std::string& adresse, int& port) {
  sockaddr_storage a{};
  socklen_t laenge = sizeof a;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &laenge) != 0) return false;
  return als_text(a, adresse, port);
}

SSL_CTX* tls_kontext(const std::filesystem::path& zertifikat, const std::filesystem::path& schluessel) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) throw std::runtime_error("[konto] no TLS context");
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  if (SSL_CTX_use_certificate_chain_file(ctx, zertifikat.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, schluessel.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_check_private_key(ctx) != 1) {
    ERR_clear_error();
    SSL_CTX_free(ctx);
    throw std::runtime_error("[konto] certificate or key unusable");
  }
  return ctx;
}

}  // namespace

struct HttpServer::Impl {
  HttpServer& server;
  const HttpGrenzen grenzen;
  SSL_CTX* tls = nullptr;

  int epoll = -1;
  int wecker = -1;
  std::atomic<bool> halt{false};
  std::thread wartesaal;
  std::vector<std::thread> arbeiter;

  // Connections handed to the waiting room, and the count per address.
  std::mutex eingang_mutex;
  std::vector<std::unique_ptr<Verbindung>> eingang;
  std::unordered_map<std::string, int> je_adresse;

  // Body bounds by method and path, in the order given; filled before the
  // server listens and only read after.
  struct KoerperGrenze {
    std::string methode;
    std::regex muster;
    size_t max;
  };
  std::vector<KoerperGrenze> koerper_grenzen;
  // No bound is smaller: a declared length up to this passes without a look
  // at the table.
  size_t kleinste_grenze = 0;

  // Connections with a whole request head, for the workers.
  std::mutex arbeit_mutex;
  std::condition_variable arbeit_da;
  std::deque<std::unique_ptr<Verbindung>> arbeit;

  Impl(HttpServer& s, HttpGrenzen g) : server(s), grenzen(g), kleinste_grenze(g.koerper_standard) {
    epoll = ::epoll_create1(EPOLL_CLOEXEC);
    wecker = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epoll < 0 || wecker < 0) throw std::runtime_error("[konto] no event queue");
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = wecker;
    ::epoll_ctl(epoll, EPOLL_CTL_ADD, wecker, &e);
    wartesaal = std::thread([this] { warten_lassen(); });
    for (size_t i = 0; i < ARBEITER; ++i) arbeiter.emplace_back([this] { arbeiten(); });
  }

  ~Impl() {
    beenden();
    if (tls) SSL_CTX_free(tls);
    ::close(wecker);
    ::close(epoll);
  }

  void beenden() {
    if (halt.exchange(true)) return;
    wecken();
    arbeit_da.notify_all();
    if (wartesaal.joinable()) wartesaal.join();
    for (auto& t : arbeiter) t.join();
    arbeiter.clear();
    std::lock_guard lock(arbeit_mutex);
    while (!arbeit.empty()) schliessen(pop_front(arbeit));
  }

  template <class Q>
  static std::unique_ptr<Verbindung> pop_front(Q& q) {
    auto v = std::move(q.front());
    q.pop_front();
    return v;
  }

  void wecken() {
    const uint64_t eins = 1;
    (void)!::write(wecker, &eins, sizeof eins);
  }

  void schliessen(std::unique_ptr<Verbindung> v) {
    if (!v) return;
    std::lock_guard lock(eingang_mutex);
    if (auto it = je_adresse.find(v->adresse); it != je_adresse.end() && --it->second <= 0) je_adresse.erase(it);
    v.reset();
  }

  // From the accept thread.
  void annehmen(int fd) {
    auto v = std::make_unique<Verbindung>();
    v->fd = fd;
    if (halt || !gegenueber(fd, v->adresse, v->port)) return;  // the destructor closes it
    const int an = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &an, sizeof an);
    if (tls) {
      v->ssl = SSL_new(tls);
      if (!v->ssl || SSL_set_fd(v->ssl, fd) != 1) return;
      SSL_set_accept_state(v->ssl);
    }
    v->frist = Uhr::now() + milliseconds(grenzen.kopf_frist_ms);
    {
      std::lock_guard lock(eingang_mutex);
      int& offen = je_adresse[v->adresse];
      if (offen >= grenzen.je_adresse) return;
      ++offen;
      eingang.push_back(std::move(v));
    }
    wecken();
  }

  void zurueckgeben(std::unique_ptr<Verbindung> v) {
    {
      std::lock_guard lock(eingang_mutex);
      eingang.push_back(std::move(v));
    }
    wecken();
  }

  // The waiting room: one thread reads what every waiting connection
  // sends, and passes on those whose request head is whole.
  void warten_lassen() {
    std::unordered_map<int, std::unique_ptr<Verbindung>> wartend;
    std::vector<epoll_event> ereignisse(256);
    auto naechster_kehr = Uhr::now();
    while (!halt) {
      const int n = ::epoll_wait(epoll, ereignisse.data(), static_cast<int>(ereignisse.size()), KEHR_MS);
      for (int i = 0; i < n; ++i) {
        const int fd = ereignisse[i].data.fd;
        if (fd == wecker) {
          uint64_t x;
          while (::read(wecker, &x, sizeof x) > 0) {
          }
          continue;
        }
        auto it = wartend.find(fd);
        if (it == wartend.end()) continue;
        if (!voranbringen(*it->second)) {
          ::epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
          schliessen(std::move(it->second));
          wartend.erase(it);
        } else if (kopf_ganz(it->second->puffer)) {
          ::epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
          weiterreichen(std::move(it->second));
          wartend.erase(it);
        }
      }
      std::vector<std::unique_ptr<Verbindung>> neu;
      {
        std::lock_guard lock(eingang_mutex);
        neu.swap(eingang);
      }
      for (auto& v : neu) {
        // Bytes a worker read past its request may hold the next head.
        if (kopf_ganz(v->puffer)) {
          weiterreichen(std::move(v));
          continue;
        }
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = v->fd;
        if (::epoll_ctl(epoll, EPOLL_CTL_ADD, v->fd, &e) != 0) {
          schliessen(std::move(v));
          continue;
        }
        wartend.emplace(v->fd, std::move(v));
      }
      const auto jetzt = Uhr::now();
      if (jetzt < naechster_kehr) continue;
      naechster_kehr = jetzt + milliseconds(KEHR_MS);
      for (auto it = wartend.begin(); it != wartend.end();) {
        if (it->second->frist > jetzt) {
          ++it;
          continue;
        }
        ::epoll_ctl(epoll, EPOLL_CTL_DEL, it->first, nullptr);
        schliessen(std::move(it->second));
        it = wartend.erase(it);
      }
    }
    for (auto& [fd, v] : wartend) schliessen(std::move(v));
    std::lock_guard lock(eingang_mutex);
    eingang.clear();
  }

  // Reads what the connection has sent (after the TLS handshake); false
  // when it is to be closed: gone, broken, or a head too long.
  bool voranbringen(Verbindung& v) {
    if (v.ssl && !v.verschluesselt) {
      const int r = SSL_accept(v.ssl);
      if (r != 1) {
        const int f = SSL_get_error(v.ssl, r);
        if (f != SSL_ERROR_WANT_READ && f != SSL_ERROR_WANT_WRITE) {
          ERR_clear_error();
          return false;
        }
        beobachten(v, f == SSL_ERROR_WANT_WRITE ? EPOLLOUT : EPOLLIN);
        return true;
      }
      v.verschluesselt = true;
      beobachten(v, EPOLLIN);
    }
    char stueck[4096];
    for (;;) {
      const Schritt s = lesen_roh(v, stueck, sizeof stueck);
      if (s.ende) return false;
      if (s.n == 0) return true;
      // A kept-alive connection's next head has its own deadline from its
      // first byte on.
      if (v.puffer.empty() && v.anfragen > 0) v.frist = Uhr::now() + milliseconds(grenzen.kopf_frist_ms);
      v.puffer.append(stueck, static_cast<size_t>(s.n));
      if (kopf_ganz(v.puffer)) return true;
      if (v.puffer.size() > KOPF_MAX) return false;
    }
  }

  void beobachten(Verbindung& v, uint32_t was) {
    epoll_event e{};
    e.events = was;
    e.data.fd = v.fd;
    ::epoll_ctl(epoll, EPOLL_CTL_MOD, v.fd, &e);
  }

  void weiterreichen(std::unique_ptr<Verbindung> v) {
    {
      std::lock_guard lock(arbeit_mutex);
      arbeit.push_back(std::move(v));
    }
    arbeit_da.notify_one();
  }

  void arbeiten() {
    for (;;) {
      std::unique_ptr<Verbindung> v;
      {
        std::unique_lock lock(arbeit_mutex);
        arbeit_da.wait(lock, [this] { return halt || !arbeit.empty(); });
        if (halt) return;
        v = pop_front(arbeit);
      }
      if (beantworten(*v)) {
        v->frist = Uhr::now() + milliseconds(v->puffer.empty() ? grenzen.leerlauf_ms : grenzen.kopf_frist_ms);
        zurueckgeben(std::move(v));
      } else {
        schliessen(std::move(v));
      }
    }
  }

  // Whether the body the request declares is within its path's bound; when
  // not, `res` is the refusal (413, or 400 for a length that is no number)
  // and the worker ends the connection after it.
  bool koerper_erlaubt(const httplib::Request& req, httplib::Response& res) {
    if (!req.has_header("Content-Length")) return true;
    const auto laenge = laenge_aus(req.get_header_value("Content-Length"));
    if (laenge && *laenge <= kleinste_grenze) return true;
    if (laenge) {
      const std::string_view methode = req.method == "HEAD" ? std::string_view("GET") : std::string_view(req.method);
      size_t max = grenzen.koerper_standard;
      for (const auto& g : koerper_grenzen)
        if (g.methode == methode && std::regex_match(req.path, g.muster)) {
          max = g.max;
          break;
        }
      if (*laenge <= max) return true;
    }
    res.status = laenge ? 413 : 400;
    res.set_header("Connection", "close");
    koerper_verweigert = true;
    return false;
  }

  // Answers the requests whose heads are whole; true when the connection
  // stays open for more.
  bool beantworten(Verbindung& v) {
    while (kopf_ganz(v.puffer)) {
      const bool letzte = ++v.anfragen >= ANFRAGEN_JE_VERBINDUNG || halt;
      const auto frist = Uhr::now() + ANFRAGE_FRIST;
      Strom strom(v, frist);
      bool geschlossen = false;
      koerper_verweigert = false;
      const bool weiter = server.process_request(strom, letzte, geschlossen, nullptr) && !geschlossen && !letzte;
      if (koerper_verweigert) {
        ausklingen(v, frist);
        return false;
      }
      if (!weiter) return false;
    }
    return true;
  }
};

HttpServer::HttpServer(HttpGrenzen grenzen, const std::filesystem::path& zertifikat,
                       const std::filesystem::path& schluessel) {
  SSL_CTX* tls = zertifikat.empty() ? nullptr : tls_kontext(zertifikat, schluessel);
  try {
    impl_ = std::make_unique<Impl>(*this, grenzen);
  } catch (...) {
    if (tls) SSL_CTX_free(tls);
    throw;
  }
  impl_->tls = tls;
  new_task_queue = [] { return new Sofort; };
  // What the answers announce to clients.
  set_keep_alive_max_count(ANFRAGEN_JE_VERBINDUNG);
  set_keep_alive_timeout(grenzen.leerlauf_ms / 1000);
  // An answer's head and body go out at once, instead of the body waiting
  // for the client's delayed acknowledgement (some 40 ms per answer).
  set_tcp_nodelay(true);
  // A body over its path's bound is refused from the head, before the
  // library reads it: on its own, the library reads every body up to its
  // one cap for all paths. A client that asks first (Expect: 100-continue)
  // gets the refusal instead of the go-ahead and never sends the body.
  set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    return impl_->koerper_erlaubt(req, res) ? HandlerResponse::Unhandled : HandlerResponse::Handled;
  });
  set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
    return impl_->koerper_erlaubt(req, res) ? 100 : res.status;
  });
}

void HttpServer::koerper_grenze(const std::string& methode, const std::string& muster, size_t max) {
  impl_->koerper_grenzen.push_back({methode, std::regex(muster), max});
  impl_->kleinste_grenze = std::min(impl_->kleinste_grenze, max);
}

HttpServer::~HttpServer() { anhalten(); }

int HttpServer::binden(const std::string& adresse, int port) {
  int lauscher = -1;
  set_socket_options([&lauscher](auto sock) {
    httplib::default_socket_options(sock);
    lauscher = sock;
  });
  const int ergebnis =
      port == 0 ? bind_to_any_port(adresse.c_str()) : (bind_to_port(adresse.c_str(), port) ? port : -1);
  // The library listens with a queue of five; listening again lengthens it.
  if (ergebnis > 0 && ::listen(lauscher, WARTESCHLANGE) != 0) return -1;
  return ergebnis;
}

void HttpServer::anhalten() {
  stop();
  impl_->beenden();
}

bool HttpServer::process_and_close_socket(socket_t sock) {
  impl_->annehmen(sock);
  return true;
}

}  // namespace quorvel::konto
