#include "account/gast_schluessel.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <functional>
#include <mutex>
#include <utility>

#include "account/dpapi_schutz.h"
#include "account/geraete_fingerabdruck.h"
#include "account/konstanten.h"
#include "account/kontoablage.h"
#include "account/zustand_intern.h"
#include "core/file_ops.h"
#include "core/sha256.h"
#include "core/zufall.h"
#include "platform/registry.h"

namespace quorvel::account {
namespace {

constexpr std::string_view PRAEFIX = "quorvel-gast-v1|";
// Belongs to geraet.bin alone; changing it makes every stored key unreadable.
constexpr std::string_view GERAET_ENTROPIE = "quorvel-geraet-v1";
static_assert(GERAET_ENTROPIE.size() == 17);


std::string getrimmt(std::string_view text) {
  const auto anfang = text.find_first_not_of(" \t\r\n\f\v");
  if (anfang == std::string_view::npos) return {};
  return std::string(text.substr(anfang, text.find_last_not_of(" \t\r\n\f\v") - anfang + 1));
}

bool ist_schluessel(const std::string& text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A mirror is taken over only when it opens for this user (or, without any
// protection here, holds something).
bool lesbar(const std::string& roh) {
  try {
    const auto klar = geraete_schutz::_dpapi_ruf(roh, false, GERAET_ENTROPIE);
    return klar && !klar->empty();
  } catch (const geraete_schutz::KeinDpapi&) {
    return !roh.empty();
  } catch (...) {
    return false;
  }
}

// The identity sources in order; only the first that answers enters the key,
// so a source unreadable on one day cannot change it.
std::string quelltext() {
  const std::pair<const char*, std::function<std::string()>> quellen[] = {
      {"guid", [] { return geraete_schutz::_machine_guid(); }},
      {"hw", [] { return _lies_hklm("SYSTEM\\HardwareConfig", "LastConfig"); }},
      {"fp", [] { return geraete_schutz::machine_fingerprint(); }},
  };
  for (const auto& [tag, leser] : quellen) {
    std::string wert;
    try {
      wert = getrimmt(leser());
    } catch (...) {
    }
    if (!wert.empty()) return std::string(tag) + ":" + wert;
  }
  return "zufall:" + zufall::hex(16);
}

}  // namespace

std::string _lies_hklm(const std::string& pfad, const std::string& wert) noexcept {
  try {
    const auto bytes = platform::registry_read_binary(platform::Hive::LocalMachine, pfad, wert);
    if (bytes.ok()) return fmt::format("{:02x}", fmt::join(bytes.value, ""));
    if (bytes.last_error != platform::ERROR_INVALID_DATA) return "";
    const auto text = platform::registry_read_string(platform::Hive::LocalMachine, pfad, wert);
    return text.ok() ? getrimmt(text.value) : std::string();
  } catch (...) {
    return "";
  }
}

std::filesystem::path _geraet_pfad() { return intern::state_path().parent_path() / "geraet.bin"; }

std::string _geraet_lesen() noexcept {
  try {
    const std::filesystem::path pfad = _geraet_pfad();
    (void)kontoablage::uebernehmen(pfad, lesbar);
    std::string roh;
    if (file_ops::read(pfad, roh)) return "";
    std::string klar;
    try {
      klar = geraete_schutz::_dpapi_ruf(roh, false, GERAET_ENTROPIE).value_or("");
    } catch (const geraete_schutz::KeinDpapi&) {
      klar = roh;
    }
    std::string ascii;
    for (const char c : klar) {
      if (static_cast<unsigned char>(c) < 0x80) ascii += c;
    }
    ascii = getrimmt(ascii);
    return ist_schluessel(ascii) ? ascii : std::string();
  } catch (...) {
    return "";
  }
}

void _geraet_merken(const std::string& wert) noexcept {
  try {
    // Without protection the key stays in memory only: a readable copy on
    // disk would name this PC to anyone who can read the profile.
    const auto blob = geraete_schutz::_dpapi_ruf(wert, true, GERAET_ENTROPIE);
    if (!blob || blob->empty()) return;
    kontoablage::schreibe_atomar(_geraet_pfad(), *blob);
  } catch (...) {
  }
}

std::string geraete_schluessel() noexcept {
  try {
    const std::lock_guard lock(_geraete_schluessel_lock());
    std::string& cache = _geraete_schluessel_cache();
    if (!cache.empty()) return cache;
    if (std::string gespeichert = _geraet_lesen(); !gespeichert.empty()) {
      cache = std::move(gespeichert);
      return cache;
    }
    const std::string schluessel = sha256::hex(std::string(PRAEFIX) + quelltext());
    _geraet_merken(schluessel);
    cache = schluessel;
    return schluessel;
  } catch (...) {
    // Only when even hashing failed: a key for this call alone.
    return sha256::hex(std::string(PRAEFIX) + "zufall:" + zufall::hex(16));
  }
}

void _geraete_schluessel_vergessen() {
  const std::lock_guard lock(_geraete_schluessel_lock());
  _geraete_schluessel_cache().clear();
}

}  // namespace quorvel::account
