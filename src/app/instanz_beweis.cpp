#include "app/instanz_beweis.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <array>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/schreibsperre.h"

namespace quorvel::start::beweis {
namespace {

std::string hex(const unsigned char* bytes, std::size_t n) {
  static const char* ziffern = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    text += ziffern[bytes[i] >> 4];
    text += ziffern[bytes[i] & 15];
  }
  return text;
}

std::string zufall_hex(std::size_t bytes) {
  std::array<unsigned char, 64> puffer{};
  if (bytes > puffer.size() || RAND_bytes(puffer.data(), static_cast<int>(bytes)) != 1) {
    throw std::runtime_error("no random numbers");
  }
  return hex(puffer.data(), bytes);
}

bool ist_hex(std::string_view text, std::size_t laenge) {
  return text.size() == laenge && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::optional<std::string> lesen(const std::filesystem::path& datei) {
  std::string inhalt;
  if (file_ops::read(datei, inhalt)) return std::nullopt;
  auto daten = nlohmann::json::parse(inhalt, nullptr, false);
  if (!daten.is_object() || !daten.contains("geheimnis") || !daten["geheimnis"].is_string()) return std::nullopt;
  std::string wert = daten["geheimnis"].get<std::string>();
  return ist_hex(wert, 64) ? std::optional(wert) : std::nullopt;
}

// The file gets mode 0600 before the secret goes in: the replacement keeps
// the mode of the file it replaces.
bool schreiben(const std::filesystem::path& datei, const std::string& wert) {
  schreibsperre::pruefen(datei);
  int fd = ::open(datei.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool privat = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  nlohmann::ordered_json daten{{"geheimnis", wert}};
  return privat && !atomic_file::replace(datei, json_text::dump(daten) + "\n");
}

}  // namespace

std::optional<std::string> geheimnis(const std::filesystem::path& appdata) noexcept {
  try {
    auto datei = appdata / DATEI;
    if (auto da = lesen(datei)) return da;
    if (file_ops::create_directories(appdata)) return std::nullopt;
    if (!schreiben(datei, zufall_hex(32))) return std::nullopt;
    return lesen(datei);
  } catch (...) {
    return std::nullopt;
  }
}

std::string herausforderung() { return zufall_hex(16); }

std::string mac(std::string_view geheimnis, std::string_view rolle, std::string_view eigene,
                std::string_view fremde) {
  std::string botschaft = std::string(rolle) + "|" + std::string(eigene) + "|" + std::string(fremde);
  unsigned char ergebnis[EVP_MAX_MD_SIZE];
  unsigned int laenge = 0;
  if (!HMAC(EVP_sha256(), geheimnis.data(), static_cast<int>(geheimnis.size()),
            reinterpret_cast<const unsigned char*>(botschaft.data()), botschaft.size(), ergebnis, &laenge)) {
    throw std::runtime_error("HMAC failed");
  }
  return hex(ergebnis, laenge);
}

bool gleich(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

Ausgang zustellen(int port, std::string_view geheimnis, std::string_view nachricht,
                  std::chrono::milliseconds verbinden_frist, std::chrono::milliseconds antwort_frist) {
  netz::Socket s;
  if (netz::verbinden(port, verbinden_frist, s)) return Ausgang::Unerreichbar;
  std::string eigene = herausforderung();
  if (!netz::senden(s, std::string(KOPF) + eigene + "\n")) return Ausgang::Unerreichbar;
  auto antwort = netz::zeile_lesen(s, 160, antwort_frist);
  if (!antwort || antwort->size() != 32 + 1 + 64 + 1) return Ausgang::Fremd;
  std::string fremde = antwort->substr(0, 32);
  std::string beleg = antwort->substr(33, 64);
  if (!ist_hex(fremde, 32) || !gleich(beleg, mac(geheimnis, "instanz", eigene, fremde))) return Ausgang::Fremd;
  std::string zeile = mac(geheimnis, "start", fremde, eigene) + "\n";
  if (!netz::senden(s, zeile + std::string(nachricht))) return Ausgang::Unerreichbar;
  netz::senden_beenden(s);
  return Ausgang::Zugestellt;
}

std::optional<std::string> annehmen(const netz::Socket& verbindung, std::string_view geheimnis,
                                    std::string_view kopf, std::size_t max_bytes) {
  if (!kopf.starts_with(KOPF) || kopf.size() != KOPF.size() + 32 + 1 || kopf.back() != '\n') return std::nullopt;
  std::string fremde(kopf.substr(KOPF.size(), 32));
  if (!ist_hex(fremde, 32)) return std::nullopt;
  std::string eigene = herausforderung();
  if (!netz::senden(verbindung, eigene + " " + mac(geheimnis, "instanz", fremde, eigene) + "\n")) {
    return std::nullopt;
  }
  auto beleg = netz::zeile_lesen(verbindung, 65, std::chrono::milliseconds(1000));
  if (!beleg || !gleich(beleg->substr(0, 64), mac(geheimnis, "start", eigene, fremde))) return std::nullopt;
  return netz::bis_ende_lesen(verbindung, max_bytes, std::chrono::milliseconds(1000));
}

}  // namespace quorvel::start::beweis
