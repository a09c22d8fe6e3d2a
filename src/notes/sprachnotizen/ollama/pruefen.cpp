#include "core/http_client.h"
#include "core/json_text.h"
#include "core/text/chars.h"
#include "core/text/utf.h"
#include "core/text/utf8_text.h"
#include "notes/sprachnotizen/ollama/ollama.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <nlohmann/json.hpp>

namespace quorvel::sprachnotizen::ollama {
namespace {

constexpr std::size_t KOERPER_HOECHSTENS = 8u << 20;

std::string getrimmt(std::string_view s) { return text::to_utf8(text::strip(text::from_utf8(s))); }

bool nur_ziffern(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::optional<std::uint64_t> zahl(std::string_view s) {
  if (!nur_ziffern(s)) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    // Clamped: any number past the TCP range is as useless as a huge one.
    n = std::min<std::uint64_t>(n * 10 + static_cast<std::uint64_t>(c - '0'), 1'000'000);
  }
  return n;
}

std::string normalform(std::string_view name) {
  std::string n = text::to_utf8(text::lower(text::strip(text::from_utf8(name))));
  if (n.find(':') == std::string::npos) n += ":latest";
  return n;
}

bool leer(const nlohmann::ordered_json& w) {
  return w.is_null() || (w.is_boolean() && !w.get<bool>()) || (w.is_number() && w.get<double>() == 0.0) ||
         ((w.is_string() || w.is_array() || w.is_object()) && w.empty()) ||
         (w.is_string() && w.get_ref<const std::string&>().empty());
}

// `name` unless empty, else `model`.
const nlohmann::ordered_json* name_von(const nlohmann::ordered_json& e) {
  const auto n = e.find("name");
  if (n != e.end() && !leer(*n)) return &*n;
  const auto m = e.find("model");
  return m != e.end() ? &*m : nullptr;
}

nlohmann::ordered_json lesen_oder_verworfen(std::string_view body) {
  json_text::ParseOptions wie;
  wie.reject_bom = false;
  return json_text::parse_or_discarded(body, wie);
}

std::int64_t ganzzahl(const nlohmann::ordered_json* w) {
  if (!w || leer(*w) || !w->is_number()) return 0;
  if (w->is_number_integer()) return w->get<std::int64_t>();
  const double d = w->get<double>();
  if (!std::isfinite(d) || std::fabs(d) > 9e18) return 0;
  return static_cast<std::int64_t>(d);
}

const nlohmann::ordered_json* feld(const nlohmann::ordered_json& o, const char* name) {
  const auto it = o.find(name);
  return it != o.end() ? &*it : nullptr;
}

bool verbinden(const std::string& host, std::uint64_t port, double frist) {
  addrinfo hinweis{};
  hinweis.ai_socktype = SOCK_STREAM;
  addrinfo* liste = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hinweis, &liste) != 0) return false;
  bool offen = false;
  for (addrinfo* a = liste; a && !offen; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      offen = true;
    } else if (errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, static_cast<int>(frist * 1000)) == 1) {
        int fehler = 0;
        socklen_t laenge = sizeof fehler;
        offen = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &fehler, &laenge) == 0 && fehler == 0;
      }
    }
    ::close(fd);
  }
  ::freeaddrinfo(liste);
  return offen;
}

}  // namespace

std::string basis(std::string_view adresse) {
  std::string a = getrimmt(adresse);
  while (!a.empty() && a.back() == '/') a.pop_back();
  if (a.ends_with("/v1")) a.resize(a.size() - 3);
  return a;
}

std::pair<std::string, std::optional<std::uint64_t>> host_port(std::string_view adresse) {
  std::string a = getrimmt(adresse);
  if (const auto s = a.find("://"); s != std::string::npos) a = a.substr(s + 3);
  a = a.substr(0, a.find('/'));
  if (a.starts_with('[')) {
    const auto zu = a.find(']');
    if (zu == std::string::npos) return {a.substr(1), std::nullopt};
    const std::string rest = a.substr(zu + 1);
    return {a.substr(1, zu - 1), rest.starts_with(':') ? zahl(std::string_view(rest).substr(1)) : std::nullopt};
  }
  const auto doppelpunkt = a.rfind(':');
  if (doppelpunkt == std::string::npos) return {a, std::nullopt};
  return {a.substr(0, doppelpunkt), zahl(std::string_view(a).substr(doppelpunkt + 1))};
}

bool ist_lokal(std::string_view adresse) {
  const std::string h = text::lower_utf8(host_port(adresse).first);
  return h == "127.0.0.1" || h == "localhost" || h == "::1";
}

bool modell_in_liste(std::string_view modell, const std::vector<std::string>& namen) {
  const std::string gesucht = normalform(modell);
  for (const auto& n : namen) {
    if (normalform(n) == gesucht) return true;
  }
  return false;
}

std::vector<std::string> namen_lesen(std::string_view body) {
  std::vector<std::string> namen;
  const auto j = lesen_oder_verworfen(body);
  if (j.is_discarded() || !j.is_object()) return namen;
  if (const auto* m = feld(j, "models"); m && m->is_array()) {
    for (const auto& e : *m) {
      if (!e.is_object()) continue;
      if (const auto* n = name_von(e); n && n->is_string()) namen.push_back(n->get<std::string>());
    }
  }
  if (const auto* d = feld(j, "data"); d && d->is_array()) {
    for (const auto& e : *d) {
      if (!e.is_object()) continue;
      if (const auto* id = feld(e, "id"); id && id->is_string()) namen.push_back(id->get<std::string>());
    }
  }
  return namen;
}

std::pair<long, std::string> get(const std::string& url, double frist, const std::function<bool()>& abbrechen) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) {
    throw http::Verbindungsfehler("keine HTTP-Adresse");
  }
  http::Anfrage a;
  a.url = url;
  a.frist_s = frist;
  a.hoechstens_bytes = KOERPER_HOECHSTENS;
  a.abbrechen = abbrechen;
  const http::Antwort antwort = http::senden(a);
  if (antwort.status < 200 || antwort.status > 299) return {antwort.status, ""};
  return {antwort.status, text::repair_utf8(antwort.body)};
}

std::optional<std::vector<std::string>> modelle_holen(std::string_view adresse) {
  try {
    const auto [status, body] = get(basis(adresse) + "/api/tags", PRUEF_FRIST_S);
    if (status >= 200 && status <= 299) return namen_lesen(body);
    std::string roh = getrimmt(adresse);
    while (!roh.empty() && roh.back() == '/') roh.pop_back();
    const auto [status2, body2] = get(roh + "/models", PRUEF_FRIST_S);
    if (status2 >= 200 && status2 <= 299) return namen_lesen(body2);
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool port_offen(std::string_view adresse, double frist) {
  auto [host, port] = host_port(adresse);
  if (!port) port = text::lower_utf8(getrimmt(adresse)).starts_with("https") ? 443 : 80;
  if (*port > 65535) return false;
  if (host.empty() || text::lower_utf8(host) == "localhost") host = "127.0.0.1";
  return verbinden(host, *port, frist);
}

std::string_view pruefen(std::string_view adresse, std::string_view modell, const std::function<bool()>& installiert) {
  if (const auto liste = modelle_holen(adresse)) return modell_in_liste(modell, *liste) ? BEREIT : MODELL_FEHLT;
  if (port_offen(adresse)) return BESCHAEFTIGT;
  if (!ist_lokal(adresse)) return NICHT_ERREICHBAR;
  return installiert && installiert() ? LAEUFT_NICHT : NICHT_INSTALLIERT;
}

std::optional<std::vector<GeladenesModell>> geladene_modelle(std::string_view adresse,
                                                              const std::function<bool()>& abbrechen) {
  try {
    const auto [status, body] = get(basis(adresse) + "/api/ps", PRUEF_FRIST_S, abbrechen);
    if (status < 200 || status > 299) return std::nullopt;
    const auto j = lesen_oder_verworfen(body);
    if (j.is_discarded()) return std::nullopt;
    std::vector<GeladenesModell> aus;
    const auto* m = j.is_object() ? feld(j, "models") : nullptr;
    if (!m || !m->is_array()) return aus;
    for (const auto& e : *m) {
      if (!e.is_object()) continue;
      const auto* n = name_von(e);
      if (!n || !n->is_string()) continue;
      aus.push_back({n->get<std::string>(), ganzzahl(feld(e, "size")), ganzzahl(feld(e, "size_vram"))});
    }
    return aus;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace quorvel::sprachnotizen::ollama

namespace quorvel::sprachnotizen::ollama {

std::optional<std::filesystem::path> installierter_pfad() {
  namespace fs = std::filesystem;
  const auto ausfuehrbar = [](const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
  };
  std::vector<fs::path> orte;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    orte.push_back(fs::path(home) / ".local" / "bin" / "ollama");
  }
  orte.push_back("/usr/local/bin/ollama");
  orte.push_back("/usr/bin/ollama");
  if (const char* suchpfad = std::getenv("PATH")) {
    std::string_view rest(suchpfad);
    while (!rest.empty()) {
      const auto trenner = rest.find(':');
      const auto teil = rest.substr(0, trenner);
      if (!teil.empty()) orte.push_back(fs::path(std::string(teil)) / "ollama");
      if (trenner == std::string_view::npos) break;
      rest.remove_prefix(trenner + 1);
    }
  }
  for (const auto& p : orte) {
    if (ausfuehrbar(p)) return p;
  }
  return std::nullopt;
}

}  // namespace quorvel::sprachnotizen::ollama
