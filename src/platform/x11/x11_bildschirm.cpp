#include "platform/x11/x11_bildschirm.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

#include "platform/x11/connection.h"

namespace quorvel::platform::x11 {

struct Bildschirmzugang::Shm {
  XShmSegmentInfo info{};
  XImage* bild = nullptr;
  int breite = 0;
  int hoehe = 0;
};

namespace {

int grad(Rotation r) {
  if (r & RR_Rotate_90) return 90;
  if (r & RR_Rotate_180) return 180;
  if (r & RR_Rotate_270) return 270;
  return 0;
}

// Nearest-neighbour reduction of a 32-bit image; the fourth byte is made
// opaque on the way, whatever the server left in it.
void kopiere(const XImage& bild, int ziel_b, int ziel_h, std::span<std::uint8_t> ziel) {
  const int quell_b = bild.width, quell_h = bild.height;
  for (int zy = 0; zy < ziel_h; ++zy) {
    const int qy = static_cast<int>(static_cast<long long>(zy) * quell_h / ziel_h);
    const auto* zeile = reinterpret_cast<const std::uint8_t*>(bild.data) +
                        static_cast<std::size_t>(qy) * static_cast<std::size_t>(bild.bytes_per_line);
    std::uint8_t* aus = ziel.data() + static_cast<std::size_t>(zy) * static_cast<std::size_t>(ziel_b) * 4;
    if (ziel_b == quell_b) {
      std::memcpy(aus, zeile, static_cast<std::size_t>(ziel_b) * 4);
      for (int zx = 0; zx < ziel_b; ++zx) aus[zx * 4 + 3] = 0xFF;
      continue;
    }
    for (int zx = 0; zx < ziel_b; ++zx) {
      const int qx = static_cast<int>(static_cast<long long>(zx) * quell_b / ziel_b);
      std::memcpy(aus + zx * 4, zeile + qx * 4, 3);
      aus[zx * 4 + 3] = 0xFF;
    }
  }
}

bool bgrx(const XImage& bild) {
  return bild.bits_per_pixel == 32 && bild.byte_order == LSBFirst && bild.red_mask == 0xFF0000 &&
         bild.green_mask == 0xFF00 && bild.blue_mask == 0xFF;
}

}  // namespace

std::unique_ptr<Bildschirmzugang> Bildschirmzugang::open(const std::string& display) {
  auto verbindung = Connection::open(display);
  if (!verbindung) return nullptr;
  return std::unique_ptr<Bildschirmzugang>(new Bildschirmzugang(std::move(verbindung)));
}

Bildschirmzugang::Bildschirmzugang(std::shared_ptr<Connection> verbindung)
    : verbindung_(std::move(verbindung)), shm_(std::make_unique<Shm>()) {
  auto lock = verbindung_->lock();
  shm_ok_ = XShmQueryExtension(verbindung_->display()) == True;
}

Bildschirmzugang::~Bildschirmzugang() {
  auto lock = verbindung_->lock();
  shm_frei();
}

void Bildschirmzugang::shm_frei() {
  if (!shm_->bild) return;
  if (verbindung_->alive()) {
    XShmDetach(verbindung_->display(), &shm_->info);
    verbindung_->sync_errors();
  }
  XDestroyImage(shm_->bild);
  shmdt(shm_->info.shmaddr);
  shm_->bild = nullptr;
  shm_->breite = shm_->hoehe = 0;
}

bool Bildschirmzugang::shm_bereit(int breite, int hoehe) {
  if (shm_->bild && shm_->breite == breite && shm_->hoehe == hoehe) return true;
  shm_frei();
  Display* d = verbindung_->display();
  const int s = DefaultScreen(d);
  XImage* bild = XShmCreateImage(d, DefaultVisual(d, s), static_cast<unsigned>(DefaultDepth(d, s)), ZPixmap,
                                 nullptr, &shm_->info, static_cast<unsigned>(breite), static_cast<unsigned>(hoehe));
  if (!bild) return false;
  const std::size_t groesse = static_cast<std::size_t>(bild->bytes_per_line) * static_cast<std::size_t>(hoehe);
  shm_->info.shmid = shmget(IPC_PRIVATE, groesse, IPC_CREAT | 0600);
  if (shm_->info.shmid < 0) {
    XDestroyImage(bild);
    return false;
  }
  shm_->info.shmaddr = bild->data = static_cast<char*>(shmat(shm_->info.shmid, nullptr, 0));
  // Marked for removal at once: the segment goes with the last detach, also
  // when the program dies.
  shmctl(shm_->info.shmid, IPC_RMID, nullptr);
  if (shm_->info.shmaddr == reinterpret_cast<char*>(-1)) {
    bild->data = nullptr;
    XDestroyImage(bild);
    return false;
  }
  shm_->info.readOnly = False;
  XShmAttach(d, &shm_->info);
  if (verbindung_->sync_errors() != 0) {
    // A server on another machine cannot share our memory.
    XDestroyImage(bild);
    shmdt(shm_->info.shmaddr);
    shm_ok_ = false;
    return false;
  }
  shm_->bild = bild;
  shm_->breite = breite;
  shm_->hoehe = hoehe;
  return true;
}

std::vector<Monitor> Bildschirmzugang::monitore() {
  std::vector<Monitor> liste;
  auto lock = verbindung_->lock();
  if (!verbindung_->alive()) return liste;
  Display* d = verbindung_->display();
  const Window wurzel = DefaultRootWindow(d);
  int ereignis = 0, fehler = 0;
  if (!XRRQueryExtension(d, &ereignis, &fehler)) return liste;
  int anzahl = 0;
  XRRMonitorInfo* info = XRRGetMonitors(d, wurzel, True, &anzahl);
  if (!info) return liste;
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, wurzel);
  for (int i = 0; i < anzahl; ++i) {
    Monitor m;
    if (char* name = XGetAtomName(d, info[i].name)) {
      m.name = name;
      XFree(name);
    }
    m.x = info[i].x;
    m.y = info[i].y;
    m.breite = info[i].width;
    m.hoehe = info[i].height;
    m.haupt = info[i].primary != 0;
    if (res && info[i].noutput > 0) {
      if (XRROutputInfo* out = XRRGetOutputInfo(d, res, info[i].outputs[0])) {
        if (out->crtc) {
          if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(d, res, out->crtc)) {
            m.drehung = grad(crtc->rotation);
            XRRFreeCrtcInfo(crtc);
          }
        }
        XRRFreeOutputInfo(out);
      }
    }
    liste.push_back(std::move(m));
  }
  if (res) XRRFreeScreenResources(res);
  XRRFreeMonitors(info);
  return liste;
}

bool Bildschirmzugang::hole(int x, int y, int breite, int hoehe, int ziel_breite, int ziel_hoehe,
                            std::span<std::uint8_t> ziel) {
  if (breite <= 0 || hoehe <= 0 || ziel_breite <= 0 || ziel_hoehe <= 0) return false;
  if (ziel.size() != static_cast<std::size_t>(ziel_breite) * static_cast<std::size_t>(ziel_hoehe) * 4) return false;
  auto lock = verbindung_->lock();
  if (!verbindung_->alive()) return false;
  Display* d = verbindung_->display();
  const int s = DefaultScreen(d);
  if (x < 0 || y < 0 || x + breite > DisplayWidth(d, s) || y + hoehe > DisplayHeight(d, s)) return false;
  const Window wurzel = DefaultRootWindow(d);
  if (shm_ok_ && shm_bereit(breite, hoehe)) {
    const bool ok = XShmGetImage(d, wurzel, shm_->bild, x, y, AllPlanes) == True &&
                    verbindung_->sync_errors() == 0;
    if (ok && bgrx(*shm_->bild)) {
      kopiere(*shm_->bild, ziel_breite, ziel_hoehe, ziel);
      return true;
    }
    if (!ok) return false;
  }
  XImage* bild = XGetImage(d, wurzel, x, y, static_cast<unsigned>(breite), static_cast<unsigned>(hoehe),
                           AllPlanes, ZPixmap);
  verbindung_->sync_errors();
  if (!bild) return false;
  const bool passt = bgrx(*bild);
  if (passt) kopiere(*bild, ziel_breite, ziel_hoehe, ziel);
  XDestroyImage(bild);
  return passt;
}

std::optional<ZeigerBild> Bildschirmzugang::zeiger() {
  auto lock = verbindung_->lock();
  if (!verbindung_->alive()) return std::nullopt;
  Display* d = verbindung_->display();
  int ereignis = 0, fehler = 0;
  if (!XFixesQueryExtension(d, &ereignis, &fehler)) return std::nullopt;
  XFixesCursorImage* bild = XFixesGetCursorImage(d);
  if (!bild) return std::nullopt;
  ZeigerBild z;
  z.x = bild->x;
  z.y = bild->y;
  z.hot_x = bild->xhot;
  z.hot_y = bild->yhot;
  z.breite = bild->width;
  z.hoehe = bild->height;
  z.serial = bild->cursor_serial;
  const std::size_t n = static_cast<std::size_t>(bild->width) * bild->height;
  z.bgra.resize(n * 4);
  // Xlib hands each ARGB pixel in an unsigned long.
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned long p = bild->pixels[i];
    z.bgra[i * 4 + 0] = static_cast<std::uint8_t>(p & 0xFF);
    z.bgra[i * 4 + 1] = static_cast<std::uint8_t>((p >> 8) & 0xFF);
    z.bgra[i * 4 + 2] = static_cast<std::uint8_t>((p >> 16) & 0xFF);
    z.bgra[i * 4 + 3] = static_cast<std::uint8_t>((p >> 24) & 0xFF);
  }
  XFree(bild);
  return z;
}

}  // namespace quorvel::platform::x11
