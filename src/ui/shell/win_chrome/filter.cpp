#include "ui/shell/win_chrome/filter.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <cmath>

#include "platform/native_dispatch.h"
#include "ui/shell/win_chrome/bindung.h"
#include "ui/shell/window_intern.h"

namespace quorvel::ui_qml::win_chrome {
using bindung::als_rechteck;

namespace {

std::uint32_t& registriert() {
  static std::uint32_t nummer = 0;
  return nummer;
}

// A registered number cannot collide with one of Qt or a library, as a
// number of the application range could.
constexpr char16_t NACHPRUEF_NAME[] = u"QuorvelVollbildNachpruefen";

int wort(std::intptr_t lparam, int verschiebung) {
  return static_cast<std::int16_t>((static_cast<std::uintptr_t>(lparam) >> verschiebung) & 0xFFFF);
}

// The window system hands our windows' messages to Qt's native filters, as
// a window procedure does on Windows.
void an_qt_anschliessen() {
  platform::set_native_dispatcher([](platform::MSG& m, std::intptr_t* result) {
    QCoreApplication* app = QCoreApplication::instance();
    QAbstractEventDispatcher* verteiler = app ? QAbstractEventDispatcher::instance(app->thread()) : nullptr;
    qintptr antwort = 0;
    const bool beantwortet = verteiler && verteiler->filterNativeEvent("windows_generic_MSG", &m, &antwort);
    *result = antwort;
    return beantwortet;
  });
}

}  // namespace

std::uint32_t nachpruef_nachricht() {
  if (registriert() == 0) {
    registriert() = bindung::bewacht(std::uint32_t{0}, [] {
      return bindung::user32()->register_window_message(NACHPRUEF_NAME).value;
    });
  }
  return registriert();
}

WinChrome::WinChrome(QWindow& fenster, Ausnahmen ausnahmen, InstallOptionen optionen,
                     std::shared_ptr<platform::ChromeApi> user32, std::uint32_t nachpruef_msg)
    : win_(&fenster),
      hwnd_(static_cast<Hwnd>(fenster.winId())),
      ausnahmen_(std::move(ausnahmen)),
      optionen_(std::move(optionen)),
      user32_(std::move(user32)),
      nachpruef_msg_(nachpruef_msg) {}

bool WinChrome::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) {
  if (eventType != "windows_generic_MSG" || !message) return false;
  auto* m = static_cast<platform::MSG*>(message);
  if (m->hwnd != hwnd_) return false;
  // No failure leaves the filter: the message then goes on as if unseen.
  try {
    const auto a = antwort(*m);
    if (!a) return false;
    if (result) *result = *a;
    return true;
  } catch (...) {
    intern::log().log(logging::Level::Error, "[fenster] Fensternachricht nicht beantwortet");
    return false;
  }
}

std::optional<std::intptr_t> WinChrome::antwort(platform::MSG& m) {
  using namespace platform;
  const std::uint32_t nr = m.message;
  if (nachpruef_msg_ != 0 && nr == nachpruef_msg_) {
    nachpruefung_offen_ = false;
    if (vollbild_nachpruefen(hwnd_)) melden(optionen_.on_state, "Zustand");
    return 0;
  }
  switch (nr) {
    case WM_STYLECHANGING:
      if (static_cast<std::intptr_t>(m.wParam) == GWL_STYLE && m.lParam) {
        auto* stil = reinterpret_cast<STYLESTRUCT*>(m.lParam);
        const std::intptr_t neu = static_cast<std::int32_t>(stil->styleNew);
        stil->styleNew = static_cast<std::uint32_t>(stil_ergaenzung(neu));
      }
      return std::nullopt;
    case WM_NCHITTEST: {
      const std::intptr_t zone = hittest(m.lParam);
      hover(zone == HTMAXBUTTON);
      return zone;
    }
    case WM_NCMOUSELEAVE:
      hover(false);
      return std::nullopt;
    case WM_CAPTURECHANGED:
      max_gedrueckt_ = false;
      return std::nullopt;
    case WM_GETMINMAXINFO:
      if (m.lParam) minmax(reinterpret_cast<MINMAXINFO*>(m.lParam));
      return std::nullopt;
    case WM_WINDOWPOSCHANGING:
      if (m.lParam) taskleisten_luft_setzen(reinterpret_cast<WINDOWPOS*>(m.lParam));
      return std::nullopt;
    case WM_DISPLAYCHANGE:
    case WM_DPICHANGED:
      vollbild_schirm_wechselte(hwnd_);
      if (vollbild_nachfuehren(hwnd_)) melden(optionen_.on_state, "Zustand");
      nachpruefung_bestellen();
      return std::nullopt;
    case WM_SIZE:
    case WM_MOVE:
      // At once, so the owner learns of what Windows did by itself; the
      // rectangle tells the truth only after every sent message, hence the
      // posted re-check.
      melden(optionen_.on_state, "Zustand");
      nachpruefung_bestellen();
      return std::nullopt;
    default: break;
  }
  if (nr == WM_NCLBUTTONDOWN && m.wParam == static_cast<std::uintptr_t>(HTMAXBUTTON)) {
    max_gedrueckt_ = true;
    return 0;
  }
  if (nr == WM_NCLBUTTONUP && m.wParam == static_cast<std::uintptr_t>(HTMAXBUTTON)) {
    const bool klick = std::exchange(max_gedrueckt_, false);
    if (klick) melden(optionen_.on_maxclick, "Maximieren");
    return 0;
  }
  if (nr == WM_NCCALCSIZE && nccalcsize_antwort(m.wParam)) return 0;
  if (nr == WM_SYSCOMMAND) {
    if (const auto befehl = systemmenue_befehl(m.wParam, ist_vollbild(hwnd_), ist_minimiert(hwnd_))) {
      if (*befehl == Befehl::vollbild_aus) {
        vollbild_aus(hwnd_);
        melden(optionen_.on_state, "Zustand");
      }
      return 0;
    }
  }
  const auto geste = systemmenue_geste(nr, m.wParam, m.lParam);
  if (!geste) return std::nullopt;
  if (*geste == Geste::rechtsklick) {
    menue(wort(m.lParam, 0), wort(m.lParam, 16));
  } else if (*geste == Geste::tastatur) {
    const RECT r = user32_->get_window_rect(hwnd_).value;
    menue(r.left, r.top + static_cast<int>(optionen_.titlebar * dpr()));
  }
  return 0;
}

std::intptr_t WinChrome::hittest(std::intptr_t lparam) {
  const platform::RECT r = user32_->get_window_rect(hwnd_).value;
  ZonenOptionen o;
  try {
    if (ausnahmen_) o.ausnahmen = ausnahmen_();
  } catch (...) {
    o.ausnahmen.clear();
  }
  try {
    if (optionen_.get_maxbutton) o.maxknopf = optionen_.get_maxbutton();
  } catch (...) {
    o.maxknopf.reset();
  }
  o.vollbild = ist_vollbild(hwnd_);
  o.dpr = dpr();
  o.ecke = optionen_.ecke;
  return hittest_zone(wort(lparam, 0) - r.left, wort(lparam, 16) - r.top, r.right - r.left, r.bottom - r.top,
                      optionen_.border, optionen_.titlebar, ist_maximiert(hwnd_), o);
}

void WinChrome::minmax(platform::MINMAXINFO* info) {
  const double f = dpr();
  if (win_) info->ptMinTrackSize = {static_cast<int>(win_->minimumWidth() * f), static_cast<int>(win_->minimumHeight() * f)};
  const auto arbeit = arbeitsflaeche_fuer(hwnd_);
  const auto schirm = bildschirm_rect(hwnd_);
  if (!arbeit || !schirm || (*arbeit)[2] <= 0 || (*arbeit)[3] <= 0 || (*schirm)[2] <= 0 || (*schirm)[3] <= 0) return;
  const Ltrb r = taskleisten_luft(ltrb(*arbeit), ltrb(*schirm), versteckte_taskleiste(hwnd_));
  // Relative to the monitor's corner, so a second monitor maximises on itself.
  info->ptMaxPosition = {r[0] - (*schirm)[0], r[1] - (*schirm)[1]};
  info->ptMaxSize = {r[2] - r[0], r[3] - r[1]};
}

void WinChrome::taskleisten_luft_setzen(platform::WINDOWPOS* pos) {
  // A real fullscreen window is meant to cover its monitor; only a
  // maximised one gives the pixel up.
  if ((pos->flags & platform::SWP_NOSIZE) || !ist_maximiert(hwnd_)) return;
  const auto schirm = bildschirm_rect(hwnd_);
  if (!schirm) return;
  const Ltrb monitor = ltrb(*schirm);
  int x = pos->x, y = pos->y;
  if (pos->flags & platform::SWP_NOMOVE) {
    if (pos->cx >= (*schirm)[2] && pos->cy >= (*schirm)[3]) {
      x = monitor[0], y = monitor[1];
    } else {
      const platform::RECT jetzt = user32_->get_window_rect(hwnd_).value;
      x = jetzt.left, y = jetzt.top;
    }
  }
  const Ltrb vorschlag{x, y, x + pos->cx, y + pos->cy};
  if (!deckt_den_schirm(vorschlag, monitor)) return;
  const auto kante = versteckte_taskleiste(hwnd_);
  if (!kante) return;
  const Ltrb r = taskleisten_luft(vorschlag, monitor, kante);
  if (r == vorschlag) return;
  pos->x = r[0];
  pos->y = r[1];
  pos->cx = r[2] - r[0];
  pos->cy = r[3] - r[1];
  pos->flags &= ~platform::SWP_NOMOVE;
}

void WinChrome::hover(bool an) {
  if (an == max_hover_) return;
  max_hover_ = an;
  // Windows sends no leave unasked: a pointer leaving over the top right
  // corner would leave the button lit.
  if (an) maus_verfolgen(hwnd_);
  if (optionen_.on_hover) intern::am_rand("Hover", [&] { optionen_.on_hover(an); });
}

void WinChrome::menue(int x, int y) {
  // The menu runs its own message loop, in which further gestures reach
  // this filter; one menu is enough.
  if (menue_offen_) return;
  menue_offen_ = true;
  struct Zu {
    bool& offen;
    ~Zu() { offen = false; }
  } zu{menue_offen_};
  systemmenue_zeigen(hwnd_, x, y);
}

double WinChrome::dpr() const {
  const double f = win_ ? win_->devicePixelRatio() : 0.0;
  return std::isfinite(f) && f > 0 ? f : 1.0;
}

void WinChrome::nachpruefung_bestellen() {
  if (nachpruefung_offen_ || nachpruef_msg_ == 0) return;
  try {
    if (user32_->post_message(hwnd_, nachpruef_msg_, 0, 0).value) nachpruefung_offen_ = true;
  } catch (...) {
  }
}

void WinChrome::melden(const std::function<void()>& rueckruf, const char* name) {
  if (rueckruf) intern::am_rand(name, rueckruf);
}

Filter install(QCoreApplication& app, QWindow& fenster, Ausnahmen ausnahmen, const InstallOptionen& optionen) {
  auto user32 = platform::chrome_api();
  if (!user32) return nullptr;
  an_qt_anschliessen();
  auto filter = std::make_shared<WinChrome>(fenster, std::move(ausnahmen), optionen, user32, nachpruef_nachricht());
  app.installNativeEventFilter(filter.get());
  // Qt gives a frameless window none of these, and without them SW_MAXIMIZE,
  // Win+Arrow and the taskbar menu do nothing.
  stil_ergaenzen(filter->hwnd(), PFLICHT_STILE);
  rahmen_setzen(filter->hwnd());
  return filter;
}

}  // namespace quorvel::ui_qml::win_chrome
