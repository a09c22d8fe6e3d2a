// The measured estimate: a sample converted for real on one measuring
// thread of the bridge's own, the newest request first, measured answers
// kept for a return to an earlier choice.
#include <pthread.h>

#include <chrono>
#include <cmath>
#include <condition_variable>

#include "core/zufall.h"
#include "files/konverter/messen.h"
#include "files/konverter/ziele.h"
#include "files/konverter/ziele_verstehen.h"
#include "files/konverter_bruecke/antwort.h"
#include "files/konverter_bruecke/konverter_bruecke.h"
#include "files/konverter_bruecke/schaetzung.h"
#include "files/konverter_bruecke/tabellen.h"
#include "files/konverter_bruecke/zustand.h"

namespace quorvel::konverter_bruecke {

struct Messauftrag {
  std::string kennung;
  konverter::erkennung::Erkannt e;
  konverter::ziele::Ziel ziel;
  konverter::ziele::Optionen opt;
  std::string schluessel;
  konverter::fehler::Abbruch abbruch;
  decltype(Zugaenge::messen) messen;
};

// What the measuring thread shares with the bridge; it outlives the bridge
// when a measurement is still running at its end.
struct MessStand {
  std::mutex m;
  std::condition_variable cv;
  std::optional<Messauftrag> offen;
  bool ende = false;
  bool beendet = false;
  Reihe<QVariantMap> cache;
  std::shared_ptr<Relais> relais;
};

namespace {

constexpr std::size_t MAX_CACHE = 64;
// How long the close waits for a measurement to notice its cancel.
constexpr auto MESSEN_WARTEN = std::chrono::seconds(3);

std::string schluessel(const QString& auftrag, const QString& ziel, const konverter::ziele::Optionen& opt) {
  // Whole thousandths of a megabyte, so 0.0004 counts as no size and
  // 12.3441 and 12.3449 stay apart.
  const auto milli = static_cast<std::int64_t>(std::nearbyint(opt.zielgroesse_mb.value_or(0.0) * 1000.0));
  return auftrag.toStdString() + '\n' + ziel.toStdString() + '\n' +
         std::string(konverter::ziele::wert(opt.qualitaet)) + '\n' + std::to_string(milli);
}

QVariantMap schnelle_antwort(const Messauftrag& a) {
  try {
    return antwort(a.e, a.ziel, a.opt, konverter::ziele::schaetze(a.e, a.ziel, a.opt), false);
  } catch (...) {
    log_fehler("Konverter: Schätzung fehlgeschlagen", std::current_exception());
    return schaetz_leer(konverter::texte::T("konv.m.groesseUnklar", "Die Größe lässt sich bei dieser Datei nicht vorab sagen."),
                        QString::fromStdString(tabellen::groesse_text(static_cast<double>(a.e.groesse))));
  }
}

// The answer reaches the bridge on the interface thread, or nowhere when
// the bridge is gone.
void zustellen(const std::shared_ptr<Relais>& relais, std::function<void(KonverterBruecke&)> tun) {
  std::lock_guard l(relais->m);
  KonverterBruecke* ziel = relais->ziel;
  if (ziel == nullptr) return;
  QMetaObject::invokeMethod(ziel, [ziel, tun = std::move(tun)] { tun(*ziel); }, Qt::QueuedConnection);
}

}  // namespace

void KonverterBruecke::messung_senden(const std::string& kennung, const QVariantMap& antwort) {
  zustellen(z_->relais, [kennung, antwort](KonverterBruecke& b) { b.messung_melden(kennung, antwort); });
}

void KonverterBruecke::messung_melden(const std::string& kennung, const QVariantMap& antwort) {
  {
    std::lock_guard l(z_->lock);
    if (kennung != z_->messung_kennung) return;
  }
  Q_EMIT schaetzungGemessen(QString::fromStdString(kennung), antwort);
}

QString KonverterBruecke::schaetzenGemessen(const QString& auftragId, const QString& zielId, const QString& stufe,
                                            double zielMb) {
  const std::string kennung = zufall::hex(6);
  const auto akte = this->akte(auftragId);
  std::optional<konverter::fehler::Abbruch> alt;
  {
    std::lock_guard l(z_->lock);
    z_->messung_kennung = kennung;
    alt.swap(z_->messung_abbruch);
  }
  if (alt) alt->setzen();
  const QString id = QString::fromStdString(kennung);
  try {
    const auto ziel = akte ? konverter::ziele::ziel_finden(akte->erkannt, zielId.toStdString()) : std::nullopt;
    if (!ziel) {
      messung_senden(kennung, schaetzen(auftragId, zielId, stufe, zielMb));
      return id;
    }
    if (ziel->gruppe == konverter::ziele_verstehen::VERSTEHEN) {
      messung_senden(kennung, schaetz_verstehen(akte->erkannt, *ziel));
      return id;
    }
    Messauftrag auftrag{kennung, akte->erkannt, *ziel, schaetzung::optionen(stufe.toStdString(), zielMb), {}, {},
                        z_->zugaenge.messen};
    auftrag.schluessel = schluessel(auftragId, zielId, auftrag.opt);
    {
      std::lock_guard l(z_->lock);
      if (!z_->messen) {
        z_->messen = std::make_shared<MessStand>();
        z_->messen->relais = z_->relais;
        z_->messer = std::thread(&KonverterBruecke::messen_lauf, z_->messen);
      }
    }
    std::lock_guard l(z_->messen->m);
    if (const QVariantMap* da = z_->messen->cache.finde(auftrag.schluessel)) {
      messung_senden(kennung, *da);
      return id;
    }
    {
      std::lock_guard lz(z_->lock);
      z_->messung_abbruch = auftrag.abbruch;
    }
    z_->messen->offen = std::move(auftrag);
    z_->messen->cv.notify_all();
  } catch (...) {
    log_fehler("Konverter: Messung fehlgeschlagen", std::current_exception());
    messung_senden(kennung, schaetzen(auftragId, zielId, stufe, zielMb));
  }
  return id;
}

void KonverterBruecke::messen_lauf(std::shared_ptr<MessStand> stand) {
  // Linux keeps 15 bytes of a thread's name.
  pthread_setname_np(pthread_self(), "konverter-messe");
  std::unique_lock l(stand->m);
  while (true) {
    stand->cv.wait(l, [&] { return stand->ende || stand->offen; });
    if (stand->ende) break;
    Messauftrag a = std::move(*stand->offen);
    stand->offen.reset();
    if (a.abbruch.gesetzt()) continue;
    l.unlock();
    QVariantMap ergebnis;
    bool abgebrochen = false;
    try {
      const auto sch = a.messen ? a.messen(a.e, a.ziel, a.opt, a.abbruch)
                                : konverter::messen::schaetze_gemessen(a.e, a.ziel, a.opt, std::nullopt, a.abbruch);
      ergebnis = antwort(a.e, a.ziel, a.opt, sch, sch.gemessen);
    } catch (const konverter::fehler::KonverterAbbruch&) {
      abgebrochen = true;
    } catch (...) {
      log_fehler("Konverter: Messung fehlgeschlagen", std::current_exception());
      ergebnis = schnelle_antwort(a);
    }
    l.lock();
    if (abgebrochen || a.abbruch.gesetzt()) continue;
    if (ergebnis.value("gemessen").toBool()) {
      stand->cache.setze(a.schluessel, ergebnis);
      stand->cache.begrenze(MAX_CACHE);
    }
    zustellen(stand->relais, [k = a.kennung, ergebnis](KonverterBruecke& b) { b.messung_melden(k, ergebnis); });
  }
  stand->beendet = true;
  stand->cv.notify_all();
}

void KonverterBruecke::messung_beenden() {
  std::shared_ptr<MessStand> stand;
  std::optional<konverter::fehler::Abbruch> abbruch;
  std::thread faden;
  {
    std::lock_guard l(z_->lock);
    z_->messung_kennung.clear();
    abbruch.swap(z_->messung_abbruch);
    stand = std::move(z_->messen);
    faden = std::move(z_->messer);
  }
  if (abbruch) abbruch->setzen();
  if (!stand) return;
  std::unique_lock l(stand->m);
  stand->ende = true;
  stand->cv.notify_all();
  const bool fertig = stand->cv.wait_for(l, MESSEN_WARTEN, [&] { return stand->beendet; });
  l.unlock();
  // A sample that ignores its cancel must not hold up the quit: the thread
  // owns its share of the state and reaches the bridge only through the
  // relay, which is empty by then.
  if (fertig) {
    faden.join();
  } else {
    faden.detach();
  }
}

}  // namespace quorvel::konverter_bruecke
