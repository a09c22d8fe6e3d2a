#include "update/killswitch.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "account/signatur_ring.h"
#include "core/atomic_file.h"
#include "core/branding.h"
#include "core/config_appdata.h"
#include "core/crypto_store.h"
#include "core/http_client.h"
#include "core/json_text.h"
#include "core/text/utf8_text.h"
#include "core/version.h"

namespace quorvel::killswitch {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Ten characters bound into the protection of killswitch.bin, in the place
// of an account key.
constexpr std::string_view ENTROPIE_SCHILD = "killswitch";

std::mutex seam_lock;
std::optional<std::string> test_schluessel;
std::optional<std::string> test_url;
std::function<double()> test_uhr;

// Fetches read, compare and write the watermark as one step, so an overlapping
// fetch that read an older watermark never writes it back over a newer one.
std::mutex abruf_lock;

long long jetzt_s() {
  std::function<double()> uhr;
  {
    const std::lock_guard l(seam_lock);
    uhr = test_uhr;
  }
  if (uhr) return static_cast<long long>(std::floor(uhr()));
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string schluessel_b64() {
  const std::lock_guard l(seam_lock);
  return test_schluessel ? *test_schluessel : std::string(branding::KILLSWITCH_PUBKEY_B64);
}

int b64_wert(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Standard Base64 with padding, nothing else: no blanks, no line breaks, no
// bits after the last byte.
std::optional<Bytes> base64_streng(const Json& wert) {
  if (!wert.is_string()) return std::nullopt;
  const std::string& s = wert.get_ref<const std::string&>();
  if (s.size() % 4 != 0) return std::nullopt;
  Bytes out;
  out.reserve(s.size() / 4 * 3);
  for (std::size_t i = 0; i < s.size(); i += 4) {
    const bool letzte = i + 4 == s.size();
    int v[4];
    int fuell = 0;
    for (int j = 0; j < 4; ++j) {
      const char c = s[i + j];
      if (c == '=') {
        if (!letzte || j < 2) return std::nullopt;
        ++fuell;
        v[j] = 0;
        continue;
      }
      if (fuell > 0) return std::nullopt;  // a character after padding
      v[j] = b64_wert(c);
      if (v[j] < 0) return std::nullopt;
    }
    const std::uint32_t n = (static_cast<std::uint32_t>(v[0]) << 18) | (static_cast<std::uint32_t>(v[1]) << 12) |
                            (static_cast<std::uint32_t>(v[2]) << 6) | static_cast<std::uint32_t>(v[3]);
    if (fuell == 2 && (n & 0xFFFF) != 0) return std::nullopt;
    if (fuell == 1 && (n & 0xFF) != 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    if (fuell < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
    if (fuell < 1) out.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

bool ed25519_passt(const Bytes& schluessel, const Bytes& signatur, const Bytes& daten) {
  if (schluessel.size() != 32 || signatur.size() != 64) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> k(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, schluessel.data(), schluessel.size()), EVP_PKEY_free);
  if (!k) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, k.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), signatur.data(), signatur.size(), daten.data(), daten.size()) == 1;
}

std::string trim(const std::string& s) { return std::string(text::strip_utf8(s)); }

// An integer the way the notice's numbers are read: null and false are 0,
// a fraction is cut, a text holding an integer counts; none for anything
// else.
std::optional<long long> als_ganzzahl(const Json& wert) {
  if (wert.is_null()) return 0;
  if (wert.is_boolean()) return wert.get<bool>() ? 1 : 0;
  if (wert.is_number_integer()) {
    if (wert.is_number_unsigned() && wert.get<std::uint64_t>() > static_cast<std::uint64_t>(LLONG_MAX))
      return std::nullopt;
    return wert.get<long long>();
  }
  if (wert.is_number_float()) {
    const double d = wert.get<double>();
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
    return static_cast<long long>(std::trunc(d));
  }
  if (wert.is_string()) {
    const std::string s = trim(wert.get<std::string>());
    std::size_t i = 0;
    bool minus = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) minus = s[i++] == '-';
    if (i == s.size()) return std::nullopt;
    long long n = 0;
    for (; i < s.size(); ++i) {
      if (s[i] < '0' || s[i] > '9') return std::nullopt;
      if (n > (LLONG_MAX - (s[i] - '0')) / 10) return std::nullopt;
      n = n * 10 + (s[i] - '0');
    }
    return minus ? -n : n;
  }
  return std::nullopt;
}

std::string als_text(const Json& wert) {
  if (wert.is_null()) return {};
  return wert.is_string() ? wert.get<std::string>() : wert.dump();
}

Json feld(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  const auto it = obj.find(key);
  return it == obj.end() ? Json(nullptr) : *it;
}

// The entries of a version list of the notice. Nothing (absent, null,
// false, 0, an empty text or object) is an empty list; a number, true, a
// text or an object is no list and an error.
std::vector<std::string> versionsliste(const Json& wert, const char* name) {
  std::vector<std::string> out;
  if (wert.is_array()) {
    for (const auto& e : wert) out.push_back(als_text(e));
    return out;
  }
  const bool leer = wert.is_null() || (wert.is_boolean() && !wert.get<bool>()) ||
                    (wert.is_number() && wert.get<double>() == 0.0) || (wert.is_string() && wert.get_ref<const std::string&>().empty()) ||
                    (wert.is_object() && wert.empty());
  if (leer) return out;
  throw NotizFehler(std::string("the notice's ") + name + " is no list");
}

std::optional<std::string> datei_lesen(const std::filesystem::path& pfad) {
  std::ifstream in(pfad, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return s.str();
}

std::optional<Json> json_objekt_aus(const std::string& text) {
  if (text::repair_utf8(text) != text) return std::nullopt;
  Json j = json_text::parse_or_discarded(text, {.reject_bom = false});
  if (j.is_discarded()) return std::nullopt;
  return j;
}

}  // namespace

std::string _URL() {
  {
    const std::lock_guard l(seam_lock);
    if (test_url) return *test_url;
  }
  static const std::string url = [] {
    std::string basis(branding::RELEASES_URL);
    while (!basis.empty() && basis.back() == '/') basis.pop_back();
    return basis + "/killswitch.json";
  }();
  return url;
}

std::filesystem::path _cache_pfad() { return config::appdata_dir() / _CACHE_DATEI; }
std::filesystem::path _bin_pfad() { return config::appdata_dir() / _BIN_DATEI; }

bool _verify_sig(const Json& payload_b64, const Json& sig_b64, const Json& sig2_b64) noexcept {
  try {
    const auto payload = base64_streng(payload_b64);
    if (!payload) return false;
    const std::string key = schluessel_b64();
    if (sig2_b64.is_string() && !sig2_b64.get_ref<const std::string&>().empty() && !key.empty()) {
      const auto k = base64_streng(Json(key));
      const auto s2 = base64_streng(sig2_b64);
      if (k && s2 && ed25519_passt(*k, *s2, *payload)) return true;
    }
    const auto s = base64_streng(sig_b64);
    if (!s) return false;
    return signatur_ring::pruefe_signatur(*s, *payload);
  } catch (...) {
    return false;
  }
}

std::optional<Json> _parse_blob(const Json& blob) noexcept {
  try {
    if (!blob.is_object() || !blob.contains("payload") || !blob.contains("sig")) return std::nullopt;
    const Json sig2 = blob.contains("sig2") ? blob["sig2"] : Json(nullptr);
    if (!_verify_sig(blob["payload"], blob["sig"], sig2)) return std::nullopt;
    const auto roh = base64_streng(blob["payload"]);
    if (!roh) return std::nullopt;
    auto pay = json_objekt_aus(std::string(roh->begin(), roh->end()));
    if (!pay || !pay->is_object()) return std::nullopt;
    const Json zweck = feld(*pay, "purpose");
    if (!zweck.is_string() || zweck.get<std::string>() != "killswitch") return std::nullopt;
    return pay;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<Json> _cached_payload() noexcept {
  try {
    const auto text = datei_lesen(_cache_pfad());
    if (!text) return std::nullopt;
    const auto blob = json_objekt_aus(*text);
    if (!blob) return std::nullopt;
    return _parse_blob(*blob);
  } catch (...) {
    return std::nullopt;
  }
}

Json _read_bin() noexcept {
  try {
    const auto roh = datei_lesen(_bin_pfad());
    if (!roh) return Json::object();
    const Bytes bytes(roh->begin(), roh->end());
    const auto klar = crypto_store::dpapi(bytes, false, crypto_store::entropy_for(ENTROPIE_SCHILD));
    if (!klar) return Json::object();
    auto obj = json_objekt_aus(std::string(klar->begin(), klar->end()));
    return obj && obj->is_object() ? *obj : Json::object();
  } catch (...) {
    return Json::object();
  }
}

void _write_bin(const Json& obj) noexcept {
  try {
    const std::string text = obj.dump();
    const Bytes bytes(text.begin(), text.end());
    const auto blob = crypto_store::dpapi(bytes, true, crypto_store::entropy_for(ENTROPIE_SCHILD));
    if (!blob || blob->empty()) return;
    (void)atomic_file::replace(_bin_pfad(), std::string_view(reinterpret_cast<const char*>(blob->data()), blob->size()));
  } catch (...) {
  }
}

std::pair<long long, std::set<std::string>> _watermark(const config::Quelle& cfg) {
  const Json datei = _read_bin();
  const auto zahl = [](const Json& w) { return als_ganzzahl(w).value_or(0); };
  const long long epoch =
      std::max(zahl(cfg.get("ks_max_epoch", nullptr)), zahl(feld(datei, "max_epoch")));
  std::set<std::string> gesperrt;
  for (const Json& liste : {cfg.get("ks_shattered_versions", nullptr), feld(datei, "shattered_versions")}) {
    if (!liste.is_array()) continue;
    for (const auto& e : liste) {
      const std::string v = trim(als_text(e));
      if (!v.empty()) gesperrt.insert(v);
    }
  }
  const auto wahr = [](const Json& w) { return w.is_boolean() && w.get<bool>(); };
  if (gesperrt.empty() && (wahr(cfg.get("ks_self_shattered", nullptr)) || wahr(feld(datei, "self_shattered")))) {
    // The older single-flag form: the list of the cached notice stands for it.
    if (const auto pay = _cached_payload()) {
      const Json liste = feld(*pay, "shattered");
      if (liste.is_array()) {
        for (const auto& e : liste) gesperrt.insert(als_text(e));
      }
    }
  }
  return {epoch, gesperrt};
}

void _set_watermark(config::Einstellungen& cfg, long long epoch, const std::vector<std::string>& gesperrt,
                    std::optional<long long> last_reached) {
  std::vector<std::string> liste;
  for (const auto& v : gesperrt) {
    if (trim(v).empty() || std::find(liste.begin(), liste.end(), v) != liste.end()) continue;
    liste.push_back(v);
  }
  std::sort(liste.begin(), liste.end());
  const bool selbst = std::find(liste.begin(), liste.end(), version::VERSION) != liste.end();
  cfg.set("ks_max_epoch", epoch);
  cfg.set("ks_shattered_versions", liste);
  cfg.set("ks_self_shattered", selbst);
  if (last_reached) cfg.set("ks_last_reached", *last_reached);
  try {
    (void)cfg.save();
  } catch (...) {
  }
  Json datei = Json::object();
  datei["max_epoch"] = epoch;
  datei["shattered_versions"] = liste;
  datei["self_shattered"] = selbst;
  _write_bin(datei);
}

std::optional<long long> _erreicht_zeit(config::Einstellungen& cfg, const Json& pay) {
  const long long jetzt = jetzt_s();
  if (!pay.is_object() || !pay.contains("ausgestellt")) return jetzt;
  const auto stempel = als_ganzzahl(pay["ausgestellt"]);
  const Json bekannt_roh = cfg.get("ks_last_ausgestellt", nullptr);
  const auto bekannt = als_ganzzahl(bekannt_roh);
  if (!stempel || !bekannt) return std::nullopt;
  if (*stempel <= 0 || *stempel > jetzt + ZUKUNFT_S) return std::nullopt;
  if (jetzt - *stempel > FRISCH_S || *stempel < *bekannt) return std::nullopt;
  cfg.set("ks_last_ausgestellt", *stempel);
  return jetzt;
}

std::optional<Json> fetch_and_cache(config::Einstellungen& cfg) {
  Json blob;
  try {
    http::Anfrage a;
    a.url = _URL();
    a.kopf = {{"User-Agent", _UA}};
    a.frist_s = 5.0;
    a.gesamt_s = 30.0;
    a.hoechstens_bytes = HOECHSTENS_BYTES;
    const auto antwort = http::senden(a);
    if (antwort.status < 200 || antwort.status >= 300) return std::nullopt;
    auto j = json_objekt_aus(antwort.body);
    if (!j) return std::nullopt;
    blob = std::move(*j);
  } catch (...) {
    return std::nullopt;
  }
  auto pay = _parse_blob(blob);
  if (!pay) return std::nullopt;
  const auto epoch = als_ganzzahl(feld(*pay, "epoch"));
  if (!epoch) throw NotizFehler("the notice's epoch is no integer");
  const auto neue = versionsliste(feld(*pay, "shattered"), "shattered");

  const std::lock_guard l(abruf_lock);
  const auto [hoechste, alte] = _watermark(cfg);
  if (*epoch < hoechste) return std::nullopt;
  std::vector<std::string> gesperrt = neue;
  if (*epoch == hoechste) gesperrt.insert(gesperrt.end(), alte.begin(), alte.end());
  const auto erreicht = _erreicht_zeit(cfg, *pay);
  _set_watermark(cfg, std::max(*epoch, hoechste), gesperrt, erreicht);
  try {
    (void)atomic_file::replace(_cache_pfad(), blob.dump());
  } catch (...) {
  }
  return pay;
}

std::pair<std::string, Json> evaluate(const std::string& installed_version, const config::Quelle& cfg) {
  const std::string version = installed_version.empty() ? std::string(version::VERSION) : installed_version;
  const auto [epoch, gesperrt] = _watermark(cfg);
  (void)epoch;
  const auto pay = _cached_payload();
  Json info = Json::object();
  if (pay) {
    for (const char* k : {"safe", "latest", "latest_url", "latest_sha256"}) info[k] = feld(*pay, k);
    const Json pakete = feld(*pay, "pakete");
    info["pakete"] = pakete.is_object() ? pakete : Json::object();
  }
  if (gesperrt.contains(version)) return {SHATTERED, info};
  if (!pay) return {ALLOWED, info};
  const auto shattered = versionsliste(feld(*pay, "shattered"), "shattered");
  const auto forced = versionsliste(feld(*pay, "forced"), "forced");
  const auto enthalten = [&](const std::vector<std::string>& l) {
    return std::find(l.begin(), l.end(), version) != l.end();
  };
  if (enthalten(shattered)) return {SHATTERED, info};
  const auto tage = als_ganzzahl(feld(*pay, "offline_deadline_days"));
  const auto erreicht = als_ganzzahl(cfg.get("ks_last_reached", 0));
  if (!tage || !erreicht) throw NotizFehler("the offline deadline cannot be read");
  if (*tage > 0 && *erreicht != 0 && jetzt_s() - *erreicht > *tage * TAG_S) return {SHATTERED, info};
  const Json mindest = feld(*pay, "min_supported");
  if (enthalten(forced) || _ver_tuple(version) < _ver_tuple(mindest.is_null() ? "0.0.0" : als_text(mindest)))
    return {FORCED_UPDATE, info};
  return {ALLOWED, info};
}

std::array<long long, 3> _ver_tuple(const std::string& text) {
  std::array<long long, 3> zahlen{0, 0, 0};
  const std::string quelle = text.empty() ? "0" : text;
  std::size_t teil = 0;
  bool ziffern = false;
  for (const char c : quelle) {
    if (c == '.') {
      if (++teil == 3) break;
      ziffern = false;
      continue;
    }
    if (c < '0' || c > '9') continue;
    long long& z = zahlen[teil];
    ziffern = true;
    // A run too long for a number saturates; it is no real version anyway.
    z = z > (LLONG_MAX - (c - '0')) / 10 ? LLONG_MAX : z * 10 + (c - '0');
  }
  (void)ziffern;
  return zahlen;
}

std::string pflicht_ziel(const Json& info, const std::string& installiert, const std::string& verfuegbar) {
  const auto basis = _ver_tuple(installiert);
  const Json latest = feld(info, "latest");
  for (const std::string& roh : {verfuegbar, als_text(latest)}) {
    const std::string kandidat = trim(roh);
    std::vector<std::string> stuecke(1);
    for (const char c : kandidat) {
      if (c == '.') {
        stuecke.emplace_back();
      } else {
        stuecke.back() += c;
      }
    }
    const bool drei_zahlen = stuecke.size() == 3 && std::all_of(stuecke.begin(), stuecke.end(), [](const std::string& s) {
                               return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
                             });
    if (drei_zahlen && _ver_tuple(kandidat) > basis) return kandidat;
  }
  return {};
}

void setze_schluessel(std::optional<std::string> b64) {
  const std::lock_guard l(seam_lock);
  test_schluessel = std::move(b64);
}

void setze_url(std::optional<std::string> url) {
  const std::lock_guard l(seam_lock);
  test_url = std::move(url);
}

void setze_uhr(std::function<double()> jetzt) {
  const std::lock_guard l(seam_lock);
  test_uhr = std::move(jetzt);
}

}  // namespace quorvel::killswitch
