#include "core/crypto_store.h"

#include <nlohmann/json.hpp>

#include "core/atomic_file.h"
#include "core/crypto_store_intern.h"
#include "core/file_ops.h"
#include "core/json_text.h"
#include "core/kaputt_sicherung.h"
#include "core/logging.h"
#include "core/text/utf8_text.h"
#include "platform/data_protection.h"

namespace quorvel::crypto_store {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Chosen once: data protected under one value never opens under another.
constexpr std::string_view ENTROPY_TEXT = "QVV-Schutzwert-2026-v1!";
constexpr std::string_view KONTO_TRENNER = "|konto";
constexpr std::string_view MAGIC = "QVV1";

std::string normalisiert(std::string_view key) { return text::lower_utf8(text::strip_utf8(key)); }

bool ist_sperrfehler(const std::error_code& ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
         ec == std::errc::device_or_resource_busy;
}

std::optional<Json> entschluesselt(std::span<const std::uint8_t> blob, std::span<const std::uint8_t> entropy) {
  auto klar = dpapi(blob, false, entropy);
  if (!klar) return std::nullopt;
  return intern::json_aus(*klar);
}

bool key_gegeben(std::string_view key) { return !key.empty(); }

// The key names files: one that could leave its folder is refused.
bool key_pruefen(std::string_view key) {
  if (key_ist_zulaessig(key)) return true;
  logging::get("crypto_store").warning("[crypto_store] Kontoschluessel mit Pfadzeichen abgelehnt");
  return false;
}

// An older form found under a key is protected again at once, unless the
// caller asks through `aeltere_form` to be told instead and judges first.
std::pair<Json, std::string> lesen_geschuetzt(const fs::path& path, const Json& standard, std::string_view key,
                                              bool* aeltere_form) {
  const auto umschreiben = [&](const Json& wert) {
    if (aeltere_form) {
      *aeltere_form = true;
    } else {
      (void)write_json_atomic(path, wert, key);
    }
  };
  std::string inhalt;
  if (auto ec = file_ops::read(path, inhalt)) {
    if (!ist_sperrfehler(ec)) kaputt_melden(path, "nicht lesbar");
    return {standard, KAPUTT};
  }
  if (inhalt.substr(0, MAGIC.size()) != MAGIC) {
    Json wert = intern::json_aus(intern::bytes(inhalt));
    if (key_gegeben(key)) umschreiben(wert);
    return {wert, OK};
  }
  auto blob = intern::bytes(std::string_view(inhalt).substr(MAGIC.size()));
  const Bytes eigene = entropy_for(key);
  if (auto wert = entschluesselt(blob, eigene)) return {*wert, OK};
  // Files of older versions were protected under the fixed entropy alone.
  if (key_gegeben(key)) {
    if (auto wert = entschluesselt(blob, ENTROPY())) {
      umschreiben(*wert);
      return {*wert, OK};
    }
  }
  kaputt_melden(path, "nicht entschlüsselbar");
  return {standard, KAPUTT};
}

std::pair<Json, std::string> lesen_mit(const fs::path& path, const Json& standard, std::string_view key,
                                       bool* aeltere_form) {
  try {
    if (!key_pruefen(key)) return {standard, KAPUTT};
    std::error_code ec;
    if (!fs::exists(path, ec) && !ec) return {standard, FEHLT};
    return lesen_geschuetzt(path, standard, key, aeltere_form);
  } catch (...) {
    kaputt_melden(path, "nicht lesbar");
    return {standard, KAPUTT};
  }
}

}  // namespace

std::span<const std::uint8_t> ENTROPY() { return platform::dpapi::as_bytes(ENTROPY_TEXT); }

Bytes entropy_for(std::string_view key) {
  const std::string kern = normalisiert(key);
  std::string text(ENTROPY_TEXT);
  if (!kern.empty()) text += std::string(KONTO_TRENNER) + kern;
  return intern::bytes(text);
}

std::optional<Bytes> dpapi(std::span<const std::uint8_t> data, bool encrypt,
                           std::span<const std::uint8_t> entropy) {
  try {
    auto r = encrypt ? platform::dpapi::protect(data, entropy) : platform::dpapi::unprotect(data, entropy);
    if (!r.ok()) return std::nullopt;
    return std::move(r.value);
  } catch (...) {
    return std::nullopt;
  }
}

bool key_ist_zulaessig(std::string_view key) {
  return key.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
         key.find("..") == std::string_view::npos;
}

std::pair<Json, std::string> read_json_status(const fs::path& path, const Json& standard, std::string_view key) {
  return lesen_mit(path, standard, key, nullptr);
}

std::pair<Json, std::string> read_json_status_unveraendert(const fs::path& path, const Json& standard,
                                                           std::string_view key, bool& aeltere_form) {
  aeltere_form = false;
  return lesen_mit(path, standard, key, &aeltere_form);
}

Json read_json(const fs::path& path, const Json& standard, std::string_view key) {
  return read_json_status(path, standard, key).first;
}

namespace {

bool schreiben(const fs::path& path, const Json& obj, std::string_view key, const atomic_file::Options& optionen) {
  try {
    if (!key_pruefen(key)) return false;
    auto blob = dpapi(intern::bytes(intern::json_text_von(obj)), true, entropy_for(key));
    // Protection is always available here: without it nothing is written.
    if (!blob) return false;
    std::string inhalt(MAGIC);
    inhalt.append(blob->begin(), blob->end());
    return !atomic_file::replace(path, inhalt, optionen);
  } catch (...) {
    return false;
  }
}

}  // namespace

bool write_json_atomic(const fs::path& path, const Json& obj, std::string_view key) {
  return schreiben(path, obj, key, {});
}

bool write_json_new(const fs::path& path, const Json& obj, std::string_view key) {
  atomic_file::Options nur_neu;
  nur_neu.no_replace = true;
  return schreiben(path, obj, key, nur_neu);
}

void kaputt_melden(const fs::path& path, std::string_view grund) {
  try {
    (void)kaputt_sicherung::beiseite(path, grund);
  } catch (...) {
  }
}

}  // namespace quorvel::crypto_store
