#include "schreibtisch.h"

// Before the X headers: their macros (None, Bool...) break the test framework's.
#include "x_session.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <atspi/atspi-constants.h>
#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>


namespace quorvel::testing::e2e {
namespace {

Display* dpy(void* d) { return static_cast<Display*>(d); }

// An object on the accessibility bus: the connection name of its program
// and its path there.
struct Objekt {
  std::string name;
  std::string pfad;
};

GDBusConnection* bus_von(void* b) { return static_cast<GDBusConnection*>(b); }

// A program that is busy under load answers late, not never.
constexpr int ANTWORT_MS = 10000;

// One call's answer; null when it failed (the program went, the object is
// gone, the bus is down).
GVariant* fragen(void* b, const Objekt& o, const char* schnittstelle, const char* methode, GVariant* werte,
                 const char* antworttyp) {
  GError* fehler = nullptr;
  GVariant* antwort = g_dbus_connection_call_sync(bus_von(b), o.name.c_str(), o.pfad.c_str(), schnittstelle, methode,
                                                  werte, G_VARIANT_TYPE(antworttyp), G_DBUS_CALL_FLAGS_NONE,
                                                  ANTWORT_MS, nullptr, &fehler);
  g_clear_error(&fehler);
  return antwort;
}

GVariant* eigenschaft(void* b, const Objekt& o, const char* schnittstelle, const char* name) {
  GVariant* antwort = fragen(b, o, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", schnittstelle, name),
                             "(v)");
  if (!antwort) return nullptr;
  GVariant* wert = nullptr;
  g_variant_get(antwort, "(v)", &wert);
  g_variant_unref(antwort);
  return wert;
}

constexpr const char* ACCESSIBLE = "org.a11y.atspi.Accessible";

std::optional<std::uint32_t> rolle_von(void* b, const Objekt& o) {
  GVariant* antwort = fragen(b, o, ACCESSIBLE, "GetRole", nullptr, "(u)");
  if (!antwort) return std::nullopt;
  std::uint32_t r = 0;
  g_variant_get(antwort, "(u)", &r);
  g_variant_unref(antwort);
  return r;
}

bool passt(void* b, const Objekt& o, Rolle rolle) {
  const auto r = rolle_von(b, o);
  if (!r) return false;
  switch (rolle) {
    case Rolle::Knopf:
      return *r == ATSPI_ROLE_PUSH_BUTTON;
    case Rolle::Haken:
      return *r == ATSPI_ROLE_CHECK_BOX;
    case Rolle::Zeile:
      return *r == ATSPI_ROLE_TEXT || *r == ATSPI_ROLE_ENTRY;
    case Rolle::Passwortzeile:
      return *r == ATSPI_ROLE_PASSWORD_TEXT;
    case Rolle::Reiter:
      return *r == ATSPI_ROLE_PAGE_TAB;
    case Rolle::Eintrag:
      return *r == ATSPI_ROLE_LIST_ITEM;
    case Rolle::Balken:
      return *r == ATSPI_ROLE_PROGRESS_BAR;
  }
  return false;
}

// The object's states as the bus sends them: one bit per state.
std::uint64_t zustaende_von(void* b, const Objekt& o) {
  GVariant* antwort = fragen(b, o, ACCESSIBLE, "GetState", nullptr, "(au)");
  if (!antwort) return 0;
  GVariantIter* teile = nullptr;
  g_variant_get(antwort, "(au)", &teile);
  std::uint64_t bits = 0;
  std::uint32_t teil = 0;
  for (int stelle = 0; stelle < 2 && g_variant_iter_next(teile, "u", &teil); ++stelle) {
    bits |= static_cast<std::uint64_t>(teil) << (32 * stelle);
  }
  g_variant_iter_free(teile);
  g_variant_unref(antwort);
  return bits;
}

bool hat(std::uint64_t zustaende, AtspiStateType zustand) { return (zustaende >> zustand) & 1U; }

bool zu_sehen(void* b, const Objekt& o) {
  const auto z = zustaende_von(b, o);
  return hat(z, ATSPI_STATE_SHOWING) && hat(z, ATSPI_STATE_VISIBLE);
}

bool hat_fokus(void* b, const Objekt& o) { return hat(zustaende_von(b, o), ATSPI_STATE_FOCUSED); }

std::string name_von(void* b, const Objekt& o) {
  GVariant* wert = eigenschaft(b, o, ACCESSIBLE, "Name");
  if (!wert) return {};
  std::string text = g_variant_is_of_type(wert, G_VARIANT_TYPE_STRING) ? g_variant_get_string(wert, nullptr) : "";
  g_variant_unref(wert);
  return text;
}

std::string rollenname_von(void* b, const Objekt& o) {
  GVariant* antwort = fragen(b, o, ACCESSIBLE, "GetRoleName", nullptr, "(s)");
  if (!antwort) return "?";
  const gchar* name = nullptr;
  g_variant_get(antwort, "(&s)", &name);
  std::string text = name ? name : "?";
  g_variant_unref(antwort);
  return text;
}

std::vector<Objekt> kinder_von(void* b, const Objekt& o) {
  std::vector<Objekt> kinder;
  GVariant* antwort = fragen(b, o, ACCESSIBLE, "GetChildren", nullptr, "(a(so))");
  if (!antwort) return kinder;
  GVariantIter* alle = nullptr;
  g_variant_get(antwort, "(a(so))", &alle);
  const gchar* name = nullptr;
  const gchar* pfad = nullptr;
  while (g_variant_iter_next(alle, "(&s&o)", &name, &pfad)) kinder.push_back({name, pfad});
  g_variant_iter_free(alle);
  g_variant_unref(antwort);
  return kinder;
}

// Where the object lies on the screen, as a click finds it.
std::optional<Ort> ort_von(void* b, const Objekt& o) {
  GVariant* antwort = fragen(b, o, "org.a11y.atspi.Component", "GetExtents",
                             g_variant_new("(u)", static_cast<std::uint32_t>(ATSPI_COORD_TYPE_SCREEN)), "((iiii))");
  if (!antwort) return std::nullopt;
  Ort ort;
  g_variant_get(antwort, "((iiii))", &ort.x, &ort.y, &ort.breite, &ort.hoehe);
  g_variant_unref(antwort);
  return ort;
}

// The process behind a connection of the bus, as the bus itself knows it.
std::optional<int> pid_von(void* b, const std::string& name) {
  GVariant* antwort = fragen(b, {"org.freedesktop.DBus", "/org/freedesktop/DBus"}, "org.freedesktop.DBus",
                             "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()), "(u)");
  if (!antwort) return std::nullopt;
  std::uint32_t pid = 0;
  g_variant_get(antwort, "(u)", &pid);
  g_variant_unref(antwort);
  return static_cast<int>(pid);
}

// The viewable top-level windows of the X server, bottom to top.
std::vector<Ort> stapel_lesen(Display* d) {
  std::vector<Ort> stapel;
  if (!d) return stapel;
  Window wurzel = 0, eltern = 0;
  Window* kinder = nullptr;
  unsigned int anzahl = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &wurzel, &eltern, &kinder, &anzahl)) return stapel;
  for (unsigned int i = 0; i < anzahl; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, kinder[i], &a) && a.map_state == IsViewable) {
      stapel.push_back(Ort{a.x, a.y, a.width, a.height});
    }
  }
  if (kinder) XFree(kinder);
  return stapel;
}

bool enthaelt(const Ort& a, const Ort& b) {
  return b.x >= a.x && b.y >= a.y && b.x + b.breite <= a.x + a.breite && b.y + b.hoehe <= a.y + a.hoehe;
}

// Whether a click at the middle of `ort` inside the program's window
// `rahmen` lands on another window above it, as when a second window of the
// program stands over the first.
bool verdeckt(const std::vector<Ort>& stapel, const Ort& rahmen, const Ort& ort) {
  // The window of the frame: the smallest one that holds it (a window
  // manager's decoration makes it a little larger than the frame).
  std::optional<std::size_t> eigen;
  for (std::size_t i = 0; i < stapel.size(); ++i) {
    if (enthaelt(stapel[i], rahmen) &&
        (!eigen || static_cast<long>(stapel[i].breite) * stapel[i].hoehe <
                       static_cast<long>(stapel[*eigen].breite) * stapel[*eigen].hoehe)) {
      eigen = i;
    }
  }
  if (!eigen) return false;
  const Ort punkt{ort.x + ort.breite / 2, ort.y + ort.hoehe / 2, 1, 1};
  for (std::size_t i = *eigen + 1; i < stapel.size(); ++i) {
    if (enthaelt(stapel[i], punkt)) return true;
  }
  return false;
}

// The `nummer`th shown object of the role (and name) below `objekt`. With a
// window stack, an object another window covers is passed over: a click
// could not reach it.
std::optional<Ort> suchen(void* b, const Objekt& objekt, Rolle rolle, const std::string& name, int& nummer, int tiefe,
                          bool nur_mit_fokus = false, const std::vector<Ort>* stapel = nullptr,
                          std::optional<Ort> rahmen = std::nullopt) {
  if (tiefe > 40) return std::nullopt;
  if (tiefe == 1) rahmen = ort_von(b, objekt);
  if (tiefe > 0 && passt(b, objekt, rolle) && zu_sehen(b, objekt) && (name.empty() || name_von(b, objekt) == name)) {
    const auto ort = ort_von(b, objekt);
    const bool erreichbar = !stapel || !rahmen || !ort || !verdeckt(*stapel, *rahmen, *ort);
    if (erreichbar && nummer-- == 0) {
      if (nur_mit_fokus && !hat_fokus(b, objekt)) return std::nullopt;
      return ort && ort->breite > 0 && ort->hoehe > 0 ? ort : std::nullopt;
    }
  }
  for (const Objekt& kind : kinder_von(b, objekt)) {
    if (auto gefunden = suchen(b, kind, rolle, name, nummer, tiefe + 1, nur_mit_fokus, stapel, rahmen)) return gefunden;
  }
  return std::nullopt;
}

void auflisten(void* b, const Objekt& objekt, int tiefe, std::string& aus) {
  if (tiefe > 40) return;
  // The place tells where a click at its middle lands (a window above it
  // takes the click).
  std::string platz;
  if (const auto o = ort_von(b, objekt)) {
    platz = " @" + std::to_string(o->x) + "," + std::to_string(o->y) + " " + std::to_string(o->breite) + "x" +
            std::to_string(o->hoehe);
  }
  aus += std::string(static_cast<std::size_t>(tiefe) * 2, ' ') + rollenname_von(b, objekt) + ": " +
         name_von(b, objekt) + (zu_sehen(b, objekt) ? "" : " (hidden)") + platz + "\n";
  for (const Objekt& kind : kinder_von(b, objekt)) auflisten(b, kind, tiefe + 1, aus);
}

// Runs `tun` on the root object of each program of `pid` on the bus until
// it returns false. Every question goes to the program itself: what it
// shows changes under the test, so nothing is taken from an earlier answer.
template <class F>
void je_programm(void* b, int pid, F&& tun) {
  if (!b) return;
  const Objekt desktop{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"};
  for (const Objekt& programm : kinder_von(b, desktop)) {
    if (pid_von(b, programm.name) != pid) continue;
    if (!tun(programm)) break;
  }
}

// A window of program `pid` below `fenster`, by the pid its client put on it.
std::optional<Window> fenster_von(Display* d, Window fenster, int pid, int tiefe) {
  static const Atom PID = XInternAtom(d, "_NET_WM_PID", False);
  Atom art = 0;
  int format = 0;
  unsigned long anzahl = 0, rest = 0;
  unsigned char* daten = nullptr;
  if (XGetWindowProperty(d, fenster, PID, 0, 1, False, XA_CARDINAL, &art, &format, &anzahl, &rest, &daten) ==
          Success &&
      daten) {
    const bool seins = anzahl == 1 && format == 32 && static_cast<int>(*reinterpret_cast<unsigned long*>(daten)) == pid;
    XFree(daten);
    if (seins) return fenster;
  }
  if (tiefe > 3) return std::nullopt;
  Window wurzel = 0, eltern = 0;
  Window* kinder = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, fenster, &wurzel, &eltern, &kinder, &n)) return std::nullopt;
  std::optional<Window> gefunden;
  for (unsigned int i = 0; i < n && !gefunden; ++i) gefunden = fenster_von(d, kinder[i], pid, tiefe + 1);
  if (kinder) XFree(kinder);
  return gefunden;
}

void klick(Display* d, const Ort& ort) {
  XTestFakeMotionEvent(d, -1, ort.x + ort.breite / 2, ort.y + ort.hoehe / 2, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
}

}  // namespace

bool Schreibtisch::verbindung_kappen(int pid) {
  Display* d = dpy(display_);
  if (!d) return false;
  const auto fenster = fenster_von(d, DefaultRootWindow(d), pid, 0);
  if (!fenster) return false;
  XKillClient(d, *fenster);
  XSync(d, False);
  return true;
}

Schreibtisch::Schreibtisch(const std::string& display) {
  display_ = XOpenDisplay(display.c_str());
  // A connection of this desk's own to its session's accessibility bus
  // (the session names it to this process), closed with the desk: the
  // accessibility library keeps one connection for the whole process,
  // which a second session in the same process would find dead.
  const char* adresse = std::getenv("AT_SPI_BUS_ADDRESS");
  if (!adresse || !*adresse) return;
  GError* fehler = nullptr;
  bus_ = g_dbus_connection_new_for_address_sync(
      adresse,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &fehler);
  g_clear_error(&fehler);
}

Schreibtisch::~Schreibtisch() {
  if (bus_) {
    g_dbus_connection_close_sync(bus_von(bus_), nullptr, nullptr);
    g_object_unref(bus_von(bus_));
  }
  if (display_) XCloseDisplay(dpy(display_));
}

std::optional<Ort> Schreibtisch::finden(int pid, Rolle rolle, const std::string& name, int nummer) {
  std::optional<Ort> ort;
  const std::vector<Ort> stapel = stapel_lesen(dpy(display_));
  je_programm(bus_, pid, [&](const Objekt& programm) {
    int rest = nummer;
    ort = suchen(bus_, programm, rolle, name, rest, 0, false, &stapel);
    return !ort;
  });
  return ort;
}

std::string Schreibtisch::zeigen(int pid) {
  std::string aus;
  je_programm(bus_, pid, [&](const Objekt& programm) {
    auflisten(bus_, programm, 0, aus);
    return true;
  });
  return aus;
}

bool Schreibtisch::klicken(int pid, Rolle rolle, const std::string& name, int nummer) {
  std::optional<Ort> ort;
  if (!wait_until([&] { return (ort = finden(pid, rolle, name, nummer)).has_value(); }, std::chrono::seconds(60))) {
    return false;
  }
  klick(dpy(display_), *ort);
  return true;
}

bool Schreibtisch::klicken_neben(int pid, Rolle rolle, const std::string& name, const std::string& nachbar) {
  std::optional<Ort> ort;
  const auto suche = [&] {
    const std::vector<Ort> stapel = stapel_lesen(dpy(display_));
    je_programm(bus_, pid, [&](const Objekt& programm) {
      for (const Objekt& fenster : kinder_von(bus_, programm)) {
        int erster = 0;
        if (!suchen(bus_, fenster, Rolle::Knopf, nachbar, erster, 1, false, &stapel, ort_von(bus_, fenster))) continue;
        int rest = 0;
        ort = suchen(bus_, fenster, rolle, name, rest, 1, false, &stapel, ort_von(bus_, fenster));
        if (ort) return false;
      }
      return true;
    });
    return ort.has_value();
  };
  if (!wait_until(suche, std::chrono::seconds(60))) return false;
  klick(dpy(display_), *ort);
  return true;
}

bool Schreibtisch::eintragen(int pid, Rolle rolle, int nummer, const std::string& text) {
  if (!klicken(pid, rolle, "", nummer) || !fokus_abwarten(pid, rolle, nummer)) return false;
  tippen(text);
  return true;
}

bool Schreibtisch::fokus_abwarten(int pid, Rolle rolle, int nummer) {
  return wait_until(
      [&] {
        std::optional<Ort> ort;
        je_programm(bus_, pid, [&](const Objekt& programm) {
          int rest = nummer;
          ort = suchen(bus_, programm, rolle, "", rest, 0, true);
          return !ort;
        });
        return ort.has_value();
      },
      std::chrono::seconds(60));
}

void Schreibtisch::taste(unsigned long keysym, bool unten) {
  const KeyCode code = XKeysymToKeycode(dpy(display_), keysym);
  XTestFakeKeyEvent(dpy(display_), code, unten ? True : False, CurrentTime);
  XSync(dpy(display_), False);
}

void Schreibtisch::tippen(const std::string& text) {
  for (const char c : text) {
    const KeySym sym = static_cast<unsigned char>(c);
    const KeyCode code = XKeysymToKeycode(dpy(display_), sym);
    const bool umschalten = XkbKeycodeToKeysym(dpy(display_), code, 0, 0) != sym;
    if (umschalten) taste(XK_Shift_L, true);
    taste(sym, true);
    taste(sym, false);
    if (umschalten) taste(XK_Shift_L, false);
  }
}

std::optional<Schreibtisch::Bild> Schreibtisch::bild() {
  Display* d = dpy(display_);
  if (!d) return std::nullopt;
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, DefaultRootWindow(d), &a) || a.width <= 0 || a.height <= 0) return std::nullopt;
  XImage* roh = XGetImage(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(a.width),
                          static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  if (!roh) return std::nullopt;
  Bild b{a.width, a.height, {}};
  b.punkte.reserve(static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height));
  // The tests' server runs at 24 bits of true colour: red, green, blue as
  // the image's masks place them.
  const auto kanal = [](unsigned long punkt, unsigned long maske) -> std::uint32_t {
    if (maske == 0) return 0;
    int schieben = 0;
    while (((maske >> schieben) & 1UL) == 0) ++schieben;
    const unsigned long breite = maske >> schieben;
    return static_cast<std::uint32_t>(((punkt & maske) >> schieben) * 255UL / breite);
  };
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const unsigned long p = XGetPixel(roh, x, y);
      b.punkte.push_back(0xFF000000U | kanal(p, roh->red_mask) << 16 | kanal(p, roh->green_mask) << 8 |
                         kanal(p, roh->blue_mask));
    }
  }
  XDestroyImage(roh);
  return b;
}

bool Schreibtisch::keine_taste_unten() { return unten().empty(); }

std::string Schreibtisch::unten() {
  char tasten[32] = {};
  XQueryKeymap(dpy(display_), tasten);
  std::string namen;
  for (int code = 0; code < 256; ++code) {
    if (((tasten[code / 8] >> (code % 8)) & 1) == 0) continue;
    const KeySym sym = XkbKeycodeToKeysym(dpy(display_), static_cast<KeyCode>(code), 0, 0);
    const char* name = sym != NoSymbol ? XKeysymToString(sym) : nullptr;
    namen += (namen.empty() ? "" : " ") + (name ? std::string(name) : std::to_string(code));
  }
  return namen;
}

}  // namespace quorvel::testing::e2e
