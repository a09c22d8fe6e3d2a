#include "downloads/dienst.h"

#include <httplib.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/file_ops.h"
#include <cstdio>
#include "downloads/ablage.h"

namespace quorvel::downloads {
namespace {

constexpr int ARBEITER = 32;
constexpr int WARTESCHLANGE = 512;
// Big blocks keep a model download's cost per byte at the copy itself.
constexpr std::size_t BLOCK = 1 << 20;

// The redirect table, read again whenever the file changes, so a release
// folder remade under running instances takes effect without a restart.
class Umleitungen {
 public:
  explicit Umleitungen(std::filesystem::path datei) : datei_(std::move(datei)) {}

  std::optional<std::string> ziel(const std::string& pfad) {
    struct stat st {};
    const bool da = ::stat(datei_.c_str(), &st) == 0;
    const auto stand = da ? std::make_pair(static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
                                           static_cast<long long>(st.st_size))
                          : std::make_pair(-1LL, -1LL);
    std::lock_guard lock(mutex_);
    if (stand != stand_) {
      stand_ = stand;
      tabelle_ = lesen();
    }
    const auto it = tabelle_.find(pfad);
    if (it == tabelle_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::map<std::string, std::string> lesen() const {
    std::map<std::string, std::string> t;
    std::string inhalt;
    if (file_ops::read(datei_, inhalt)) return t;
    const auto j = nlohmann::json::parse(inhalt, nullptr, false);
    if (!j.is_object()) {
      std::fprintf(stderr, "[downloads] redirect table unreadable, serving without it\n");
      return t;
    }
    for (const auto& [pfad, eintrag] : j.items()) {
      const auto url = eintrag.is_object() ? eintrag.find("url") : eintrag.end();
      if (url != eintrag.end() && url->is_string()) t[pfad] = url->get<std::string>();
    }
    return t;
  }

  std::filesystem::path datei_;
  std::mutex mutex_;
  std::pair<long long, long long> stand_{-2, -2};
  std::map<std::string, std::string> tabelle_;
};

}  // namespace

struct Dienst::Impl {
  Einstellungen e;
  httplib::Server server;
  Umleitungen umleitungen;
  std::thread faden;
  std::atomic<bool> beendet{false};
  int port = -1;

  explicit Impl(Einstellungen einst) : e(std::move(einst)), umleitungen(e.ordner / UMLEITUNGEN) {}

  void antworten(const httplib::Request& req, httplib::Response& res) {
    const auto pfad = relativer_pfad(req.target);
    if (pfad && *pfad != UMLEITUNGEN) {
      if (const auto ziel = umleitungen.ziel(*pfad)) {
        res.status = 302;
        res.set_header("Location", *ziel);
        res.set_header("Cache-Control", "no-store");
        return;
      }
      if (auto datei = oeffnen(e.ordner, *pfad)) {
        const auto groesse = static_cast<std::size_t>(datei->groesse());
        res.set_content_provider(groesse, "application/octet-stream",
                                 [datei](std::size_t ab, std::size_t laenge, httplib::DataSink& sink) {
                                   std::string puffer(std::min(laenge, BLOCK), '\0');
                                   const long n = datei->lesen(static_cast<std::int64_t>(ab), puffer.data(), puffer.size());
                                   if (n <= 0) return false;
                                   return sink.write(puffer.data(), static_cast<std::size_t>(n));
                                 });
        return;
      }
    }
    res.status = 404;
    res.set_content("not found\n", "text/plain");
  }
};

Dienst::Dienst(Einstellungen e) : impl_(std::make_unique<Impl>(std::move(e))) {
  auto& s = impl_->server;
  s.new_task_queue = [] { return new httplib::ThreadPool(ARBEITER); };
  s.set_tcp_nodelay(true);
  s.set_payload_max_length(0);
  const auto handler = [this](const httplib::Request& req, httplib::Response& res) { impl_->antworten(req, res); };
  s.Get(R"(/.*)", handler);
}

Dienst::~Dienst() { anhalten(); }

int Dienst::starten() {
  auto& i = *impl_;
  int lauscher = -1;
  i.server.set_socket_options([&lauscher](auto sock) {
    httplib::default_socket_options(sock);
    lauscher = sock;
  });
  i.port = i.e.port == 0 ? i.server.bind_to_any_port(i.e.adresse.c_str())
                         : (i.server.bind_to_port(i.e.adresse.c_str(), i.e.port) ? i.e.port : -1);
  // The library listens with a queue of five; many clients starting at once
  // would be refused.
  if (i.port > 0 && ::listen(lauscher, WARTESCHLANGE) != 0) i.port = -1;
  if (i.port <= 0) throw std::runtime_error("[downloads] cannot listen on the address given");
  i.faden = std::thread([&i] {
    i.server.listen_after_bind();
    i.beendet = true;
  });
  // stop() before the accept loop runs would be lost.
  while (!i.server.is_running() && !i.beendet) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return i.port;
}

void Dienst::anhalten() {
  if (!impl_) return;
  impl_->server.stop();
  if (impl_->faden.joinable()) impl_->faden.join();
}

std::string Dienst::basis() const {
  const std::string& a = impl_->e.adresse;
  const std::string host = a.find(':') != std::string::npos ? "[" + a + "]" : a;
  return "http://" + host + ":" + std::to_string(impl_->port);
}

}  // namespace quorvel::downloads
