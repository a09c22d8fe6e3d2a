#pragma once

#include <string_view>

// The settings of the build that only a few modules read, beside those of
// branding.h; both are defined in the one generated source of the settings
// (src/core/CMakeLists.txt). May include only the standard library.
namespace quorvel::branding {

// The account server's token keys, Base64, comma-separated (the newest first).
extern const std::string_view KONTO_SCHLUESSEL_B64;
// Empty in the public build.
extern const std::string_view KANAL_GEBACKEN;
extern const std::string_view FEED_GEBACKEN;

}  // namespace quorvel::branding
