#include "sessions/screen/vorschau_qt/vorschau_faden.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "core/logging.h"
#include "sessions/screen/bildschirm_vorschau/groessen.h"
#include "platform/backend.h"
#include "platform/dxgi.h"
#include "platform/gui_api.h"
#include "sessions/screen/vorschau_qt/gdi_abgriff.h"
#include "sessions/screen/vorschau_qt/schnell_abgriff.h"
#include "sessions/screen/vorschau_qt/x11_abgriff.h"
#include "watch/qt/sichtbarkeit.h"

namespace quorvel::bildschirm_vorschau {

namespace {

logging::Channel& log() { return logging::get("bildschirm_vorschau"); }

const char* const FADEN_NAME = "bildschirm-vorschau";

double monoton_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string fehler_text(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unbekannt";
  }
}

}  // namespace

std::unique_ptr<Abgriff> standard_abgriff() {
  // The plain grab: GDI on the simulated desktop, the X server's otherwise.
  std::unique_ptr<Abgriff> schlicht;
  if (platform::simulated_desktop()) {
    schlicht = std::make_unique<GdiAbgriff>();
  } else {
    schlicht = std::make_unique<X11Abgriff>();
  }
  // Desktop Duplication first wherever the graphics stack offers it.
  if (platform::dxgi::laden()) return std::make_unique<SchnellAbgriff>(std::move(schlicht));
  return schlicht;
}

std::optional<Signatur> schirm_signatur(platform::GuiApi* gui) {
  try {
    std::shared_ptr<platform::GuiApi> eigene;
    if (!gui) gui = (eigene = platform::gui_api()).get();
    if (!gui) return std::nullopt;
    Signatur sig;
    const auto r = gui->enum_display_monitors(
        0, nullptr,
        [&sig](platform::Handle, platform::Handle, const platform::RECT& m, std::intptr_t) {
          sig.push_back({m.left, m.top, m.right, m.bottom});
          return 1;
        },
        0);
    if (!r.ok()) return std::nullopt;
    return sig;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

double faden_cpu_s() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Umgebung mit_standard(Umgebung u) {
  // The desktop's own: its monitors, its grab and its lock state.
  if (!u.fabrik) u.fabrik = standard_abgriff;
  if (!u.signatur && !u.bildschirme) u.signatur = [] { return schirm_signatur(); };
  if (!u.bildschirme) u.bildschirme = [] { return bild_aufnahme_daza::bildschirme(); };
  if (!u.gesperrt) u.gesperrt = [] { return sichtbarkeit::sitzung_gesperrt(); };
  if (!u.signatur) u.signatur = [] { return std::optional<Signatur>{}; };
  if (!u.uhr) u.uhr = monoton_s;
  if (!u.cpu) u.cpu = faden_cpu_s;
  if (!u.auf_weg) u.auf_weg = [] {};
  return u;
}

std::shared_ptr<VorschauFaden> VorschauFaden::erzeuge(Umgebung umgebung) {
  return std::shared_ptr<VorschauFaden>(new VorschauFaden(mit_standard(std::move(umgebung))));
}

VorschauFaden::VorschauFaden(Umgebung umgebung) : u_(std::move(umgebung)) {}

VorschauFaden::~VorschauFaden() {
  // The running thread co-owns the object, so the last owner is either no
  // thread at all or the thread itself on its way out.
  if (faden_.joinable()) {
    if (faden_.get_id() == std::this_thread::get_id()) {
      faden_.detach();
    } else {
      faden_.join();
    }
  }
}

void VorschauFaden::setze(std::optional<bool> aktiv, std::optional<SchirmWahl> wahl, std::optional<double> rate,
                          std::optional<Welt> welt, std::optional<std::uint32_t> farbe) {
  bool wecken = false;
  {
    std::lock_guard lock(sperre_);
    if (aktiv && *aktiv != aktiv_) {
      aktiv_ = *aktiv;
      wecken = true;
    }
    if (wahl && *wahl != wahl_) {
      wahl_ = *wahl;
      wecken = true;
    }
    if (rate) {
      const int neu = begrenze_rate(*rate);
      if (neu != rate_) rate_ = neu;
    }
    if (welt && *welt != welt_) {
      if (welt->sichtbar != welt_.sichtbar) wecken = true;
      welt_ = *welt;
    }
    if (farbe && *farbe != farbe_) farbe_ = *farbe;
    if (wecken) neu_ = true;
  }
  if (wecken) {
    {
      std::lock_guard lock(sperre_);
      wach_ = true;
    }
    wach_bed_.notify_all();
    _starte();
  }
}

void VorschauFaden::_starte() {
  std::lock_guard lock(sperre_);
  if (faden_gestartet_ || halt_.load()) return;
  if (!(aktiv_ && welt_.sichtbar)) return;
  faden_gestartet_ = true;
  faden_ = std::thread([selbst = shared_from_this()] { selbst->_lauf(); });
  // The system keeps 15 bytes of a thread's name; the logs carry it whole.
  const std::string kurz = std::string(FADEN_NAME).substr(0, 15);
  pthread_setname_np(faden_.native_handle(), kurz.c_str());
}

bool VorschauFaden::laeuft_faden() const {
  std::lock_guard lock(sperre_);
  return faden_gestartet_ && !faden_zu_ende_.load();
}

void VorschauFaden::_lauf() {
  try {
    while (!halt_.load()) {
      const double warte = schritt();
      std::unique_lock lock(sperre_);
      wach_bed_.wait_for(lock, std::chrono::duration<double>(std::max(0.0, warte)),
                         [this] { return wach_ || halt_.load(); });
      wach_ = false;
    }
  } catch (const ElementWeg&) {
    log().debug("Vorschau-Faden: Element nicht mehr da");
  } catch (...) {
    log().error("Vorschau-Faden abgestuerzt: {}", fehler_text(std::current_exception()));
    try {
      _melde(STATUS_FEHLER, "abgestuerzt");
    } catch (...) {
    }
  }
  _schliesse_abgriff();
  faden_zu_ende_.store(true);
}

void VorschauFaden::beenden() {
  halt_.store(true);
  {
    std::lock_guard lock(sperre_);
    wach_ = true;
  }
  wach_bed_.notify_all();
  std::thread::id id;
  {
    std::lock_guard lock(sperre_);
    if (!faden_gestartet_) return;
    id = faden_.get_id();
  }
  if (id == std::this_thread::get_id()) return;
  // At most two seconds; a thread still busy ends before its next pass and
  // keeps the object alive until then.
  const auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!faden_zu_ende_.load() && std::chrono::steady_clock::now() < frist) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::lock_guard lock(sperre_);
  if (faden_.joinable() && faden_zu_ende_.load()) {
    faden_.join();
  } else if (faden_.joinable()) {
    faden_.detach();
  }
}

std::pair<std::string, std::string> VorschauFaden::status() const {
  std::lock_guard lock(sperre_);
  return {status_, grund_};
}

void VorschauFaden::_melde(const std::string& status, const std::string& grund) {
  {
    std::lock_guard lock(sperre_);
    if (status == status_ && grund == grund_) return;
    status_ = status;
    grund_ = grund;
  }
  if (u_.auf_status) u_.auf_status(status, grund);
}

void VorschauFaden::_ruhe(const std::string& grund) {
  const bool lief = status().first == STATUS_LAEUFT;
  if (letzt_ || lief) {
    if (u_.auf_bild) u_.auf_bild(QImage());
  }
  letzt_.reset();
  gleich_ = 0;
  regler_.zuruecksetzen();
  _schliesse_abgriff();
  _melde(STATUS_KEIN_BILD, grund);
}

void VorschauFaden::_schliesse_abgriff() {
  std::unique_ptr<Abgriff> alt = std::move(abgriff_);
  if (!alt) return;
  try {
    alt->schliesse();
  } catch (...) {
    log().debug("Abgriff nicht sauber geschlossen: {}", fehler_text(std::current_exception()));
  }
}

std::optional<Bildschirm> VorschauFaden::_schirm(const SchirmWahl& wahl, bool neu) {
  const std::optional<Signatur> sig = u_.signatur();
  if (!liste_ || sig != liste_signatur_ || (neu && !sig)) {
    try {
      liste_ = u_.bildschirme();
    } catch (...) {
      log().warning("Bildschirmliste nicht lesbar: {}", fehler_text(std::current_exception()));
      liste_ = std::vector<Bildschirm>{};
    }
    liste_signatur_ = sig;
  }
  return waehle_bildschirm(*liste_, wahl);
}

std::tuple<Roh, int, int> VorschauFaden::_hole(const Bildschirm& s, const Welt& welt, std::uint32_t farbe) {
  if (!abgriff_) abgriff_ = u_.fabrik();
  if (!abgriff_) throw std::runtime_error("kein Abgriff");
  abgriff_->setze_bildschirm(s.name);
  const auto [zb, zh] = hol_groesse(s.breite, s.hoehe);
  const Schirm quelle{s.x, s.y, s.breite, s.hoehe};
  const auto abdeck = abdeck_rechtecke(welt.fenster, quelle, Ziel{zb, zh});
  Roh roh = abgriff_->hole(quelle, Ziel{zb, zh}, abdeck, farbe);
  return {std::move(roh), zb, zh};
}

bool VorschauFaden::_neues_bild(const Roh& roh) const {
  if (!letzt_) return true;
  if (const auto* bild = std::get_if<QImage>(&roh)) {
    const auto* alt = std::get_if<QImage>(&*letzt_);
    return !alt || alt->cacheKey() != bild->cacheKey();
  }
  const auto& bytes = std::get<RohBytes>(roh);
  const auto* alt = std::get_if<RohBytes>(&*letzt_);
  if (!alt) return true;
  if (*alt == bytes) return false;
  if (!*alt || !bytes) return *alt != bytes;
  return **alt != *bytes;
}

QImage VorschauFaden::_bild(const Roh& roh, int zb, int zh, const Bildschirm& schirm) {
  const auto [tb, th] = vorschau_groesse(schirm.breite, schirm.hoehe);
  if (const auto* bild = std::get_if<QImage>(&roh)) {
    if (bild->width() == tb && bild->height() == th) return *bild;
    return bild->scaled(tb, th, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  const auto& bytes = std::get<RohBytes>(roh);
  const std::size_t noetig = static_cast<std::size_t>(zb) * static_cast<std::size_t>(zh) * 4;
  if (!bytes || bytes->size() != noetig) throw std::length_error("Rohbild hat die falsche Groesse");
  // Format_RGB32 is 0xffRRGGBB: the fourth byte must be 0xFF, so the copy
  // sets it whatever the grabber left there.
  QImage voll(zb, zh, QImage::Format_RGB32);
  for (int y = 0; y < zh; ++y) {
    auto* zeile = voll.scanLine(y);
    std::memcpy(zeile, bytes->data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(zb) * 4,
                static_cast<std::size_t>(zb) * 4);
    for (int x = 0; x < zb; ++x) zeile[x * 4 + 3] = 0xFF;
  }
  if (tb == zb && th == zh) return voll;
  return voll.scaled(tb, th, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

double VorschauFaden::schritt() {
  bool aktiv, neu;
  SchirmWahl wahl;
  int wunsch;
  Welt welt;
  std::uint32_t farbe;
  {
    std::lock_guard lock(sperre_);
    aktiv = aktiv_;
    wahl = wahl_;
    wunsch = rate_;
    welt = welt_;
    farbe = farbe_;
    neu = neu_;
    neu_ = false;
  }
  const double jetzt = u_.uhr();
  if (!aktiv || !welt.sichtbar) {
    _ruhe("pausiert");
    return RUHE_WARTE_S;
  }
  if (!neu && jetzt < faellig_) return faellig_ - jetzt;
  if (u_.gesperrt()) {
    _ruhe("gesperrt");
    faellig_ = jetzt + 0.5;
    return 0.5;
  }
  const auto schirm = _schirm(wahl, neu);
  if (!schirm) {
    _ruhe("weg");
    if (!weg_gemeldet_) {
      weg_gemeldet_ = true;
      u_.auf_weg();
    }
    faellig_ = jetzt + 0.5;
    return 0.5;
  }
  weg_gemeldet_ = false;
  regler_.setze_wunsch(wunsch);
  const double cpu0 = u_.cpu();
  const double t0 = u_.uhr();
  const bool erstes = !abgriff_;
  std::optional<std::tuple<Roh, int, int>> ergebnis;
  try {
    ergebnis = _hole(*schirm, welt, farbe);
  } catch (const ElementWeg&) {
    throw;
  } catch (...) {
    ++fehler_;
    log().debug("Vorschau: Abgriff gescheitert ({}): {}", fehler_, fehler_text(std::current_exception()));
    _schliesse_abgriff();
    if (fehler_ >= 3) {
      if (letzt_) {
        if (u_.auf_bild) u_.auf_bild(QImage());
        letzt_.reset();
      }
      _melde(STATUS_FEHLER, "abgriff");
    }
    const double warte = std::min(3.0, 0.25 * std::pow(2.0, std::min(fehler_, 4)));
    faellig_ = u_.uhr() + warte;
    return warte;
  }
  auto& [roh, zb, zh] = *ergebnis;
  fehler_ = 0;
  ++bilder_;
  if (_neues_bild(roh)) {
    letzt_ = roh;
    gleich_ = 0;
    if (u_.auf_bild) u_.auf_bild(_bild(roh, zb, zh, *schirm));
  } else {
    ++gleich_;
  }
  _melde(STATUS_LAEUFT, "");
  if (!erstes) regler_.messe(std::max(0.0, u_.cpu() - cpu0), t0);
  const double basis = 1.0 / std::max(static_cast<double>(RATE_MIN), regler_.rate());
  const bool dd = abgriff_ && abgriff_->weg() == "dd";
  const double abstand =
      dd ? basis : std::min(std::max(basis, RUHE_MAX_S), basis * (1 + gleich_ / RUHE_AB));
  faellig_ = t0 + abstand;
  return std::max(0.0, faellig_ - u_.uhr());
}

}  // namespace quorvel::bildschirm_vorschau
