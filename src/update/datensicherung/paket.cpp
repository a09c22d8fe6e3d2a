#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <zlib.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <set>

#include "core/crypto_store.h"
#include "core/json_text.h"
#include "core/local_time.h"
#include "core/sha256.h"
#include "core/text/utf.h"
#include "update/datensicherung/datensicherung.h"
#include "update/datensicherung/intern.h"

namespace quorvel::datensicherung {
namespace {

// Bound into every local package; changing it would lock out every earlier one.
constexpr std::string_view ENTROPIE = "Quorvel-Sicherung-v1";
static_assert(ENTROPIE.size() == 20);
constexpr std::size_t KOPF = 33;
constexpr std::size_t TAG = 16;
// Room for the highest accepted cost exponent: 128 * r * 2^20 bytes and a little.
constexpr std::uint64_t SCRYPT_SPEICHER = (std::uint64_t{1} << 30) + (std::uint64_t{1} << 20);

std::mutex grenzen_mutex;
Grenzen aktuelle_grenzen;

// A buffer that holds a secret and is wiped when it goes.
struct Geheim {
  std::string bytes;
  ~Geheim() { intern::wischen(bytes); }
};

std::span<const std::uint8_t> als_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

icu::UnicodeString unicode(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
}

std::string utf8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

void passwort_bytes(std::string_view passwort, std::string& out) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) throw std::runtime_error("NFC nicht verfügbar");
  icu::UnicodeString u = unicode(passwort);
  icu::UnicodeString n = nfc->normalize(u, status);
  if (U_FAILURE(status)) throw std::runtime_error("NFC fehlgeschlagen");
  n.toUTF8String(out);
}

void schluessel(std::string_view passwort, const std::uint8_t* salz, int exponent, std::uint8_t* key) {
  Geheim pw;
  passwort_bytes(passwort, pw.bytes);
  if (EVP_PBE_scrypt(pw.bytes.data(), pw.bytes.size(), salz, 16, std::uint64_t{1} << exponent, 8, 1, SCRYPT_SPEICHER,
                     key, 32) != 1) {
    throw std::runtime_error("Schlüsselableitung fehlgeschlagen");
  }
}

struct CipherCtx {
  EVP_CIPHER_CTX* p = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(p); }
};

std::string roh(const Json& paket) {
  json_text::DumpOptions o;
  o.ensure_ascii = false;
  const std::string text = json_text::dump(paket, o);
  // A package that no opening would accept is never written.
  if (text.size() > grenzen().entpackt) {
    throw NichtMoeglich("Die Daten sind zu umfangreich für ein Sicherungspaket. Es wurde nichts gesichert.");
  }
  uLongf laenge = compressBound(static_cast<uLong>(text.size()));
  std::string out(laenge, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &laenge, reinterpret_cast<const Bytef*>(text.data()),
                static_cast<uLong>(text.size()), 6) != Z_OK) {
    throw std::runtime_error("Komprimieren fehlgeschlagen");
  }
  out.resize(laenge);
  return out;
}

[[noreturn]] void kaputt() { throw PaketBeschaedigt("Die Sicherung ist beschädigt und lässt sich nicht öffnen."); }

// Runs the record through zlib in pieces, each handed to `nimm`, and answers
// the inflated size. A broken stream, one cut short or followed by more
// bytes, and one inflating beyond `grenze` are damage.
template <class Nimm>
std::uint64_t inflieren(std::string_view daten, std::uint64_t grenze, Nimm&& nimm) {
  if (daten.size() > std::numeric_limits<uInt>::max()) kaputt();
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw std::runtime_error("zlib nicht verfügbar");
  std::unique_ptr<z_stream, int (*)(z_stream*)> halter(&z, inflateEnd);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(daten.data()));
  z.avail_in = static_cast<uInt>(daten.size());
  std::uint64_t gesamt = 0;
  char puffer[65536];
  while (true) {
    z.next_out = reinterpret_cast<Bytef*>(puffer);
    z.avail_out = sizeof puffer;
    const int r = inflate(&z, Z_NO_FLUSH);
    if (r != Z_OK && r != Z_STREAM_END) kaputt();
    const std::size_t n = sizeof puffer - z.avail_out;
    if (gesamt + n > grenze) kaputt();
    gesamt += n;
    nimm(puffer, n);
    if (r == Z_STREAM_END) break;
    if (n == 0 && z.avail_in == 0) kaputt();  // cut short
  }
  if (z.avail_in != 0) kaputt();  // bytes after the stream
  return gesamt;
}

std::string entpacken(std::string_view daten) {
  // The first pass only counts: a small record that would inflate beyond the
  // bound gets no memory at all, and the second fills a buffer of exactly the
  // record's size instead of one that doubles as it grows.
  const std::uint64_t groesse = inflieren(daten, grenzen().entpackt, [](const char*, std::size_t) {});
  std::string out;
  out.reserve(groesse);
  inflieren(daten, groesse, [&out](const char* stueck, std::size_t n) { out.append(stueck, n); });
  return out;
}

std::int64_t ganze_zahl(const Json& v) {
  if (v.is_null() || (v.is_boolean() && !v.get<bool>())) return 0;
  if (v.is_string() && v.get_ref<const std::string&>().empty()) return 0;
  if (v.is_number_unsigned()) {
    const std::uint64_t u = v.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float() && std::isfinite(v.get<double>()) && v.get<double>() == std::trunc(v.get<double>()) &&
      std::fabs(v.get<double>()) < 9e18) {
    return static_cast<std::int64_t>(v.get<double>());
  }
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    std::size_t pos = 0;
    try {
      const long long n = std::stoll(s, &pos);
      while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
      if (pos == s.size()) return n;
    } catch (...) {
    }
  }
  // A version that is no number is damage of the package like any other.
  throw PaketBeschaedigt("Die Version der Sicherung ist nicht lesbar.");
}

Json paket_aus_roh(std::string_view daten) {
  Json paket;
  {
    const std::string text = entpacken(daten);
    if (!intern::ist_utf8(text)) kaputt();
    json_text::ParseOptions o;
    o.allow_nonfinite = true;
    try {
      paket = json_text::parse(text, o);
    } catch (const json_text::ParseError&) {
      kaputt();
    }
  }
  if (!paket.is_object() || paket.value("format", Json()) != FORMAT || !paket.value("dateien", Json()).is_object()) {
    throw PaketBeschaedigt("Das ist keine Quorvel-Sicherung.");
  }
  if (ganze_zahl(paket.value("version", Json())) > PAKET_VERSION) {
    throw NichtMoeglich(
        "Diese Sicherung stammt aus einer neueren Quorvel-Version. Bitte Quorvel zuerst aktualisieren.");
  }
  const Json summe = paket.value("pruefsumme", Json());
  if (!summe.is_string() || summe.get<std::string>() != sha256::hex(kanonisch(paket["dateien"]))) {
    throw PaketBeschaedigt("Die Sicherung ist beschädigt (Prüfsumme stimmt nicht).");
  }
  return paket;
}

}  // namespace

Grenzen grenzen() {
  std::lock_guard lock(grenzen_mutex);
  return aktuelle_grenzen;
}

void set_grenzen_fuer_tests(const Grenzen& g) {
  std::lock_guard lock(grenzen_mutex);
  aktuelle_grenzen = g;
}

bool passwort_zu_leicht(std::string_view passwort) {
  const std::u32string roh = text::from_utf8(passwort);
  if (std::set<char32_t>(roh.begin(), roh.end()).size() <= 2) return true;
  icu::UnicodeString u = unicode(passwort);
  u.toLower(icu::Locale::getRoot());
  std::string klein = utf8(u);
  static const std::set<std::string, std::less<>> HAEUFIG = {
      "12345678", "123456789",  "1234567890", "00000000",   "11111111",  "password",  "passwort",  "password1",
      "passwort1", "quorvel1", "quorvel123", "qwertyuiop", "qwertzuiop", "qwerty123", "qwertz123", "abcdefgh"};
  const bool haeufig = HAEUFIG.contains(klein);
  const std::u32string cps = text::from_utf8(klein);
  intern::wischen(klein);
  if (haeufig) return true;
  if (cps.size() < 2) return true;
  const long schritt = static_cast<long>(cps[1]) - static_cast<long>(cps[0]);
  if (schritt != 1 && schritt != -1) return false;
  for (std::size_t i = 2; i < cps.size(); ++i) {
    if (static_cast<long>(cps[i]) - static_cast<long>(cps[i - 1]) != schritt) return false;
  }
  return true;
}

void passwort_pruefen(std::string_view passwort) {
  if (text::from_utf8(passwort).size() < PASSWORT_MIN) {
    throw NichtMoeglich("Das Passwort braucht mindestens " + std::to_string(PASSWORT_MIN) + " Zeichen.");
  }
  if (passwort_zu_leicht(passwort)) throw PasswortZuLeicht("Dieses Passwort ist zu leicht zu erraten.");
}

Json paket_bauen(const std::string& app_version, const Ordner& appdata, const Ordner& lad, bool umzug) {
  Json dateien = Json::object();
  Json ausgelassen = Json::object();
  for (const auto& e : bestand(appdata, lad, umzug)) {
    auto [inhalt, grund] = lesen(e);
    if (inhalt.is_null()) {
      ausgelassen[e.rel] = grund;
      continue;
    }
    dateien[e.rel] = ohne_geraet(e.rel, inhalt);
  }
  Json p = Json::object();
  p["format"] = FORMAT;
  p["version"] = PAKET_VERSION;
  p["erstellt"] = local_time::now("%Y-%m-%d %H:%M:%S");
  p["app_version"] = app_version;
  const std::string summe = sha256::hex(kanonisch(dateien));
  p["dateien"] = std::move(dateien);
  p["ausgelassen"] = std::move(ausgelassen);
  p["nicht_dabei"] = nicht_dabei(umzug);
  p["pruefsumme"] = summe;
  return p;
}

std::string inhalts_hash(const Json& paket) {
  if (!paket.is_object()) return {};
  const Json s = paket.value("pruefsumme", Json());
  return s.is_string() ? s.get<std::string>() : std::string();
}

std::string verpacken_lokal(const Json& paket) {
  const std::string r = roh(paket);
  auto blob = crypto_store::dpapi(als_bytes(r), true, als_bytes(ENTROPIE));
  if (!blob) {
    throw NichtMoeglich(
        "Der Windows-Benutzerschutz ist nicht verfügbar. Es wird nichts unverschlüsselt gesichert.");
  }
  std::string out(MAGIC_LOKAL);
  out.append(reinterpret_cast<const char*>(blob->data()), blob->size());
  return out;
}

std::string verpacken_umzug(const Json& paket, std::string_view passwort) {
  return verpacken_umzug_mit(paket, passwort, SCRYPT_EXP);
}

std::string verpacken_umzug_mit(const Json& paket, std::string_view passwort, int exponent) {
  passwort_pruefen(passwort);
  std::string kopf(MAGIC_UMZUG);
  kopf += static_cast<char>(exponent);
  std::uint8_t zufall[28];
  if (RAND_bytes(zufall, sizeof zufall) != 1) throw std::runtime_error("keine Zufallszahlen");
  kopf.append(reinterpret_cast<const char*>(zufall), sizeof zufall);
  std::uint8_t key[32];
  schluessel(passwort, zufall, exponent, key);
  const std::string klar = roh(paket);
  std::string out = kopf;
  out.resize(KOPF + klar.size() + TAG);
  CipherCtx c;
  int n = 0;
  const bool ok =
      c.p && EVP_EncryptInit_ex(c.p, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_EncryptInit_ex(c.p, nullptr, nullptr, key, zufall + 16) == 1 &&
      EVP_EncryptUpdate(c.p, nullptr, &n, reinterpret_cast<const unsigned char*>(kopf.data()), KOPF) == 1 &&
      EVP_EncryptUpdate(c.p, reinterpret_cast<unsigned char*>(out.data() + KOPF), &n,
                        reinterpret_cast<const unsigned char*>(klar.data()), static_cast<int>(klar.size())) == 1 &&
      EVP_EncryptFinal_ex(c.p, reinterpret_cast<unsigned char*>(out.data() + KOPF + n), &n) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.p, EVP_CTRL_GCM_GET_TAG, TAG, out.data() + KOPF + klar.size()) == 1;
  OPENSSL_cleanse(key, sizeof key);
  if (!ok) throw std::runtime_error("Verschlüsseln fehlgeschlagen");
  return out;
}

Json auspacken(std::string_view daten, std::string_view passwort) {
  const std::string_view magic = daten.substr(0, 4);
  if (magic == MAGIC_LOKAL) {
    auto klar = crypto_store::dpapi(als_bytes(daten.substr(4)), false, als_bytes(ENTROPIE));
    if (!klar) {
      throw NichtMoeglich(
          "Diese Sicherung gehört einem anderen Windows-Benutzer oder einem anderen PC. Für einen Umzug braucht "
          "es ein Umzugspaket mit Passwort.");
    }
    return paket_aus_roh(std::string_view(reinterpret_cast<const char*>(klar->data()), klar->size()));
  }
  if (magic != MAGIC_UMZUG) throw PaketBeschaedigt("Das ist keine Quorvel-Sicherung.");
  if (daten.size() < KOPF + TAG) throw PaketBeschaedigt("Das Umzugspaket ist unvollständig.");
  const int exponent = static_cast<unsigned char>(daten[4]);
  if (exponent < SCRYPT_EXP_MIN || exponent > SCRYPT_EXP_MAX) throw PaketBeschaedigt("Das Umzugspaket ist beschädigt.");
  const auto* kopf = reinterpret_cast<const unsigned char*>(daten.data());
  std::uint8_t key[32];
  schluessel(passwort, kopf + 5, exponent, key);
  const std::size_t n_ct = daten.size() - KOPF - TAG;
  Geheim klar;
  klar.bytes.resize(n_ct);
  CipherCtx c;
  int n = 0;
  int rest = 0;
  const bool bereit = c.p && EVP_DecryptInit_ex(c.p, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                      EVP_DecryptInit_ex(c.p, nullptr, nullptr, key, kopf + 21) == 1 &&
                      EVP_DecryptUpdate(c.p, nullptr, &n, kopf, KOPF) == 1 &&
                      EVP_DecryptUpdate(c.p, reinterpret_cast<unsigned char*>(klar.bytes.data()), &n, kopf + KOPF,
                                        static_cast<int>(n_ct)) == 1 &&
                      EVP_CIPHER_CTX_ctrl(c.p, EVP_CTRL_GCM_SET_TAG, TAG,
                                          const_cast<unsigned char*>(kopf + KOPF + n_ct)) == 1;
  OPENSSL_cleanse(key, sizeof key);
  if (!bereit) throw std::runtime_error("Entschlüsseln nicht möglich");
  if (EVP_DecryptFinal_ex(c.p, reinterpret_cast<unsigned char*>(klar.bytes.data()) + n, &rest) != 1) {
    throw PasswortFalsch("Das Passwort stimmt nicht, oder die Datei wurde verändert.");
  }
  return paket_aus_roh(klar.bytes);
}

std::string datei_lesen(const fs::path& quelle) {
  try {
    return intern::datei_bytes(quelle, grenzen().datei);
  } catch (const std::system_error& e) {
    throw NichtMoeglich("Die Datei lässt sich nicht lesen (" + e.code().message() + ").");
  } catch (const intern::Fehler& e) {
    throw NichtMoeglich("Die Datei lässt sich nicht lesen (" + std::string(e.what()) + ").");
  }
}

}  // namespace quorvel::datensicherung
