#include "phone/handy/schluessel.h"

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include "core/atomic_file.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/zufall.h"
#include "phone/handy/krypto.h"
#include "platform/data_protection.h"

namespace quorvel::handy::schluessel {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// Binds protected blobs to the phone notes: the account files use another.
constexpr std::string_view ENTROPY = "quorvel-handy-e1";
static_assert(ENTROPY.size() == 16);
constexpr int DATEI_VERSION = 1;

int wert_von(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

[[noreturn]] void unbrauchbar(const std::string& art) {
  throw SchluesselFehler("Schluesseldatei unbrauchbar: " + art);
}
// The same with the failure that led to it kept as the nested cause.
[[noreturn]] void unbrauchbar_mit_grund(const std::string& art) {
  std::throw_with_nested(SchluesselFehler("Schluesseldatei unbrauchbar: " + art));
}

PcSchluessel lade(const fs::path& pfad) {
  Bytes blob;
  if (const std::error_code ec = file_ops::read(pfad, blob)) {
    try {
      throw std::system_error(ec, "[handy] lesen");
    } catch (const std::system_error&) {
      unbrauchbar_mit_grund("lesefehler (" + ec.message() + ")");
    }
  }
  const Bytes klar = entschuetzen(blob);
  if (!krypto::ist_utf8(klar)) unbrauchbar("kein_utf8");
  nlohmann::ordered_json j;
  try {
    j = json_text::parse(klar);
  } catch (const json_text::ParseError&) {
    unbrauchbar_mit_grund("kein_json");
  }
  if (!j.is_object()) unbrauchbar("falscher_typ");
  auto schluessel_feld = [&](const char* name, std::size_t laenge) {
    const auto it = j.find(name);
    if (it == j.end()) unbrauchbar("fehlendes_feld");
    if (!it->is_string()) unbrauchbar("wert_abgelehnt");
    std::string text = it->get<std::string>();
    try {
      return std::pair{b64u_zurueck(text, laenge), text};
    } catch (const std::invalid_argument&) {
      unbrauchbar_mit_grund("wert_abgelehnt");
    }
  };
  Bytes priv = schluessel_feld("pc_priv", 32).first;
  std::string pc_id = schluessel_feld("pc_id", 16).second;
  const auto v = j.find("v");
  if (v == j.end()) throw SchluesselFehler("unbekannte Fassung der Schluesseldatei: fehlt");
  if (v->is_null() || v->is_array() || v->is_object()) unbrauchbar("falscher_typ");
  // Only a JSON integer is a version: not "1", 1.0 or true.
  if (!v->is_number_integer()) unbrauchbar("wert_abgelehnt");
  const bool passt = v->is_number_unsigned() ? v->get<std::uint64_t>() == DATEI_VERSION
                                             : v->get<std::int64_t>() == DATEI_VERSION;
  if (!passt) throw SchluesselFehler("unbekannte Fassung der Schluesseldatei: " + v->dump());
  Bytes pub = oeffentlich_zu(priv);
  return PcSchluessel{std::move(priv), std::move(pub), std::move(pc_id)};
}

bool zugriff_verweigert(const std::error_code& ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
         ec == std::errc::device_or_resource_busy || ec == std::errc::text_file_busy;
}

void schreibe(const fs::path& pfad, std::string_view daten, const SchreibOptionen& optionen, bool nicht_ersetzen) {
  const fs::path ordner = pfad.parent_path();
  if (!ordner.empty()) {
    std::error_code ec;
    fs::create_directories(ordner, ec);
    if (ec) throw std::system_error(ec, "[handy] Ordner anlegen");
  }
  fs::path teil = pfad;
  teil += "." + std::to_string(::getpid()) + "." + zufall::hex(4) + ".tmp";
  atomic_file::Options o;
  o.partial = teil;
  o.no_replace = nicht_ersetzen;
  const int versuche = std::max(1, optionen.versuche);
  for (int versuch = 0;; ++versuch) {
    const std::error_code ec = atomic_file::replace(pfad, daten, o);
    if (!ec) return;
    if (!zugriff_verweigert(ec) || versuch + 1 >= versuche) throw std::system_error(ec, "[handy] atomar schreiben");
    const double pause = 0.05 * (versuch + 1);
    if (optionen.schlafen) {
      optionen.schlafen(pause);
    } else {
      std::this_thread::sleep_for(std::chrono::duration<double>(pause));
    }
  }
}

}  // namespace

std::string b64u(std::string_view b) {
  std::string out;
  out.reserve((b.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= b.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(b[i]) << 16) | (static_cast<unsigned char>(b[i + 1]) << 8) |
                       static_cast<unsigned char>(b[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out.push_back(ALPHABET[(n >> s) & 63]);
  }
  const std::size_t rest = b.size() - i;
  if (rest == 1) {
    const unsigned n = static_cast<unsigned char>(b[i]) << 16;
    out.push_back(ALPHABET[(n >> 18) & 63]);
    out.push_back(ALPHABET[(n >> 12) & 63]);
  } else if (rest == 2) {
    const unsigned n = (static_cast<unsigned char>(b[i]) << 16) | (static_cast<unsigned char>(b[i + 1]) << 8);
    out.push_back(ALPHABET[(n >> 18) & 63]);
    out.push_back(ALPHABET[(n >> 12) & 63]);
    out.push_back(ALPHABET[(n >> 6) & 63]);
  }
  return out;
}

Bytes b64u_zurueck(std::string_view s, std::optional<std::size_t> laenge) {
  // The bound comes first, so an overlong input costs only this comparison.
  if (s.size() > B64U_MAX_ZEICHEN) throw std::invalid_argument("kein Text");
  for (char c : s) {
    if (wert_von(c) < 0) throw std::invalid_argument("unzulaessige Zeichen");
  }
  if (s.size() % 4 == 1) throw std::invalid_argument("kein Base64url");
  Bytes out;
  out.reserve(s.size() * 3 / 4);
  unsigned puffer = 0;
  int bits = 0;
  for (char c : s) {
    puffer = (puffer << 6) | static_cast<unsigned>(wert_von(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((puffer >> bits) & 0xFF));
    }
  }
  if (b64u(out) != s) throw std::invalid_argument("nicht kanonisch");
  if (laenge && out.size() != *laenge) {
    throw std::invalid_argument("Laenge " + std::to_string(out.size()) + " statt " + std::to_string(*laenge));
  }
  return out;
}

Bytes schuetzen(std::string_view daten) {
  const auto r = platform::dpapi::protect(platform::dpapi::as_bytes(daten), platform::dpapi::as_bytes(ENTROPY));
  if (r.last_error == platform::ERROR_CALL_NOT_IMPLEMENTED) {
    throw SchluesselFehler("Windows-DPAPI fehlt: Geheimnisse werden nicht im Klartext abgelegt");
  }
  if (!r.ok()) throw SchluesselFehler("Windows-DPAPI hat das Verschluesseln abgelehnt");
  return Bytes(r.value.begin(), r.value.end());
}

Bytes entschuetzen(std::string_view blob) {
  const auto r = platform::dpapi::unprotect(platform::dpapi::as_bytes(blob), platform::dpapi::as_bytes(ENTROPY));
  if (r.last_error == platform::ERROR_CALL_NOT_IMPLEMENTED) {
    throw SchluesselFehler("Windows-DPAPI fehlt: Datei nicht lesbar");
  }
  if (!r.ok()) throw SchluesselFehler("Datei laesst sich nicht entschluesseln (fremdes Profil?)");
  return Bytes(r.value.begin(), r.value.end());
}

void schreibe_atomar(const fs::path& pfad, std::string_view daten, const SchreibOptionen& optionen) {
  schreibe(pfad, daten, optionen, false);
}

fs::path handy_ordner(const fs::path& basis) { return basis / "handy"; }

std::string text(const PcSchluessel& s) {
  return "PcSchluessel(pc_id='" + s.pc_id + "', pub='" + b64u(s.pub) + "')";
}

PcSchluessel lade_oder_erzeuge(const fs::path& basis) {
  const fs::path pfad = handy_ordner(basis) / PC_DATEI;
  std::error_code ec;
  if (fs::symlink_status(pfad, ec).type() != fs::file_type::not_found && !ec) return lade(pfad);
  Paar paar = neues_paar();
  std::string pc_id = b64u(krypto::zufall(16));
  nlohmann::ordered_json inhalt;
  inhalt["v"] = DATEI_VERSION;
  inhalt["pc_priv"] = b64u(paar.priv);
  inhalt["pc_id"] = pc_id;
  const Bytes blob = schuetzen(json_text::dump(inhalt, {.item_separator = ",", .key_separator = ":"}));
  try {
    // Published only where nothing stands yet: a second first start that
    // lost the race reads the winner's key instead of replacing it.
    schreibe(pfad, blob, {}, true);
  } catch (const std::system_error& e) {
    if (e.code() == std::errc::file_exists) return lade(pfad);
    throw;
  }
  return PcSchluessel{std::move(paar.priv), std::move(paar.pub), std::move(pc_id)};
}

Paar neues_paar() {
  Bytes priv = krypto::zufall(32);
  Bytes pub = krypto::x25519_oeffentlich(priv);
  return {std::move(priv), std::move(pub)};
}

Bytes oeffentlich_zu(std::string_view priv) { return krypto::x25519_oeffentlich(priv); }

Bytes leite_k(std::string_view pc_priv, std::string_view geraet_pub, std::string_view token) {
  if (geraet_pub.size() != 32 || pc_priv.size() != 32 || token.size() != 16) {
    throw std::invalid_argument("falsche Schluessellaenge");
  }
  const Bytes geteilt = krypto::x25519(pc_priv, geraet_pub);
  return krypto::hkdf_sha256(geteilt, token, INFO, 32);
}

Bytes beweis(std::string_view k, std::string_view geraet_id) {
  for (char c : geraet_id) {
    if (static_cast<unsigned char>(c) > 0x7F) throw std::invalid_argument("geraet_id ist kein ASCII");
  }
  return krypto::hmac_sha256(k, std::string(BEWEIS_LABEL) + std::string(geraet_id));
}

Bytes leite_einwurf(std::string_view k) {
  if (k.size() != 32) throw std::invalid_argument("K muss 32 Byte lang sein");
  return krypto::hkdf_sha256(k, {}, INFO_EINWURF, 32);
}

}  // namespace quorvel::handy::schluessel
