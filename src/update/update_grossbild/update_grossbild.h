#pragma once

#include <QObject>
#include <QRectF>

#include <array>
#include <atomic>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/uhr_ereignis.h"
#include "platform/win32_types.h"
#include "ui/shell/update_uebergabe.h"
#include "update/update_anzeige.h"

class QQuickItem;
class QQuickWindow;
class QWindow;

namespace quorvel::app_update {
class AppUpdate;
}

// The full-window update picture: while the program ends for an update,
// the native update display shows a photograph of the main window in its
// place instead of its small window. Safety before beauty: every error,
// exception and overrun falls back silently to the small window and leaves
// one line in the update log; nothing here can stop an update or hold it up
// beyond the request's deadline.
namespace quorvel::update_grossbild {

// The default wait of a request.
inline constexpr double FRIST_BILD_S = 1.1;
// The whole full-picture way, from just before the request to the
// display's confirmation.
inline constexpr double FRIST_S = 1.5;
// What the new version's starter sets to the update display's window
// handle (unsigned decimal) when the picture is still showing.
inline constexpr std::string_view UMGEBUNG_ANZEIGE = "QUORVEL_UPDATE_ANZEIGE";
inline constexpr std::string_view SCHALTER = "--update-bild";
inline constexpr std::string_view SCHALTER_SCHRIFT = "--update-schrift";
inline constexpr std::array<std::string_view, 3> SCHRIFTEN = {"Geist-Regular.ttf", "Geist-Medium.ttf",
                                                              "Geist-Bold.ttf"};
// The object name of the main window's update overlay.
inline constexpr std::string_view ANZEIGE_NAME = "updateApplyOverlay";
inline constexpr std::string_view KREUZ_NAME = "windowControl_close";

using Zusatz = ui_qml::update_uebergabe::Zusatz;

// ---- Probes of the main window, interface thread; none of them raises.

// The window really stands in front of the user: not minimised and not
// only in the notification area. A window the window system does not know
// is judged by Qt alone.
bool fenster_offen(QWindow* fenster) noexcept;

// `teil` and then every item below it, depth first, each item before its
// children; produced one at a time, so a search that stops early goes no
// further. Walked within one turn of the interface thread.
class Baum {
 public:
  explicit Baum(QQuickItem* teil);
  // The next item, or none at the end.
  QQuickItem* naechstes();

 private:
  std::vector<QQuickItem*> offen_;
};
Baum _baum(QQuickItem* teil);

// The update overlay of the window, or none.
QQuickItem* anzeige_finden(QQuickWindow* fenster) noexcept;

// The close cross's logical scene rectangle in physical pixels, halves to
// the even neighbour.
std::array<int, 4> kreuz_pixel(const QRectF& szene, double scale);

// What the hand-over file says about the window itself; the values gathered
// before a failure.
Zusatz zusatz_werte(QQuickWindow* fenster) noexcept;

// ---- The request, between a worker that waits and the interface thread.

// Shared by the waiting thread and the interface thread; `pfad` and `grund`
// are written before `fertig` is set, so a waiter that sees it set reads
// both.
struct Auftrag {
  Auftrag(std::filesystem::path ordner, int frist_ms, platform::Clock& uhr);

  const std::filesystem::path ordner;
  platform::UhrEreignis fertig;
  std::optional<std::filesystem::path> pfad;
  // The waiting side gave up: a later answer stores no path.
  std::atomic<bool> verfallen{false};
  // The interface side's own deadline, shorter than the wait.
  const int frist_ms;
  std::string grund;
  const platform::Micros anfang;
};

// The request operation as the native display holds it: the job folder in,
// the written description or none out.
using Anfrage = std::function<std::optional<std::filesystem::path>(const std::filesystem::path& ordner)>;

class Grossbild : public QObject {
  Q_OBJECT

 public:
  // The current main window, or none.
  using FensterHolen = std::function<QQuickWindow*()>;

  // In the interface thread. Without a clock: the platform's.
  explicit Grossbild(FensterHolen fenster_holen, QObject* parent = nullptr,
                     std::shared_ptr<platform::Clock> uhr = nullptr);

  // Has the interface thread write picture and description into `ordner`;
  // blocks at most `frist_s`. Any thread but the interface thread, where it
  // answers none at once. Never raises.
  std::optional<std::filesystem::path> anfordern(const std::filesystem::path& ordner, double frist_s = FRIST_BILD_S);
  // The request operation bound to this object.
  Anfrage anfrage();

  // Interface thread only.
  void _schreiben(const std::shared_ptr<Auftrag>& auftrag);

 Q_SIGNALS:
  void _angefragt(const std::shared_ptr<Auftrag>& auftrag);

 private:
  FensterHolen fenster_holen_;
  std::shared_ptr<platform::Clock> uhr_;
};

// max(100, whole milliseconds of the wait minus 150).
int frist_ms_fuer(double frist_s);

// ---- The display's start.

// The switches the native display puts in front of its silent start: the
// full picture's, or none for the small window. `starter` is the content of
// the existing starter; without `wurzel` the program's root. Never raises.
std::vector<std::string> start_argumente(const Anfrage& grossbild, const std::filesystem::path& ordner,
                                         std::string_view starter,
                                         const std::optional<std::filesystem::path>& wurzel = std::nullopt);
std::vector<std::string> argumente(const std::filesystem::path& daten_pfad,
                                   const std::optional<std::filesystem::path>& schrift = std::nullopt);
// The starter knows the switch when its UTF-16 form stands anywhere in it,
// at any byte offset; an older one would take it for a foreign call.
bool starter_kennt_schalter(std::string_view starter);
// The shipped fonts' folder when all of them are there; never raises.
std::optional<std::filesystem::path> schriftordner(const std::optional<std::filesystem::path>& wurzel = std::nullopt);
// Deletes the pictures of earlier hand-overs in the job folders under
// `wurzel` but `ausser`; the number of files deleted. Never raises.
int alte_bilder_entfernen(const std::filesystem::path& wurzel, const std::optional<std::string>& ausser = std::nullopt);
// Where the old program put the description of the running job, when it is
// there; never raises.
std::optional<std::filesystem::path> daten_pfad(app_update::AppUpdate& app_update);
// One line of the update log, never a path or user text; never raises.
void protokoll(std::string_view text) noexcept;
// Inside a handler: the caught failure's type name, for a log line that
// never carries its message.
std::string fehlerart();

// The display's start as the native display takes it: the full picture's
// switches through `grossbild` (none: the small window only), the fonts,
// the log line and the whole way's deadline.
update::AnzeigeStart anzeige_start(Anfrage grossbild);

// ---- The return: the new version comes out at the picture's place.

using Hwnd = std::uintptr_t;

// The window calls of the return, each answering false on failure.
struct User32 {
  std::function<bool(Hwnd)> IsWindow, IsWindowVisible, IsZoomed;
  std::function<bool(Hwnd, platform::RECT&)> GetWindowRect, GetClientRect;
  std::function<bool(Hwnd, platform::POINT&)> ClientToScreen;
  std::function<bool(Hwnd ziel, Hwnd nach, int x, int y, int b, int h, std::uint32_t flags)> SetWindowPos;
};
// The window system's; a call it does not offer fails.
User32 _user32();

inline constexpr int HALTEN_MS = 4000;
inline constexpr int AUFRAEUMEN_MS = 20000;
inline constexpr int MIN_BREITE = 200;
inline constexpr int MIN_HOEHE = 160;
inline constexpr int MAX_RAND = 64;
inline constexpr std::int64_t MAX_ALTER_MS = 1800000;
inline constexpr std::uint32_t STELLEN_FLAGS = 4 | 16;  // SWP_NOZORDER | SWP_NOACTIVATE

// What the return works with; tests give their own.
struct Rueckweg {
  User32 u32 = _user32();
  // The shared clock in milliseconds.
  std::function<std::int64_t()> tick = [] { return ui_qml::update_uebergabe::tick(); };
  // Runs `tat` on the interface thread after `ms`, while `halter` lives.
  std::function<void(int ms, QObject* halter, std::function<void()> tat)> spaeter;
};

// The handle of the update picture's window when it still stands in front of
// this start; `umgebung` none: the process environment. Never raises.
std::optional<Hwnd> rueckgabe_anzeige(const std::optional<std::map<std::string, std::string>>& umgebung = std::nullopt,
                                      const User32& u32 = _user32()) noexcept;
// Places `ziel` so that its area covers the window `anzeige` exactly; true
// when the window system took the place. Never raises.
bool fenster_stellen(Hwnd ziel, Hwnd anzeige, const User32& u32 = _user32()) noexcept;
// Sets the overlay's `kreisZeit` to where the starter's circle stands now,
// from the description at `daten_pfad`. Never raises.
bool kreis_im_takt(QQuickItem* anzeige, const std::filesystem::path& daten_pfad,
                   const std::function<std::int64_t()>& tick = {}) noexcept;
// The whole return, interface thread, before the main window is shown:
// `traeger` is the main window's carrier (or the window itself), `ziel` the
// handle about to be shown, `anzeige_griff` the picture's. True when the
// window was placed. Never raises.
bool rueckgabe(QObject& traeger, Hwnd ziel, Hwnd anzeige_griff, app_update::AppUpdate* app_update = nullptr,
               int halten_ms = HALTEN_MS, const Rueckweg& weg = {}) noexcept;
// The same with the job's description and display root already looked up.
bool _rueckgabe(QObject& traeger, Hwnd ziel, Hwnd anzeige_griff, const std::optional<std::filesystem::path>& pfad,
                const std::optional<std::filesystem::path>& wurzel, int halten_ms, const Rueckweg& weg) noexcept;

}  // namespace quorvel::update_grossbild
