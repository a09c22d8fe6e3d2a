#include "phone/handy/qr.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/json_text.h"
#include "phone/handy/krypto.h"

namespace quorvel::handy::qr {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* ROUTEN_ZIELE[] = {"10.255.255.255", "192.168.255.255", "172.31.255.255"};

std::optional<std::uint32_t> ipv4(std::string_view a) {
  // inet_pton accepts exactly the strict dotted-decimal texts.
  const std::string text(a);
  in_addr addr{};
  if (text.size() != a.size() || ::inet_pton(AF_INET, text.c_str(), &addr) != 1) return std::nullopt;
  return ntohl(addr.s_addr);
}

std::string als_text(const sockaddr_in& sa) {
  char puffer[INET_ADDRSTRLEN] = {};
  return ::inet_ntop(AF_INET, &sa.sin_addr, puffer, sizeof puffer) ? std::string(puffer) : std::string();
}

std::vector<std::string> host_adressen_des_systems() {
  std::vector<std::string> funde;
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return funde;
  addrinfo hinweise{};
  hinweise.ai_family = AF_INET;
  addrinfo* ergebnis = nullptr;
  if (::getaddrinfo(name, nullptr, &hinweise, &ergebnis) != 0) return funde;
  for (addrinfo* p = ergebnis; p; p = p->ai_next) {
    if (p->ai_family == AF_INET) funde.push_back(als_text(*reinterpret_cast<const sockaddr_in*>(p->ai_addr)));
  }
  ::freeaddrinfo(ergebnis);
  return funde;
}

std::optional<std::string> route_des_systems(const std::string& ziel) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(9);
  std::optional<std::string> out;
  if (::inet_pton(AF_INET, ziel.c_str(), &sa.sin_addr) == 1 &&
      ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0) {
    sockaddr_in lokal{};
    socklen_t laenge = sizeof lokal;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&lokal), &laenge) == 0) out = als_text(lokal);
  }
  ::close(fd);
  return out;
}

std::int64_t ganz(double wert) {
  if (!std::isfinite(wert)) throw std::invalid_argument("keine Zahl");
  return static_cast<std::int64_t>(std::trunc(wert));
}

}  // namespace

bool ist_privat(std::string_view a) {
  const auto ip = ipv4(a);
  if (!ip) return false;
  return (*ip >> 24) == 10 || (*ip >> 20) == ((172u << 4) | 1u) || (*ip >> 16) == ((192u << 8) | 168u);
}

NetzQuellen system_netz() { return {host_adressen_des_systems, route_des_systems}; }

std::vector<std::string> private_ipv4_adressen(const NetzQuellen& netz) noexcept {
  std::vector<std::string> kandidaten;
  try {
    for (const char* ziel : ROUTEN_ZIELE) {
      try {
        if (auto a = netz.route_zu(ziel)) kandidaten.push_back(*a);
      } catch (const std::exception&) {
        // One failed probe skips only itself.
      }
    }
    try {
      for (auto& a : netz.host_adressen()) kandidaten.push_back(std::move(a));
    } catch (const std::exception&) {
    }
    std::vector<std::string> ergebnis;
    for (const auto& a : kandidaten) {
      if (ist_privat(a) && std::find(ergebnis.begin(), ergebnis.end(), a) == ergebnis.end()) ergebnis.push_back(a);
    }
    return ergebnis;
  } catch (...) {
    return {};
  }
}

std::string qr_text(const schluessel::PcSchluessel& pc, std::string_view pc_name, std::string_view token, double bis,
                    double port, const std::optional<std::vector<std::string>>& adressen, std::string_view relay,
                    const NetzQuellen& netz) {
  if (token.size() != 16) throw std::invalid_argument("Token muss 16 Byte lang sein");
  const std::vector<std::string> alle = adressen ? *adressen : private_ipv4_adressen(netz);
  Json liste = Json::array();
  for (const auto& a : alle) {
    if (ist_privat(a)) liste.push_back(a);
  }
  Json j;
  j["pc_id"] = pc.pc_id;
  j["pc_name"] = std::string(pc_name);
  j["pc_pub"] = schluessel::b64u(pc.pub);
  j["token"] = schluessel::b64u(token);
  j["port"] = ganz(port);
  j["adressen"] = std::move(liste);
  j["bis"] = ganz(bis);
  if (!relay.empty()) j["relay"] = std::string(relay);
  return std::string(QR_VORSATZ) +
         schluessel::b64u(json_text::dump(j, {.ensure_ascii = false, .item_separator = ",", .key_separator = ":"}));
}

Json lies_qr_text(std::string_view text) {
  constexpr std::string_view LEER = " \t\n\r\f\v";
  const auto anfang = text.find_first_not_of(LEER);
  text = anfang == std::string_view::npos ? std::string_view() : text.substr(anfang, text.find_last_not_of(LEER) - anfang + 1);
  if (text.substr(0, QR_VORSATZ.size()) != QR_VORSATZ) throw std::invalid_argument("kein Quorvel-Kopplungscode");
  const std::string roh = schluessel::b64u_zurueck(text.substr(QR_VORSATZ.size()));
  if (!krypto::ist_utf8(roh)) throw std::invalid_argument("Inhalt ist kein UTF-8");
  Json j;
  try {
    j = json_text::parse(roh);
  } catch (const json_text::ParseError& e) {
    throw std::invalid_argument(std::string("Inhalt ist kein JSON: ") + e.what());
  }
  if (!j.is_object()) throw std::invalid_argument("Inhalt ist kein Objekt");
  return j;
}

}  // namespace quorvel::handy::qr
