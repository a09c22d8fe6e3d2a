#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

// Names, addresses and identifiers of the product, its delivery channel and
// the developer switches; written nowhere else. The addresses and
// identifiers are settings of the build (see src/core/CMakeLists.txt).
namespace quorvel::branding {

// The program's folder name below the data folders.
inline constexpr const char* APP_NAME = "Quorvel";
inline constexpr const char* KONTO_ORDNER = "Quorvel-Konto";
inline constexpr const char* EXE_NAME = "Quorvel.exe";
// Both are formed from the product name.
static_assert(std::string_view(KONTO_ORDNER).starts_with(APP_NAME) &&
              std::string_view(EXE_NAME).starts_with(APP_NAME));

// Settings of the build.
extern const std::string_view APP_ID;  // groups windows and notifications
extern const std::string_view WEBSITE;  // https, no trailing "/"
extern const std::string_view AUTH_BASE;
extern const std::string_view VORLAGEN_BASE;
extern const std::string_view RELEASES_URL;
extern const std::string_view SUPPORT_EMAIL;
extern const std::string_view KILLSWITCH_PUBKEY_B64;  // Ed25519 public key, Base64
extern const std::string_view GOOGLE_CLIENT_ID;

// Only a later release turns this on; no setting or switch reaches it.
inline constexpr bool VORLAGEN_KATALOG_KUNDEN = false;

inline constexpr std::string_view KANAL_STABIL = "stabil";
inline constexpr std::string_view KANAL_BETA = "beta";
inline constexpr std::string_view KANAL_VORAB = "vorab";
inline constexpr std::array<std::string_view, 3> KANAELE{KANAL_STABIL, KANAL_BETA, KANAL_VORAB};

// What the build itself fixed.
struct Bauwerte {
  bool gepackt = false;             // the shipped executable, not a run from the sources
  std::string_view kanal_gebacken;  // empty in the public build
  std::string_view feed_gebacken;   // empty in the public build
  std::string_view releases_url;
};

// The delivery channel and the update feed, fixed once per process.
struct Kanalstand {
  std::string KANAL;
  bool IST_VORAB = false;  // any channel but "stabil" and "beta"
  bool IST_BETA = false;
  bool GEPACKT = false;
  std::string UPDATE_FEED_URL;  // never ends in "/"
};

// The channel state for `bau`, reading QUORVEL_KANAL and
// QUORVEL_RELEASES_URL_OVERRIDE now (development runs only).
Kanalstand kanalstand_aus(const Bauwerte& bau);
// This build's values.
Bauwerte bauwerte();
// This process's channel state: kanalstand_aus(bauwerte()) on first use.
const Kanalstand& kanalstand();

const std::string& KANAL();
bool IST_VORAB();
bool IST_BETA();
bool GEPACKT();
const std::string& UPDATE_FEED_URL();

// May developer switches act? In a development run and in a preview build.
bool entwicklerteile_erlaubt(const Kanalstand& stand = kanalstand());
// True when developer switches may act and the environment variable `name`
// holds exactly `wert`. Read at each call.
bool dev_schalter(std::string_view name, std::string_view wert = "1",
                  const Kanalstand& stand = kanalstand());
// One sentence naming a beta or test build for logs and tools; empty in the
// public build.
std::string kanal_kennzeichen(const Kanalstand& stand = kanalstand());

// The version archive page in the current interface language.
std::string archiv_url();
// The interface layer hands in its current-language query; until then, and
// whenever the query fails, the language counts as English.
void set_sprachquelle(std::function<std::string()> quelle);

}  // namespace quorvel::branding
