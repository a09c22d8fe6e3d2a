#include "app/start/instanz_beweis.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <chrono>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/zufall.h"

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

bool ist_hex(std::string_view text, std::size_t laenge) {
  return text.size() == laenge && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::optional<std::string> lesen(const std::filesystem::path& datei) {
  std::string inhalt;
  if (file_ops::read(datei, inhalt)) return std::nullopt;
  auto daten = json_text::parse_unordered_or_discarded(inhalt, {.reject_bom = false});
  if (!daten.is_object() || !daten.contains("geheimnis") || !daten["geheimnis"].is_string()) return std::nullopt;
  std::string wert = daten["geheimnis"].get<std::string>();
  return ist_hex(wert, 64) ? std::optional(wert) : std::nullopt;
}

bool schreiben(const std::filesystem::path& datei, const std::string& wert) {
  nlohmann::ordered_json daten{{"geheimnis", wert}};
  atomic_file::Options privat;
  privat.mode = 0600;  // the user's alone from its creation on
  return !atomic_file::replace(datei, json_text::dump(daten) + "\n", privat);
}

constexpr std::size_t PRUEFSUMME = 64;
constexpr std::size_t HERAUSFORDERUNG = 32;
constexpr std::chrono::milliseconds LESEFRIST{1000};

std::string herausforderung() { return zufall::hex(HERAUSFORDERUNG / 2); }

// `rolle` keeps the two directions apart, so neither side's proof can be
// handed back as the other's.
std::string mac(std::string_view geheimnis, std::string_view rolle, int port, std::string_view start,
                std::string_view instanz) {
  std::string botschaft = fmt::format("{}|{}|{}|{}", rolle, port, start, instanz);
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

// The `laenge` hexadecimal characters of a line that holds `vorne`, them and
// its line feed.
std::optional<std::string> hex_zeile(const std::optional<std::string>& zeile, std::string_view vorne,
                                     std::size_t laenge) {
  if (!zeile || zeile->size() != vorne.size() + laenge + 1 || !zeile->starts_with(vorne) ||
      !zeile->ends_with('\n')) {
    return std::nullopt;
  }
  std::string wert = zeile->substr(vorne.size(), laenge);
  return ist_hex(wert, laenge) ? std::optional(wert) : std::nullopt;
}

}  // namespace

std::optional<std::string> geheimnis(const std::filesystem::path& appdata) noexcept {
  try {
    auto datei = appdata / DATEI;
    if (auto da = lesen(datei)) return da;
    if (file_ops::create_directories(appdata)) return std::nullopt;
    if (!schreiben(datei, zufall::hex(32))) return std::nullopt;
    return lesen(datei);
  } catch (...) {
    return std::nullopt;
  }
}

Ausgang zustellen(int port, std::string_view geheimnis, std::string_view nachricht,
                  std::chrono::milliseconds verbinden_frist, std::chrono::milliseconds antwort_frist,
                  const std::function<void()>& bewiesen) {
  netz::Socket s;
  if (netz::verbinden(port, verbinden_frist, s)) return Ausgang::Unerreichbar;
  using Uhr = std::chrono::steady_clock;
  auto ende = Uhr::now() + antwort_frist;
  auto rest = [ende] { return std::chrono::duration_cast<std::chrono::milliseconds>(ende - Uhr::now()); };
  auto fremde = hex_zeile(netz::zeile_lesen(s, KOPF.size() + HERAUSFORDERUNG + 1, rest()), KOPF, HERAUSFORDERUNG);
  if (!fremde) return Ausgang::Fremd;
  std::string eigene = herausforderung();
  if (!netz::senden(s, eigene + "\n")) return Ausgang::Unerreichbar;
  auto beleg = hex_zeile(netz::zeile_lesen(s, PRUEFSUMME + 1, rest()), "", PRUEFSUMME);
  if (!beleg || !gleich(*beleg, mac(geheimnis, "instanz", port, eigene, *fremde))) return Ausgang::Fremd;
  if (bewiesen) bewiesen();
  if (!netz::senden(s, mac(geheimnis, "start", port, eigene, *fremde) + "\n" + std::string(nachricht))) {
    return Ausgang::Unerreichbar;
  }
  netz::senden_beenden(s);
  return Ausgang::Zugestellt;
}

std::optional<std::string> begruessen(const netz::Socket& verbindung) {
  std::string eigene = herausforderung();
  if (!netz::senden(verbindung, std::string(KOPF) + eigene + "\n")) return std::nullopt;
  return eigene;
}

bool ist_antwort(std::string_view zeile) { return hex_zeile(std::string(zeile), "", HERAUSFORDERUNG).has_value(); }

std::optional<std::string> annehmen(const netz::Socket& verbindung, std::string_view geheimnis,
                                    std::string_view eigene, std::string_view antwort, std::size_t max_bytes) {
  auto fremde = hex_zeile(std::string(antwort), "", HERAUSFORDERUNG);
  if (!fremde) return std::nullopt;
  int port = netz::lokaler_port(verbindung);
  if (!netz::senden(verbindung, mac(geheimnis, "instanz", port, *fremde, eigene) + "\n")) return std::nullopt;
  auto beleg = hex_zeile(netz::zeile_lesen(verbindung, PRUEFSUMME + 1, LESEFRIST), "", PRUEFSUMME);
  if (!beleg || !gleich(*beleg, mac(geheimnis, "start", port, *fremde, eigene))) return std::nullopt;
  return netz::bis_ende_lesen(verbindung, max_bytes, LESEFRIST);
}

}  // namespace quorvel::start::beweis
