#pragma once

// The words and settings pages of the system the program runs on. The
// interface texts name Windows, its keys and its settings pages; a build for
// another desktop gives each such text in that desktop's words, and offers
// no button to a settings page that only Windows has. Decided here and
// nowhere else.
namespace quorvel::platform {

#ifdef _WIN32
// No variant: the catalogues' own texts.
inline constexpr const char* TEXTVARIANTE = "";
inline constexpr bool SYSTEM_SEITEN = true;
#else
// A catalogue key with this suffix after "@" replaces the key without it.
inline constexpr const char* TEXTVARIANTE = "linux";
inline constexpr bool SYSTEM_SEITEN = false;
#endif

}  // namespace quorvel::platform
