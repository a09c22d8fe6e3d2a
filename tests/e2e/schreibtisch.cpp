#include "schreibtisch.h"

// Before the X headers: their macros (None, Bool...) break the test framework's.
#include "x_session.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <atspi/atspi.h>

#include <chrono>
#include <optional>
#include <vector>
#include <thread>


namespace quorvel::testing::e2e {
namespace {

Display* dpy(void* d) { return static_cast<Display*>(d); }

bool ok(GError*& fehler) {
  if (!fehler) return true;
  g_clear_error(&fehler);
  return false;
}

bool passt(AtspiAccessible* objekt, Rolle rolle) {
  GError* fehler = nullptr;
  const AtspiRole r = atspi_accessible_get_role(objekt, &fehler);
  if (!ok(fehler)) return false;
  switch (rolle) {
    case Rolle::Knopf:
      return r == ATSPI_ROLE_PUSH_BUTTON;
    case Rolle::Haken:
      return r == ATSPI_ROLE_CHECK_BOX;
    case Rolle::Zeile:
      return r == ATSPI_ROLE_TEXT || r == ATSPI_ROLE_ENTRY;
    case Rolle::Passwortzeile:
      return r == ATSPI_ROLE_PASSWORD_TEXT;
  }
  return false;
}

bool zu_sehen(AtspiAccessible* objekt) {
  AtspiStateSet* zustaende = atspi_accessible_get_state_set(objekt);
  if (!zustaende) return false;
  const bool ja = atspi_state_set_contains(zustaende, ATSPI_STATE_SHOWING) &&
                  atspi_state_set_contains(zustaende, ATSPI_STATE_VISIBLE);
  g_object_unref(zustaende);
  return ja;
}

std::string name_von(AtspiAccessible* objekt) {
  GError* fehler = nullptr;
  gchar* name = atspi_accessible_get_name(objekt, &fehler);
  if (!ok(fehler) || !name) return {};
  std::string text(name);
  g_free(name);
  return text;
}

bool hat_fokus(AtspiAccessible* objekt) {
  AtspiStateSet* zustaende = atspi_accessible_get_state_set(objekt);
  if (!zustaende) return false;
  const bool ja = atspi_state_set_contains(zustaende, ATSPI_STATE_FOCUSED);
  g_object_unref(zustaende);
  return ja;
}

// Where the object lies on the screen, as a click finds it.
std::optional<Ort> ort_von(AtspiAccessible* objekt) {
  AtspiComponent* teil = atspi_accessible_get_component_iface(objekt);
  if (!teil) return std::nullopt;
  GError* fehler = nullptr;
  AtspiRect* r = atspi_component_get_extents(teil, ATSPI_COORD_TYPE_SCREEN, &fehler);
  g_object_unref(teil);
  if (!ok(fehler) || !r) return std::nullopt;
  const Ort ort{r->x, r->y, r->width, r->height};
  g_free(r);
  return ort;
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
std::optional<Ort> suchen(AtspiAccessible* objekt, Rolle rolle, const std::string& name, int& nummer, int tiefe,
                          bool nur_mit_fokus = false, const std::vector<Ort>* stapel = nullptr,
                          std::optional<Ort> rahmen = std::nullopt) {
  if (tiefe > 40) return std::nullopt;
  if (tiefe == 1) rahmen = ort_von(objekt);
  if (tiefe > 0 && passt(objekt, rolle) && zu_sehen(objekt) && (name.empty() || name_von(objekt) == name)) {
    const auto ort = ort_von(objekt);
    const bool erreichbar = !stapel || !rahmen || !ort || !verdeckt(*stapel, *rahmen, *ort);
    if (erreichbar && nummer-- == 0) {
      if (nur_mit_fokus && !hat_fokus(objekt)) return std::nullopt;
      return ort && ort->breite > 0 && ort->hoehe > 0 ? ort : std::nullopt;
    }
  }
  GError* fehler = nullptr;
  const gint kinder = atspi_accessible_get_child_count(objekt, &fehler);
  if (!ok(fehler)) return std::nullopt;
  for (gint i = 0; i < kinder; ++i) {
    AtspiAccessible* kind = atspi_accessible_get_child_at_index(objekt, i, &fehler);
    if (!ok(fehler) || !kind) continue;
    auto gefunden = suchen(kind, rolle, name, nummer, tiefe + 1, nur_mit_fokus, stapel, rahmen);
    g_object_unref(kind);
    if (gefunden) return gefunden;
  }
  return std::nullopt;
}

void auflisten(AtspiAccessible* objekt, int tiefe, std::string& aus) {
  if (tiefe > 40) return;
  GError* fehler = nullptr;
  gchar* rolle = atspi_accessible_get_role_name(objekt, &fehler);
  if (!ok(fehler) && !rolle) return;
  // The place tells where a click at its middle lands (a window above it
  // takes the click).
  std::string platz;
  if (const auto o = ort_von(objekt)) {
    platz = " @" + std::to_string(o->x) + "," + std::to_string(o->y) + " " + std::to_string(o->breite) + "x" +
            std::to_string(o->hoehe);
  }
  aus += std::string(static_cast<std::size_t>(tiefe) * 2, ' ') + (rolle ? rolle : "?") + ": " + name_von(objekt) +
         (zu_sehen(objekt) ? "" : " (hidden)") + platz + "\n";
  g_free(rolle);
  const gint kinder = atspi_accessible_get_child_count(objekt, &fehler);
  if (!ok(fehler)) return;
  for (gint i = 0; i < kinder; ++i) {
    AtspiAccessible* kind = atspi_accessible_get_child_at_index(objekt, i, &fehler);
    if (!ok(fehler) || !kind) continue;
    auflisten(kind, tiefe + 1, aus);
    g_object_unref(kind);
  }
}

template <class F>
void je_programm(int pid, F&& tun) {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  AtspiAccessible* desktop = atspi_get_desktop(0);
  if (!desktop) return;
  GError* fehler = nullptr;
  const gint programme = atspi_accessible_get_child_count(desktop, &fehler);
  for (gint i = 0; ok(fehler) && i < programme; ++i) {
    AtspiAccessible* programm = atspi_accessible_get_child_at_index(desktop, i, &fehler);
    if (!ok(fehler) || !programm) continue;
    const bool seins = static_cast<int>(atspi_accessible_get_process_id(programm, &fehler)) == pid && ok(fehler);
    // What the program shows changes under the test: nothing is taken
    // from an earlier answer.
    if (seins) atspi_accessible_set_cache_mask(programm, ATSPI_CACHE_NONE);
    const bool weiter = !seins || tun(programm);
    g_object_unref(programm);
    if (!weiter) break;
  }
  g_object_unref(desktop);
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
  // This process's reader of the session's accessibility bus, made once.
  static const bool bus = atspi_init() >= 0;
  (void)bus;
}

Schreibtisch::~Schreibtisch() {
  if (display_) XCloseDisplay(dpy(display_));
}

std::optional<Ort> Schreibtisch::finden(int pid, Rolle rolle, const std::string& name, int nummer) {
  std::optional<Ort> ort;
  const std::vector<Ort> stapel = stapel_lesen(dpy(display_));
  je_programm(pid, [&](AtspiAccessible* programm) {
    int rest = nummer;
    ort = suchen(programm, rolle, name, rest, 0, false, &stapel);
    return !ort;
  });
  return ort;
}

std::string Schreibtisch::zeigen(int pid) {
  std::string aus;
  je_programm(pid, [&](AtspiAccessible* programm) {
    auflisten(programm, 0, aus);
    return true;
  });
  return aus;
}

bool Schreibtisch::klicken(int pid, Rolle rolle, const std::string& name, int nummer) {
  std::optional<Ort> ort;
  if (!wait_until([&] { return (ort = finden(pid, rolle, name, nummer)).has_value(); }, std::chrono::seconds(60))) {
    return false;
  }
  XTestFakeMotionEvent(dpy(display_), -1, ort->x + ort->breite / 2, ort->y + ort->hoehe / 2, CurrentTime);
  XTestFakeButtonEvent(dpy(display_), 1, True, CurrentTime);
  XTestFakeButtonEvent(dpy(display_), 1, False, CurrentTime);
  XSync(dpy(display_), False);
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
        je_programm(pid, [&](AtspiAccessible* programm) {
          int rest = nummer;
          ort = suchen(programm, rolle, "", rest, 0, true);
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
