// The return after an update: the new version's main window takes the
// place of the picture the update display still shows, its overlay comes up
// without fade and its light circle in step with the display's, and the
// pictures of the hand-over go later. Safety before beauty: every failure
// falls back to the ordinary start and leaves one line in the update log.

#include <QCoreApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/chrome_api.h"
#include "ui/shell/window.h"
#include "update/app_update/app_update.h"
#include "update/update_grossbild/update_grossbild.h"

namespace quorvel::update_grossbild {
namespace {

namespace fs = std::filesystem;

std::string_view ohne_rand(std::string_view s) {
  const auto leer = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && leer(s.front())) s.remove_prefix(1);
  while (!s.empty() && leer(s.back())) s.remove_suffix(1);
  return s;
}

// A decimal integer with an optional sign, nothing else; none otherwise or
// beyond 64 bits.
std::optional<long long> ganzzahl(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty() || s.front() == '+') return std::nullopt;
  long long wert = 0;
  const auto [ende, fehler] = std::from_chars(s.data(), s.data() + s.size(), wert, 10);
  if (fehler != std::errc() || ende != s.data() + s.size()) return std::nullopt;
  return wert;
}

std::optional<double> kommazahl(std::string_view s) {
  s = ohne_rand(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double wert = 0;
  const auto [ende, fehler] = std::from_chars(s.data(), s.data() + s.size(), wert);
  if (s.empty() || fehler != std::errc() || ende != s.data() + s.size() || !std::isfinite(wert)) return std::nullopt;
  return wert;
}

bool ruft(const std::function<bool(Hwnd)>& f, Hwnd h) { return f && f(h); }

void spaeter_qt(int ms, QObject* halter, std::function<void()> tat) {
  QTimer::singleShot(ms, halter, std::move(tat));
}

QQuickWindow* fenster_des_traegers(QObject& traeger) {
  if (auto* qml = qobject_cast<ui_qml::QmlWindow*>(&traeger)) return qml->hauptfenster_wenn_geladen();
  return qobject_cast<QQuickWindow*>(&traeger);
}

}  // namespace

User32 _user32() {
  User32 u;
  const std::shared_ptr<platform::ChromeApi> api = platform::chrome_api();
  if (!api) {
    u.IsWindow = u.IsWindowVisible = u.IsZoomed = [](Hwnd) { return false; };
    u.GetWindowRect = u.GetClientRect = [](Hwnd, platform::RECT&) { return false; };
    u.ClientToScreen = [](Hwnd, platform::POINT&) { return false; };
    u.SetWindowPos = [](Hwnd, Hwnd, int, int, int, int, std::uint32_t) { return false; };
    return u;
  }
  u.IsWindow = [api](Hwnd h) {
    const auto r = api->is_window(h);
    return r.ok() && r.value;
  };
  u.IsWindowVisible = [api](Hwnd h) {
    const auto r = api->is_window_visible(h);
    return r.ok() && r.value;
  };
  u.IsZoomed = [api](Hwnd h) {
    const auto r = api->is_zoomed(h);
    return r.ok() && r.value;
  };
  u.GetWindowRect = [api](Hwnd h, platform::RECT& aus) {
    const auto r = api->get_window_rect(h);
    if (r.ok()) aus = r.value;
    return r.ok();
  };
  // Our windows are frameless and this desktop reports no client area of
  // its own: the frame edges stay 0.
  u.GetClientRect = [](Hwnd, platform::RECT&) { return false; };
  u.ClientToScreen = [](Hwnd, platform::POINT&) { return false; };
  u.SetWindowPos = [api](Hwnd h, Hwnd nach, int x, int y, int b, int hoehe, std::uint32_t flags) {
    const auto r = api->set_window_pos(h, nach, x, y, b, hoehe, flags);
    return r.ok() && r.value;
  };
  return u;
}

update::AnzeigeStart anzeige_start(Anfrage grossbild) {
  static_assert(SCHALTER_SCHRIFT == update::SCHALTER_SCHRIFT);
  update::AnzeigeStart s;
  if (grossbild) {
    s.grossbild = [grossbild = std::move(grossbild)](const fs::path& ordner, std::string_view starter) {
      return start_argumente(grossbild, ordner, starter);
    };
  }
  s.schriftordner = [] { return schriftordner(); };
  s.protokoll = [](std::string_view text) { protokoll(text); };
  s.frist_s = FRIST_S;
  return s;
}

std::optional<Hwnd> rueckgabe_anzeige(const std::optional<std::map<std::string, std::string>>& umgebung,
                                      const User32& u32) noexcept {
  try {
    const std::string name(UMGEBUNG_ANZEIGE);
    std::string wert;
    if (umgebung) {
      const auto it = umgebung->find(name);
      if (it != umgebung->end()) wert = it->second;
    } else if (const char* e = std::getenv(name.c_str())) {
      wert = e;
    }
    const std::string_view text = ohne_rand(wert);
    if (text.empty()) return std::nullopt;
    const std::optional<long long> zahl = ganzzahl(text);
    if (!zahl || *zahl <= 0) return std::nullopt;
    const Hwnd h = static_cast<Hwnd>(*zahl);
    if (!ruft(u32.IsWindow, h) || !ruft(u32.IsWindowVisible, h)) return std::nullopt;
    return h;
  } catch (...) {
    return std::nullopt;
  }
}

bool fenster_stellen(Hwnd ziel, Hwnd anzeige, const User32& u32) noexcept {
  try {
    if (!ruft(u32.IsWindow, ziel) || !ruft(u32.IsWindow, anzeige) || ruft(u32.IsZoomed, ziel)) return false;
    platform::RECT soll{0, 0, 0, 0}, aussen{0, 0, 0, 0}, innen{0, 0, 0, 0};
    platform::POINT ecke{0, 0};
    // Where the picture stands now: the user may have moved it.
    if (!u32.GetWindowRect || !u32.GetWindowRect(anzeige, soll)) return false;
    const long long b = static_cast<long long>(soll.right) - soll.left;
    const long long h = static_cast<long long>(soll.bottom) - soll.top;
    if (b < MIN_BREITE || h < MIN_HOEHE) return false;
    long long links = 0, oben = 0, rechts = 0, unten = 0;
    if (u32.GetWindowRect(ziel, aussen) && u32.GetClientRect && u32.GetClientRect(ziel, innen) &&
        u32.ClientToScreen && u32.ClientToScreen(ziel, ecke) && innen.right > 0) {
      links = static_cast<long long>(ecke.x) - aussen.left;
      oben = static_cast<long long>(ecke.y) - aussen.top;
      rechts = (static_cast<long long>(aussen.right) - aussen.left) - innen.right - links;
      unten = (static_cast<long long>(aussen.bottom) - aussen.top) - innen.bottom - oben;
      const auto [klein, gross] = std::minmax({links, oben, rechts, unten});
      if (klein < 0 || gross > MAX_RAND) links = oben = rechts = unten = 0;
    }
    const long long x = soll.left - links, y = soll.top - oben, breite = b + links + rechts, hoehe = h + oben + unten;
    const auto passt = [](long long v) { return v >= INT32_MIN && v <= INT32_MAX; };
    if (!passt(x) || !passt(y) || !passt(breite) || !passt(hoehe) || !u32.SetWindowPos) return false;
    return u32.SetWindowPos(ziel, 0, static_cast<int>(x), static_cast<int>(y), static_cast<int>(breite),
                            static_cast<int>(hoehe), STELLEN_FLAGS);
  } catch (...) {
    return false;
  }
}

bool kreis_im_takt(QQuickItem* anzeige, const fs::path& daten_pfad, const std::function<std::int64_t()>& tick) noexcept {
  try {
    if (!anzeige) return false;
    const std::map<std::string, std::string> daten = ui_qml::update_uebergabe::lesen(daten_pfad);
    const auto zeit_it = daten.find("ringzeit");
    const auto damals_it = daten.find("ringzeit_tick");
    if (zeit_it == daten.end() || damals_it == daten.end()) return false;
    const std::optional<double> zeit = kommazahl(zeit_it->second);
    const std::optional<long long> damals = ganzzahl(ohne_rand(damals_it->second));
    if (!zeit || !damals) return false;
    const std::int64_t jetzt = tick ? tick() : ui_qml::update_uebergabe::tick();
    // A stamp from the future or older than half an hour is not this return's.
    const __int128 seither = static_cast<__int128>(jetzt) - *damals;
    if (seither < 0 || seither > MAX_ALTER_MS) return false;
    return anzeige->setProperty("kreisZeit", *zeit + static_cast<double>(seither));
  } catch (...) {
    return false;
  }
}

bool _rueckgabe(QObject& traeger, Hwnd ziel, Hwnd anzeige_griff, const std::optional<fs::path>& pfad,
                const std::optional<fs::path>& wurzel, int halten_ms, const Rueckweg& weg) noexcept {
  try {
    const auto spaeter = weg.spaeter ? weg.spaeter : spaeter_qt;
    QQuickWindow* fenster = fenster_des_traegers(traeger);
    // Only the main window is placed; a sign-in window first has a size of
    // its own.
    if (!fenster || ziel == 0 || static_cast<Hwnd>(fenster->winId()) != ziel) {
      protokoll("Rückgabe: das erste Fenster ist nicht das Hauptfenster, gewöhnlicher Start");
      return false;
    }
    const bool gestellt = fenster_stellen(ziel, anzeige_griff, weg.u32);
    QQuickItem* overlay = anzeige_finden(fenster);
    bool im_takt = false;
    if (overlay) {
      overlay->setProperty("sofort", true);
      const QPointer<QQuickItem> halter(overlay);
      spaeter(halten_ms, overlay, [halter] {
        if (halter) halter->setProperty("sofort", false);
      });
      if (pfad) {
        im_takt = kreis_im_takt(overlay, *pfad, weg.tick);
        // Once more when the event loop turns, with the time that passed.
        spaeter(0, overlay, [halter, p = *pfad, tick = weg.tick] {
          if (halter) kreis_im_takt(halter.data(), p, tick);
        });
      }
    }
    protokoll(std::string("Rückgabe: gestellt=") + (gestellt ? "1" : "0") + " anzeige=" + (overlay ? "1" : "0") +
              " takt=" + (im_takt ? "1" : "0"));
    // Every hand-over's picture goes, this one's too: the display read its
    // picture whole when it started.
    if (wurzel) {
      spaeter(AUFRAEUMEN_MS, QCoreApplication::instance(), [w = *wurzel] { alte_bilder_entfernen(w); });
    }
    return gestellt;
  } catch (...) {
    protokoll("Rückgabe: Fehler " + fehlerart() + ", gewöhnlicher Start");
    return false;
  }
}

bool rueckgabe(QObject& traeger, Hwnd ziel, Hwnd anzeige_griff, app_update::AppUpdate* app_update, int halten_ms,
               const Rueckweg& weg) noexcept {
  std::optional<fs::path> pfad, wurzel;
  try {
    if (app_update) {
      pfad = daten_pfad(*app_update);
      if (const auto anzeige = app_update->anzeige()) wurzel = anzeige->root();
    }
  } catch (...) {
    protokoll("Rückgabe: Fehler " + fehlerart() + ", gewöhnlicher Start");
    return false;
  }
  return _rueckgabe(traeger, ziel, anzeige_griff, pfad, wurzel, halten_ms, weg);
}

}  // namespace quorvel::update_grossbild
