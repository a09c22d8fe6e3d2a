#include "account/fassung.h"

#include <mutex>

#include "account/konstanten.h"
#include "account/kontoablage.h"
#include "account/zustand_intern.h"
#include "core/file_ops.h"
#include "core/text/utf.h"
#include "core/version.h"
#include "platform/clock.h"

namespace quorvel::account {
namespace {

constexpr std::size_t GEMELDET_HOECHSTENS = 32;

std::mutex quelle_sperre;
std::function<std::string()> quelle;

bool gueltiges_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const text::Utf8Step schritt = text::utf8_step(bytes, i);
    if (!schritt.valid) return false;
    i += schritt.length;
  }
  return true;
}

std::u32string getrimmt(std::u32string s) {
  auto leer = [](char32_t c) { return c == U' ' || (c >= U'\t' && c <= U'\r') || c == U'\u0085' || c == U'\u00a0'; };
  while (!s.empty() && leer(s.back())) s.pop_back();
  std::size_t von = 0;
  while (von < s.size() && leer(s[von])) ++von;
  return s.substr(von);
}

}  // namespace

std::string _app_version() {
  try {
    std::function<std::string()> q;
    {
      std::lock_guard lock(quelle_sperre);
      q = quelle;
    }
    return q ? q() : std::string(version::VERSION);
  } catch (...) {
    return {};
  }
}

std::filesystem::path _fassung_pfad() { return intern::state_path().parent_path() / "fassung_gemeldet.txt"; }

std::string _fassung_gemeldet() {
  try {
    std::string inhalt;
    if (file_ops::read(_fassung_pfad(), inhalt) || !gueltiges_utf8(inhalt)) return {};
    return text::to_utf8(getrimmt(text::from_utf8(inhalt)).substr(0, GEMELDET_HOECHSTENS));
  } catch (...) {
    return {};
  }
}

void _fassung_vermerken() noexcept {
  try {
    const std::string fassung = _app_version();
    if (!fassung.empty()) kontoablage::schreibe_atomar(_fassung_pfad(), fassung);
  } catch (...) {
    // Reported once more at the next refresh.
  }
}

bool _fassung_neu_zu_melden() {
  const std::string fassung = _app_version();
  if (fassung.empty() || fassung == _fassung_gemeldet()) return false;
  const double jetzt = mono_uhr()->seconds();
  const double zuletzt = _fassung_versuch_at.load();
  if (zuletzt != 0.0 && jetzt - zuletzt < FASSUNG_VERSUCH_ABSTAND_S) return false;
  _fassung_versuch_at.store(jetzt);
  return true;
}

void setze_app_version_quelle(std::function<std::string()> q) {
  std::lock_guard lock(quelle_sperre);
  quelle = std::move(q);
}

}  // namespace quorvel::account
