#pragma once

#include <optional>
#include <string>

#include "platform/win32_types.h"

// Small questions about one window, each with a safe answer when Windows
// tells nothing; none raises and none keeps state. A handle of 0 means "no
// window". Texts come back lower-cased (simple Unicode mapping), "" for no
// information.
namespace quorvel::injector {

using platform::Hwnd;

inline constexpr const char* _EDITOR_KLASSE = "notepad";
inline constexpr double _ZIEL_WARTE_S = 0.05;
inline constexpr int _ZIEL_RUNDEN = 6;

std::optional<platform::Pid> _fenster_prozess(Hwnd hwnd);
std::string _fenster_programmpfad(Hwnd hwnd);
std::string _fensterklasse(Hwnd hwnd);
// The Windows 11 editor, which needs every key on its own.
bool _ziel_nur_einzeltasten(Hwnd hwnd);
// Viewers of virtual machines and remote desktops pass only scan codes on.
bool _ziel_braucht_layouttasten(Hwnd hwnd);
// Only a certain yes: a wrong yes would leave a dictation undelivered.
bool _ist_eigenes_fenster(Hwnd hwnd);
// Exists and is visible; true when Windows cannot tell.
bool _fenster_lebt(Hwnd hwnd);
bool _fenster_minimiert(Hwnd hwnd);
// Brings the window to the front and looks up to seven times within 0.3 s
// whether it is there; never attaches input queues or restores a minimised
// window.
bool _nach_vorn_holen(Hwnd hwnd);

// The foreground window; none without Windows, on error and when no window
// has the focus (the lock screen). Never 0.
std::optional<Hwnd> _vordergrund_hwnd();

// The simple lower-case mapping of a UTF-16 text, as UTF-8.
std::string klein_utf8(const std::u16string& text);

}  // namespace quorvel::injector
