#include <openssl/rand.h>

#include <unistd.h>

#include <cstdio>

#include "core/call_stack.h"
#include "core/logging.h"
#include "files/eingaenge/pc_ton/zustand.h"
#include "files/eingaenge/zwischenablage_dateien.h"

// The run's lifecycle: start with its checks and the patient source, stop,
// the finishing step, cancel and the state changes.
namespace quorvel::eingaenge::pc_ton {

namespace fs = std::filesystem;

namespace {

logging::Channel& log() { return logging::get("quorvel.eingaenge"); }

std::string acht_hex() {
  unsigned char b[4] = {};
  if (RAND_bytes(b, sizeof b) != 1) throw std::system_error(std::make_error_code(std::errc::io_error));
  char t[9];
  std::snprintf(t, sizeof t, "%02x%02x%02x%02x", b[0], b[1], b[2], b[3]);
  return t;
}

// The raw recording is this user's alone: the inputs' private folder, which
// the clipboard's pasted audio shares.
fs::path eigener_zwischenordner() { return zwischenablage_dateien::temp_ordner(); }

void schreiber_beenden(Lauf& l, std::optional<double> frist) {
  {
    std::lock_guard s(l.schreib_m);
    l.schreib_ende = true;
  }
  l.schreib_cv.notify_all();
  l.schreiber.beenden(frist);
}

}  // namespace

PcTonMitschrift::PcTonMitschrift(Erkenne erkenne, Optionen opt) : z_(std::make_shared<Zustand>()) {
  z_->erkenne = std::move(erkenne);
  z_->opt = std::move(opt);
  z_->zordner = z_->opt.zwischen_ordner.empty() ? eigener_zwischenordner() : z_->opt.zwischen_ordner;
}

PcTonMitschrift::~PcTonMitschrift() {
  z_->abgemeldet = true;
  abbrechen();
  std::shared_ptr<Lauf> l;
  {
    std::lock_guard g(z_->z_m);
    l = z_->lauf;
  }
  for (Faden* f : {&l->grenze, &l->abschluss, &l->arbeiter, &l->schreiber}) f->loslassen();
}

void PcTonMitschrift::Zustand::setze(std::string_view neu, const std::optional<std::string>& code) {
  {
    std::lock_guard l(z_m);
    zustand = std::string(neu);
    if (code) fehler = code;
  }
  if (!opt.bei_zustand || abgemeldet.load()) return;
  try {
    opt.bei_zustand(std::string(neu), code);
  } catch (const std::exception& e) {
    log().error("PC-Ton: Rückruf Zustand ({})", call_stack::type_name(e));
  } catch (...) {
    log().error("PC-Ton: Rückruf Zustand");
  }
}

void PcTonMitschrift::Zustand::code_setzen(const std::string& code, bool ueberschreiben) {
  std::lock_guard l(z_m);
  if (ueberschreiben || !fehler) fehler = code;
}

void PcTonMitschrift::start() {
  auto& z = *z_;
  std::lock_guard s(z.start_m);
  std::shared_ptr<Lauf> alt;
  {
    std::lock_guard l(z.z_m);
    if (z.zustand == STARTET || z.zustand == LAEUFT || z.zustand == STOPPT) return;
    alt = z.lauf;
  }
  if (z.opt.belegt && z.opt.belegt()) {
    z.setze(FEHLER, "belegt");
    throw MitschriftFehler("belegt");
  }
  if (!z.erkenne) {
    z.setze(FEHLER, "nicht_bereit");
    throw MitschriftFehler("nicht_bereit");
  }
  // What the last run started ends before the next one begins.
  for (Faden* f : {&alt->grenze, &alt->abschluss, &alt->arbeiter, &alt->schreiber}) f->beenden(std::nullopt);

  auto neu = std::make_shared<Lauf>();
  {
    std::lock_guard l(z.z_m);
    z.lauf = neu;
    z.fehler.reset();
    z.gespeichert.reset();
  }
  {
    std::lock_guard l(z.satz_m);
    z.saetze.clear();
  }
  z.setze(STARTET);

  std::error_code ec = z.opt.zwischen_ordner.empty() ? file_ops::create_private_directory(z.zordner)
                                                      : file_ops::create_directories(z.zordner);
  if (!ec) {
    try {
      const fs::path pfad = z.zordner / ("pc-ton-lauf-" + acht_hex() + ".wav");
      ec = neu->wav.oeffnen(pfad);
      if (!ec || fs::exists(pfad)) {
        std::lock_guard l(z.z_m);
        z.wav_pfad = pfad;
      }
    } catch (const std::system_error& e) {
      ec = e.code();
    }
  }
  if (ec) {
    z.wav_schliessen(*neu);
    z.aufraeumen_datei();
    z.setze(FEHLER, "platte_voll");
    throw MitschriftFehler("platte_voll");
  }

  auto self = z_;
  neu->schreiber.starten("pcton-schreiben", [self, neu] { self->schreiben_lauf(neu); });
  neu->arbeiter.starten("pcton-erkennung", [self, neu] { self->erkennen(neu); });

  std::unique_ptr<Tonquelle> quelle;
  std::exception_ptr letzter;
  for (int versuch = 1; versuch <= START_VERSUCHE && !quelle; ++versuch) {
    std::unique_ptr<Tonquelle> q;
    try {
      std::weak_ptr<Zustand> schwach = z_;
      q = z.opt.tonquelle([schwach, neu](const float* b, std::size_t n) {
        if (auto zz = schwach.lock()) zz->auf_ton(neu, b, n);
      });
      if (!q) throw std::runtime_error("keine Tonquelle");
      q->start();
      quelle = std::move(q);
    } catch (const std::exception& e) {
      letzter = std::current_exception();
      log().info("PC-Ton: Start Versuch {} von {} fehlgeschlagen ({})", versuch, START_VERSUCHE,
                 call_stack::type_name(e));
      if (q) {
        try {
          q->stop();
        } catch (...) {
        }
      }
    }
  }
  if (!quelle) {
    std::string art = "unbekannt";
    try {
      std::rethrow_exception(letzter);
    } catch (const std::exception& e) {
      art = call_stack::type_name(e);
    }
    log().warning("PC-Ton: Mitschnitt geht nicht auf ({})", art);
    neu->halt.set();
    {
      std::lock_guard l(neu->sperre);
      neu->ton_ende = true;
    }
    neu->arbeiter.beenden(2.0);
    schreiber_beenden(*neu, 2.0);
    z.wav_schliessen(*neu);
    z.aufraeumen_datei();
    z.setze(FEHLER, "kein_ton");
    throw MitschriftFehler("kein_ton");
  }
  bool laeuft = false;
  {
    std::lock_guard l(z.z_m);
    if (z.zustand == STARTET && z.lauf == neu) {
      z.quelle = std::move(quelle);
      laeuft = true;
    }
  }
  if (laeuft) {
    z.setze(LAEUFT);
  } else if (quelle) {
    // A limit stopped the run while the source was opening.
    try {
      quelle->stop();
    } catch (...) {
    }
  }
}

void PcTonMitschrift::Zustand::quelle_stoppen() {
  std::unique_ptr<Tonquelle> q;
  {
    std::lock_guard l(z_m);
    q = std::move(quelle);
  }
  if (!q) return;
  try {
    q->stop();
  } catch (const std::exception& e) {
    log().error("PC-Ton: Stoppen ({})", call_stack::type_name(e));
  } catch (...) {
    log().error("PC-Ton: Stoppen");
  }
}

void PcTonMitschrift::stop() { z_->stop(); }

void PcTonMitschrift::Zustand::stop() {
  std::shared_ptr<Lauf> l;
  {
    std::lock_guard g(z_m);
    if (zustand != STARTET && zustand != LAEUFT) return;
    zustand = std::string(STOPPT);
    l = lauf;
  }
  if (opt.bei_zustand && !abgemeldet.load()) {
    try {
      opt.bei_zustand(std::string(STOPPT), std::nullopt);
    } catch (...) {
      log().error("PC-Ton: Rückruf Zustand");
    }
  }
  quelle_stoppen();
  auto self = shared_from_this();
  l->abschluss.starten("pcton-abschluss", [self, l] { self->abschliessen(l); });
}

void PcTonMitschrift::Zustand::abschliessen(const std::shared_ptr<Lauf>& l) {
  {
    std::lock_guard g(l->sperre);
    abschnitt_schneiden(*l);
    roh_abgeben(*l);
    l->ton_ende = true;
  }
  schreiber_beenden(*l, std::nullopt);
  l->arbeiter.beenden(std::nullopt);
  wav_schliessen(*l);
  // A cancel during the finishing has the last word: the run is gone.
  bool aktuell = false;
  std::optional<std::string> code;
  {
    std::lock_guard g(z_m);
    aktuell = lauf == l && !l->abgebrochen.load();
    code = fehler;
  }
  if (!aktuell) return;
  setze(FERTIG, code);
  l->fertig.set();
}

bool PcTonMitschrift::warte(std::optional<double> timeout) {
  std::shared_ptr<Lauf> l;
  {
    std::lock_guard g(z_->z_m);
    l = z_->lauf;
  }
  if (!timeout) {
    while (!l->fertig.wait_for(std::chrono::hours(1))) {
    }
    return true;
  }
  return l->fertig.wait_for(std::chrono::duration<double>(std::max(0.0, *timeout)));
}

void PcTonMitschrift::abbrechen() {
  auto& z = *z_;
  std::lock_guard s(z.start_m);
  std::shared_ptr<Lauf> l;
  {
    std::lock_guard g(z.z_m);
    l = z.lauf;
  }
  l->abgebrochen = true;
  l->halt.set();
  z.quelle_stoppen();
  {
    std::lock_guard g(l->sperre);
    l->ton_ende = true;
  }
  l->arbeiter.beenden(2.0);
  if (!l->abschluss.ist_dieser()) schreiber_beenden(*l, 2.0);
  z.wav_schliessen(*l);
  z.aufraeumen_datei();
  z.setze(BEREIT);
}

bool PcTonMitschrift::soll_halten() const {
  std::lock_guard g(z_->z_m);
  return z_->lauf->halt.is_set();
}

std::string PcTonMitschrift::zustand() const { return z_->zustand_jetzt(); }

std::optional<std::string> PcTonMitschrift::fehler() const {
  std::lock_guard g(z_->z_m);
  return z_->fehler;
}

double PcTonMitschrift::dauer_s() const {
  std::shared_ptr<Lauf> l;
  {
    std::lock_guard g(z_->z_m);
    l = z_->lauf;
  }
  std::lock_guard g(l->sperre);
  return static_cast<double>(l->gesamt_n) / RATE;
}

double PcTonMitschrift::rueckstand_s() const {
  std::shared_ptr<Lauf> l;
  {
    std::lock_guard g(z_->z_m);
    l = z_->lauf;
  }
  std::lock_guard g(l->sperre);
  return l->rueckstand;
}

std::optional<fs::path> PcTonMitschrift::wav_pfad() const {
  std::lock_guard g(z_->z_m);
  return z_->wav_pfad;
}

}  // namespace quorvel::eingaenge::pc_ton
