#include "mitschnitt.h"

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include "platform/tcp.h"

namespace quorvel::bench_server {
namespace {

using start::netz::Socket;
using Uhr = std::chrono::steady_clock;

std::optional<std::string> lesen(const Socket& s) {
  return start::netz::einmal_empfangen(s, 65536, std::chrono::milliseconds(0));
}

double ms_ab(Uhr::time_point a) { return std::chrono::duration<double, std::milli>(Uhr::now() - a).count(); }

}  // namespace

Mitschnitt::Mitschnitt(int vorne, int hinten)
    : vorne_(vorne), hinten_(hinten), faden_([this](std::stop_token halt) { lauschen(halt); }) {}

Mitschnitt::~Mitschnitt() {
  faden_.request_stop();
  faden_.join();
  // Joined outside the lock, which the connections take for their bytes.
  std::list<std::jthread> gehen;
  {
    std::lock_guard lock(mutex_);
    gehen.swap(verbindungen_);
  }
}

std::size_t Mitschnitt::zahl() const {
  std::lock_guard lock(mutex_);
  return anfragen_.size();
}

std::vector<Mitschnitt::Anfrage> Mitschnitt::seit(std::size_t ab) const {
  std::lock_guard lock(mutex_);
  std::vector<Anfrage> r;
  for (std::size_t i = ab; i < anfragen_.size(); ++i) {
    if (!anfragen_[i]->bytes.empty()) r.push_back(*anfragen_[i]);
  }
  return r;
}

void Mitschnitt::lauschen(std::stop_token halt) {
  while (!halt.stop_requested() && !platform::port_reachable("127.0.0.1", hinten_, std::chrono::milliseconds(200))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Socket lausch;
  if (start::netz::lauschen(vorne_, lausch)) return;
  while (!halt.stop_requested()) {
    pollfd p{lausch.fd(), POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    Socket kunde = start::netz::annehmen(lausch);
    if (!kunde) continue;
    auto anfrage = std::make_shared<Anfrage>();
    std::lock_guard lock(mutex_);
    anfragen_.push_back(anfrage);
    offen_.fetch_add(1);
    verbindungen_.emplace_back([this, k = std::move(kunde), anfrage](std::stop_token h) mutable {
      weiterreichen(h, std::move(k), *anfrage);
      offen_.fetch_sub(1);
    });
  }
}

// Both directions until one side closes; the client's bytes are kept.
void Mitschnitt::weiterreichen(std::stop_token halt, Socket kunde, Anfrage& anfrage) {
  Socket server;
  if (start::netz::verbinden(hinten_, std::chrono::seconds(5), server)) return;
  while (!halt.stop_requested()) {
    pollfd p[2] = {{kunde.fd(), POLLIN, 0}, {server.fd(), POLLIN, 0}};
    if (::poll(p, 2, 50) <= 0) continue;
    if (p[0].revents) {
      const auto teil = lesen(kunde);
      if (!teil || teil->empty()) return;
      {
        std::lock_guard lock(mutex_);
        if (anfrage.bytes.empty()) anfrage.ab = Uhr::now();
        anfrage.bytes += *teil;
      }
      if (!start::netz::senden(server, *teil)) return;
    }
    if (p[1].revents) {
      const auto teil = lesen(server);
      if (!teil || teil->empty()) return;
      {
        std::lock_guard lock(mutex_);
        anfrage.zurueck = Uhr::now();
      }
      if (!start::netz::senden(kunde, *teil)) return;
    }
  }
}

std::optional<double> direkt_ms(int port, const std::string& anfrage) {
  const auto a = Uhr::now();
  Socket s;
  if (start::netz::verbinden(port, std::chrono::seconds(5), s) || !start::netz::senden(s, anfrage)) return std::nullopt;
  std::string antwort;
  std::size_t kopf_ende = std::string::npos, laenge = 0;
  while (true) {
    const auto teil = start::netz::einmal_empfangen(s, 65536, std::chrono::seconds(120));
    if (!teil || teil->empty()) return std::nullopt;
    antwort += *teil;
    while (kopf_ende == std::string::npos) {
      const auto e = antwort.find("\r\n\r\n");
      if (e == std::string::npos) break;
      if (antwort.starts_with("HTTP/1.1 1")) {
        antwort.erase(0, e + 4);
        continue;
      }
      if (!antwort.starts_with("HTTP/1.1 200")) return std::nullopt;
      kopf_ende = e + 4;
      std::string kopf = antwort.substr(0, e);
      std::transform(kopf.begin(), kopf.end(), kopf.begin(), [](unsigned char c) { return std::tolower(c); });
      const auto f = kopf.find("content-length:");
      if (f == std::string::npos) return std::nullopt;
      laenge = std::stoul(kopf.substr(f + 15));
    }
    if (kopf_ende != std::string::npos && antwort.size() >= kopf_ende + laenge) return ms_ab(a);
  }
}

std::filesystem::path server_hinter_proxy(const std::filesystem::path& ordner, const std::filesystem::path& server,
                                          int port) {
  const std::filesystem::path start = ordner / "whisper-server";
  std::ofstream(start) << "#!/bin/sh\nexec '" << server.string() << "' \"$@\" --port " << port << "\n";
  std::filesystem::permissions(start, std::filesystem::perms::owner_all);
  return start;
}

}  // namespace quorvel::bench_server
