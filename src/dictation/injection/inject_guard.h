#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/win32_types.h"
#include "platform/window_api.h"

// Never dictated text into another program's password field, as far as a
// native edit control lets itself be recognised: by its password style, or
// by the masking character it answers. Fields a browser or another toolkit
// draws, unknown control classes and failures go undetected; only a
// positive finding blocks, so a guard that cannot tell never stops a
// dictation.
namespace quorvel::inject_guard {

inline constexpr std::uint32_t ES_PASSWORD = 32;
inline constexpr std::uint32_t EM_GETPASSWORDCHAR = 210;
inline constexpr std::uint32_t SMTO_NORMAL = 0;
inline constexpr std::uint32_t SMTO_ABORTIFHUNG = 2;
inline constexpr std::uint32_t ANTWORT_ZEITGRENZE_MS = 120;
inline const std::string STATUS_JA = "ja";
inline const std::string STATUS_NEIN = "nein";
inline const std::string STATUS_UNKLAR = "unklar";

// The pure rule: an edit class (any class naming "edit") with the password
// style or a masking character.
bool looks_like_password(const std::optional<std::string>& class_name, std::int64_t style,
                         std::int64_t password_char);

// Asks the window for its masking character within the limit, returning at
// once for a window Windows considers hung: (answered, character), and
// (false, 0) without an answer, never a made-up character.
std::pair<bool, std::int64_t> frage_maskierzeichen(platform::WindowApi& user32, platform::Hwnd hwnd,
                                                   std::uint32_t timeout_ms = ANTWORT_ZEITGRENZE_MS);

// The Windows user-interface functions the guard reaches (null without
// Windows); the simulated desktop stands in for them in tests.
std::shared_ptr<platform::WindowApi> _hole_user32();

// The focused control of the foreground window's thread, else the
// foreground window itself (0 when there is none).
platform::Hwnd _fokussiertes_fenster(platform::WindowApi& user32);

// "ja", "nein" or "unklar" for the control that has the focus now; never
// fails (a failure is "nein"). A target that does not answer is reported
// once per run in the log.
std::string passwortfeld_status() noexcept;
// The guard's answer, as the injector asks it: exactly "ja".
bool is_password_field_focused() noexcept;

}  // namespace quorvel::inject_guard
