#include "core/branding.h"

#include <mutex>
#include <optional>

#include "core/bau_einstellungen.h"
#include "core/paths.h"
#include "core/text/utf8_text.h"
#include "core/version.h"
#include "platform/known_folders.h"

namespace quorvel::branding {

namespace {

std::string without_trailing_slashes(std::string_view address) {
  while (!address.empty() && address.back() == '/') address.remove_suffix(1);
  return std::string(address);
}

std::string channel_of(const Bauwerte& bau) {
  std::string kanal = text::lower_ascii(text::strip_utf8(bau.kanal_gebacken));
  if (kanal.empty()) kanal = KANAL_STABIL;
  if (!bau.gepackt) {
    auto wert = platform::raw_environment_variable("QUORVEL_KANAL").value_or("");
    kanal = text::lower_ascii(text::strip_utf8(wert));
    if (kanal.empty()) kanal = KANAL_STABIL;
  }
  return kanal;
}

std::string feed_of(const Bauwerte& bau) {
  if (!bau.feed_gebacken.empty()) return without_trailing_slashes(bau.feed_gebacken);
  if (!bau.gepackt) {
    auto override_url = platform::raw_environment_variable("QUORVEL_RELEASES_URL_OVERRIDE");
    if (override_url && !override_url->empty()) return without_trailing_slashes(*override_url);
  }
  return without_trailing_slashes(bau.releases_url);
}

std::mutex sprachquelle_mutex;
std::function<std::string()> sprachquelle;

std::string current_language() {
  std::function<std::string()> quelle;
  {
    std::lock_guard lock(sprachquelle_mutex);
    quelle = sprachquelle;
  }
  if (!quelle) return "en";
  return std::string(text::utf8_prefix(text::lower_ascii(text::strip_utf8(quelle())), 2));
}

}  // namespace

Kanalstand kanalstand_aus(const Bauwerte& bau) {
  Kanalstand stand;
  stand.KANAL = channel_of(bau);
  stand.IST_BETA = stand.KANAL == KANAL_BETA;
  stand.IST_VORAB = stand.KANAL != KANAL_STABIL && !stand.IST_BETA;
  stand.GEPACKT = bau.gepackt;
  stand.UPDATE_FEED_URL = feed_of(bau);
  return stand;
}

Bauwerte bauwerte() {
  return {paths::is_frozen(), KANAL_GEBACKEN, FEED_GEBACKEN, RELEASES_URL};
}

const Kanalstand& kanalstand() {
  static const Kanalstand stand = kanalstand_aus(bauwerte());
  return stand;
}

const std::string& KANAL() { return kanalstand().KANAL; }
bool IST_VORAB() { return kanalstand().IST_VORAB; }
bool IST_BETA() { return kanalstand().IST_BETA; }
bool GEPACKT() { return kanalstand().GEPACKT; }
const std::string& UPDATE_FEED_URL() { return kanalstand().UPDATE_FEED_URL; }

bool entwicklerteile_erlaubt(const Kanalstand& stand) { return !stand.GEPACKT || stand.IST_VORAB; }

bool dev_schalter(std::string_view name, std::string_view wert, const Kanalstand& stand) {
  if (!entwicklerteile_erlaubt(stand)) return false;
  auto value = platform::raw_environment_variable(name);
  return value && *value == wert;
}

std::string kanal_kennzeichen(const Kanalstand& stand) {
  if (!stand.IST_VORAB && !stand.IST_BETA) return {};
  std::string art = stand.IST_BETA ? "BETA" : "TESTBUILD";
  return art + " " + version::VERSION + " - Kanal " + stand.KANAL + " - Feed " +
         stand.UPDATE_FEED_URL;
}

std::string archiv_url() {
  std::string site = without_trailing_slashes(WEBSITE);
  std::string sprache;
  try {
    sprache = current_language();
  } catch (...) {
    // Whoever needs the archive is in trouble already; English is enough.
    sprache.clear();
  }
  if (sprache.empty() || sprache == "en") return site + "/versionen.html";
  return site + "/" + sprache + "/versionen.html";
}

void set_sprachquelle(std::function<std::string()> quelle) {
  std::lock_guard lock(sprachquelle_mutex);
  sprachquelle = std::move(quelle);
}

}  // namespace quorvel::branding
