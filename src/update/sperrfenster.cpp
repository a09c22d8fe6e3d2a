#include "update/sperrfenster.h"

#include <nlohmann/json.hpp>

#include <array>
#include <fstream>
#include <set>
#include <system_error>

#include "core/paths.h"
#include "core/text/utf8_text.h"
#include "update/aktualisierer.h"
#include "update/killswitch.h"

namespace quorvel::sperrfenster {
namespace {

constexpr std::array<std::string_view, 9> SCHREIBRECHT = {
    "permissionerror", "winerror 5", "winerror 32", "zugriff verweigert", "access is denied",
    "access denied",   "errno 13",   "read-only",   "schreibgeschuetzt"};
constexpr std::array<std::string_view, 11> NETZ = {
    "getaddrinfo",     "name or service not known", "11001",    "errno -2",   "temporary failure in name resolution",
    "network is unreachable", "unreachable",        "urlerror", "no route to host", "kein netz",
    "keine internetverbindung"};
constexpr std::array<std::string_view, 14> FEED = {
    "httperror",       "timed out", "timeout",       "bad gateway", "connection refused", "connection reset",
    "jsondecodeerror", "sslerror",  "certificate",   " 403",        " 404",               " 500",
    " 502",            " 503"};

template <std::size_t N>
bool trifft(const std::string& text, const std::array<std::string_view, N>& muster) {
  for (const auto m : muster) {
    if (text.find(m) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::string fehlerart(std::string_view roh) {
  const std::string text = text::lower_utf8(roh);
  if (trifft(text, SCHREIBRECHT)) return FEHLER_KEIN_SCHREIBRECHT;
  if (trifft(text, NETZ)) return FEHLER_KEIN_NETZ;
  if (trifft(text, FEED)) return FEHLER_FEED;
  return FEHLER_ABBRUCH;
}

bool schreibrecht_fehlt(const std::string& wurzel) noexcept {
  try {
    if (wurzel.empty()) return false;
    const std::filesystem::path ort(wurzel);
    std::error_code ec;
    const auto status = std::filesystem::status(ort, ec);
    if (ec || !std::filesystem::exists(status)) return false;
    if (!std::filesystem::is_directory(status)) return true;
    const auto probe = ort / PROBE_DATEI;
    {
      std::ofstream out(probe, std::ios::binary | std::ios::trunc);
      if (!out) return true;
      out << '1';
      out.close();
      if (!out) return true;
    }
    std::filesystem::remove(probe, ec);
    return false;
  } catch (...) {
    return true;
  }
}

bool installations_schreibrecht_fehlt() noexcept {
  try {
    if (!paths::is_frozen()) return false;
    return schreibrecht_fehlt(update::installations_wurzel());
  } catch (...) {
    return false;
  }
}

bool ziel_ist_gesperrt(const std::string& ziel, const config::Quelle* cfg) noexcept {
  try {
    const std::string z(text::strip_utf8(ziel));
    if (z.empty()) return false;
    std::set<std::string> gesperrt;
    try {
      if (cfg) {
        gesperrt = killswitch::_watermark(*cfg).second;
      } else {
        const nlohmann::ordered_json nichts = nlohmann::ordered_json::object();
        const config::ObjektQuelle leer(nichts);
        gesperrt = killswitch::_watermark(leer).second;
      }
    } catch (...) {
    }
    if (const auto pay = killswitch::_cached_payload()) {
      const auto it = pay->find("shattered");
      if (it != pay->end() && it->is_array()) {
        for (const auto& e : *it) gesperrt.insert(e.is_string() ? e.get<std::string>() : e.dump());
      }
    }
    return gesperrt.contains(z);
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::sperrfenster
