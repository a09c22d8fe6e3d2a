#include "overlays/zielrahmen/blitz.h"

#include <cmath>
#include <optional>

#include "overlays/zielrahmen/band.h"
#include "overlays/zielrahmen/blende.h"
#include "overlays/zielrahmen/faeden.h"
#include "overlays/zielrahmen/farbe.h"
#include "overlays/zielrahmen/geometrie.h"
#include "overlays/zielrahmen/schalter.h"
#include "overlays/zielrahmen/ziel.h"
#include "overlays/zielrahmen/zustand.h"
#include "platform/backend.h"

namespace quorvel::zielrahmen {
namespace {

using intern::modul;

constexpr platform::Micros BLITZ_SCHRITT{16'000};

// What the window procedure paints: fixed before the window exists, and
// only ever read on the flash's own thread.
struct Blitzbild {
  int ow = 0, oh = 0, radius = 0;
  std::string akzent;
};
thread_local const Blitzbild* blitzbild = nullptr;

std::int64_t wndproc(Hwnd h, std::uint32_t msg, std::uint64_t wp, std::int64_t lp) {
  try {
    const User32& u = intern::user32();
    if (msg == platform::WM_PAINT) {
      PAINTSTRUCT ps{};
      const Handle hdc = u.BeginPaint(h, &ps);
      try {
        if (blitzbild) zeichnen(hdc, blitzbild->ow, blitzbild->oh, blitzbild->radius, blitzbild->akzent);
      } catch (...) {
        intern::log("Blitz: Zeichnen fehlgeschlagen");
      }
      u.EndPaint(h, &ps);
      return 0;
    }
    // The paint covers every pixel the region leaves.
    if (msg == platform::WM_ERASEBKGND) return 1;
    return u.DefWindowProcW(h, msg, wp, lp);
  } catch (...) {
    intern::log("Blitz: Fensterprozedur fehlgeschlagen");
    return 0;
  }
}

}  // namespace

bool blitz(Hwnd hwnd, int dauer_ms) noexcept {
  auto& m = modul();
  bool beansprucht = false;
  try {
    if (!hwnd || !zielrahmen_an() || !intern::darf_zeigen()) return false;
    if (!platform::gui_api()) {
      intern::log("Blitz: kein Fenstersystem, kein Rahmen");
      return false;
    }
    // One exchange: of two callers at once exactly one gets the flash.
    if (m.laeuft.exchange(true)) return false;
    beansprucht = true;
    const std::string akzent = safe_accent(intern::akzent_aus_config());
    const bool reduziert = intern::reduzierte_bewegung();
    intern::faeden().starten("zielrahmen", [hwnd, dauer_ms, reduziert, akzent] {
      struct Freigabe {
        ~Freigabe() { modul().laeuft = false; }
      } freigabe;
      intern::rahmen_faden(hwnd, dauer_ms, reduziert, akzent);
    });
    return true;
  } catch (...) {
    if (beansprucht) m.laeuft = false;
    return false;
  }
}

namespace intern {

void rahmen_faden(Hwnd hwnd, int dauer_ms, bool reduziert, const std::string& akzent) {
  const std::optional<Rechteck> ziel = sichtbares_rechteck(hwnd);
  if (!ziel || ziel->w <= 2 * (GAP + BAND) || ziel->h <= 2 * (GAP + BAND)) {
    log("kein brauchbares Zielrechteck");
    return;
  }
  const bool innen = nach_innen(*ziel, arbeitsflaeche(hwnd));
  const Rechteck o = overlay_rect(*ziel, innen);
  const Blitzbild bild{o.w, o.h, aussen_radius(innen), akzent};
  blitzbild = &bild;
  struct Zuruecksetzen {
    ~Zuruecksetzen() { blitzbild = nullptr; }
  } zuruecksetzen;

  const User32& u = user32();
  const Zeichnen& gdi = zeichen_prototypen();
  const std::u16string name = klassenname(u"QuorvelZielrahmen_");
  WNDCLASS wc{};
  wc.lpfnWndProc = reinterpret_cast<std::uintptr_t>(static_cast<WNDPROC>(&wndproc));
  wc.hInstance = kernel32().GetModuleHandleW(nullptr);
  wc.lpszClassName = name.c_str();
  if (!u.RegisterClassW(&wc)) {
    log("RegisterClassW fehlgeschlagen");
    return;
  }
  Hwnd fenster = 0;
  try {
    fenster = u.CreateWindowExW(EX_STIL, name.c_str(), name.c_str(), WS_POPUP, o.x, o.y, o.w, o.h, 0, 0,
                                wc.hInstance, nullptr);
    if (!fenster) {
      log("CreateWindowExW fehlgeschlagen");
    } else {
      // Only the band is window: the target and the air around it lie in
      // the hole, so no click inside can land here. The same ring as the
      // band's outer edge, so the paint covers every pixel of the region.
      u.SetWindowRgn(fenster, ring_region(gdi, o.w, o.h, 0, BAND, bild.radius), false);
      u.SetLayeredWindowAttributes(fenster, 0, 0, LWA_ALPHA);
      u.ShowWindow(fenster, SW_SHOWNOACTIVATE);
      u.SetWindowPos(fenster, platform::HWND_TOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
      const Flanken f = flanken(dauer_ms, reduziert);
      const auto uhr = platform::clock();
      const double start = uhr->seconds();
      MSG msg{};
      for (;;) {
        // From the clock, not a step count: slow steps do not stretch it.
        const double t = (uhr->seconds() - start) * 1000.0;
        if (t >= f.gesamt) break;
        const auto a = static_cast<std::uint8_t>(std::nearbyint(deckkraft(t, f) * 255));
        u.SetLayeredWindowAttributes(fenster, 0, a, LWA_ALPHA);
        pumpen(u, msg);
        uhr->sleep_for(BLITZ_SCHRITT);
      }
    }
  } catch (const std::exception& e) {
    log(std::string("Ausfall (") + e.what() + ")");
  } catch (...) {
    log("Ausfall (unbekannt)");
  }
  try {
    if (fenster) u.DestroyWindow(fenster);
  } catch (...) {
  }
  try {
    u.UnregisterClassW(name.c_str(), wc.hInstance);
  } catch (...) {
  }
}

}  // namespace intern
}  // namespace quorvel::zielrahmen
