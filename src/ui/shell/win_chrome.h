#pragma once

#include <QRectF>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAbstractNativeEventFilter;
class QCoreApplication;
class QWindow;

// The native chrome of the frameless windows: native dragging and snapping
// on the title bar, resizing at edges and corners, maximising onto the work
// area through Windows, a true fullscreen per monitor, the window menu, the
// one-pixel gap towards an auto-hiding taskbar, guarded window styles and
// bringing a window to the front. Every call into the window system goes
// through the platform layer; where it has no such windows (this machine's
// real run) every operation gives its neutral answer (false, none, an empty
// list) and `install` installs nothing. No operation raises or logs; only
// the filter's edge logs a line for a step that failed. Interface thread,
// except `vordergrund_freigeben`.
namespace quorvel::ui_qml::win_chrome {

using Hwnd = std::uintptr_t;  // 0: no window
// Physical pixels as Windows reports them: (x, y, width, height), and
// (left, top, right, bottom) for the taskbar arithmetic.
using Rechteck = std::array<int, 4>;
using Ltrb = std::array<int, 4>;

// The five style flags a frameless window of ours must keep; WS_CAPTION is
// two bits.
inline constexpr std::intptr_t PFLICHT_STILE = 0x10000 | 0x20000 | 0x80000 | 0x40000 | 0xC00000;
static_assert(PFLICHT_STILE == 0xCF0000);
// What a window covering its monitor gives up towards a hidden taskbar.
inline constexpr int TASKLEISTEN_LUFT = 1;

// ---- Window state and styles.
bool ist_fenster(Hwnd hwnd) noexcept;
bool ist_maximiert(Hwnd hwnd) noexcept;
bool ist_minimiert(Hwnd hwnd) noexcept;
// IsWindowVisible: shown, even when minimised.
bool ist_sichtbar(Hwnd hwnd) noexcept;
bool minimieren(Hwnd hwnd) noexcept;
bool maximieren(Hwnd hwnd) noexcept;
bool wiederherstellen(Hwnd hwnd) noexcept;
// True when the bits are there afterwards; false leaves the window as it was.
bool stil_ergaenzen(Hwnd hwnd, std::intptr_t zusatz) noexcept;
constexpr std::intptr_t stile_fehlen(std::intptr_t stil) noexcept { return PFLICHT_STILE & ~stil; }
constexpr std::intptr_t stil_ergaenzung(std::intptr_t stil) noexcept { return stil | PFLICHT_STILE; }
// True: something was missing and is back.
bool stile_pruefen(Hwnd hwnd) noexcept;

// ---- Monitors and fullscreen.
bool ecken_setzen(Hwnd hwnd, bool rund) noexcept;
bool rahmen_setzen(Hwnd hwnd) noexcept;
std::optional<Rechteck> bildschirm_rect(Hwnd hwnd) noexcept;
std::optional<Rechteck> arbeitsflaeche_fuer(Hwnd hwnd) noexcept;
// Empty: not measurable, never "no monitors".
std::vector<Rechteck> schirme() noexcept;
bool schirm_ist_fort(const std::optional<Rechteck>& schirm) noexcept;
bool ist_vollbild(Hwnd hwnd) noexcept;
bool vollbild_ein(Hwnd hwnd) noexcept;
bool vollbild_aus(Hwnd hwnd) noexcept;
bool vollbild_umschalten(Hwnd hwnd) noexcept;
// True when the state the interface shows changed.
bool vollbild_nachpruefen(Hwnd hwnd) noexcept;
bool vollbild_nachfuehren(Hwnd hwnd) noexcept;
bool vollbild_schirm_wechselte(Hwnd hwnd) noexcept;
bool vollbild_lage_uebernehmen(Hwnd alt_hwnd, Hwnd neu_hwnd) noexcept;

// ---- Auto-hiding taskbar.
Ltrb ltrb(const Rechteck& xywh) noexcept;
bool deckt_den_schirm(const Ltrb& rect, const Ltrb& schirm) noexcept;
Ltrb taskleisten_luft(const Ltrb& rect, const Ltrb& schirm, std::optional<std::uint32_t> kante) noexcept;
bool taskleiste_versteckt_sich() noexcept;
// The ABE_* edge of a hidden taskbar on the window's monitor.
std::optional<std::uint32_t> versteckte_taskleiste(Hwnd hwnd) noexcept;

// ---- Hit test and window menu.
struct ZonenOptionen {
  std::vector<QRectF> ausnahmen{};   // logical; title-bar parts that stay clickable
  std::optional<QRectF> maxknopf{};  // logical
  bool vollbild = false;
  double dpr = 1.0;
  std::optional<double> ecke{};  // logical; none: the edge width
};
// lx, ly, breite, hoehe physical; rand, titelhoehe logical. A hit-test code.
std::intptr_t hittest_zone(int lx, int ly, int breite, int hoehe, double rand, double titelhoehe,
                           bool maximiert, const ZonenOptionen& optionen = {});

enum class Befehl { vollbild_aus, schlucken };
enum class Geste { rechtsklick, tastatur, schlucken };
// The six window-menu commands in menu order, each with whether it is enabled.
std::vector<std::pair<std::uint32_t, bool>> systemmenue_eintraege(bool maximiert, bool vollbild = false);
std::optional<Befehl> systemmenue_befehl(std::uintptr_t befehl, bool vollbild, bool minimiert = false);
std::optional<Geste> systemmenue_geste(std::uint32_t nachricht, std::uintptr_t wparam, std::intptr_t lparam);
bool systemmenue_zeigen(Hwnd hwnd, int x, int y) noexcept;
bool maus_verfolgen(Hwnd hwnd) noexcept;

// ---- The frameless window's event filter.
// The logical rectangles of the title bar that stay clickable.
using Ausnahmen = std::function<std::vector<QRectF>()>;

struct InstallOptionen {
  int titlebar = 44;
  int border = 6;
  int ecke = 10;
  std::function<void()> on_state;
  std::function<std::optional<QRectF>()> get_maxbutton;
  std::function<void(bool)> on_hover;
  std::function<void()> on_maxclick;
};

// The event filter of one window, installed on the application; removing it
// is the holder's matter, destroying it uninstalls nothing by itself.
using Filter = std::shared_ptr<QAbstractNativeEventFilter>;

// None where this platform has no native windows.
Filter install(QCoreApplication& app, QWindow& fenster, Ausnahmen ausnahmen, const InstallOptionen& optionen);
// Whether the filter answers a WM_NCCALCSIZE with this wParam itself.
constexpr bool nccalcsize_antwort(std::uintptr_t wparam) noexcept { return wparam != 0; }

// ---- The foreground.
// True: a real window, and the whole ladder ran (not a promise that it is
// in front); false: the caller must bring it up by its own means.
bool vordergrund_erzwingen(Hwnd hwnd) noexcept;
// A second start lets the running instance take the foreground.
bool vordergrund_freigeben() noexcept;

}  // namespace quorvel::ui_qml::win_chrome
