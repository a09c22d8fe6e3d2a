// The picture request: an update worker asks, the interface thread takes
// the photograph, and the worker waits for the answer no longer than its
// deadline.

#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <QVariant>

#include <cxxabi.h>
#include <fmt/format.h>

#include <algorithm>

#include "core/call_stack.h"
#include "platform/backend.h"
#include "update/update_grossbild/update_grossbild.h"

namespace quorvel::update_grossbild {
namespace {

namespace fs = std::filesystem;
namespace uebergabe = ui_qml::update_uebergabe;

// The interface side's answer: a path only while the waiter still waits.
void ende(Auftrag& auftrag, const std::optional<fs::path>& pfad, std::string grund = {}) {
  auftrag.pfad = auftrag.verfallen.load() ? std::nullopt : pfad;
  auftrag.grund = std::move(grund);
  auftrag.fertig.setzen();
}

}  // namespace

std::string fehlerart() {
  const std::type_info* typ = abi::__cxa_current_exception_type();
  return typ ? call_stack::demangle(typ->name()) : std::string("unbekannt");
}

int frist_ms_fuer(double frist_s) { return std::max(100, static_cast<int>(frist_s * 1000) - 150); }

Auftrag::Auftrag(fs::path ordner_, int frist_ms_, platform::Clock& uhr)
    : ordner(std::move(ordner_)), fertig(uhr), frist_ms(frist_ms_), anfang(uhr.now()) {}

Grossbild::Grossbild(FensterHolen fenster_holen, QObject* parent, std::shared_ptr<platform::Clock> uhr)
    : QObject(parent), fenster_holen_(std::move(fenster_holen)), uhr_(uhr ? std::move(uhr) : platform::clock()) {
  qRegisterMetaType<std::shared_ptr<Auftrag>>();
  // Emitted from a worker, the request arrives queued on this object's thread.
  connect(this, &Grossbild::_angefragt, this, &Grossbild::_schreiben);
}

Anfrage Grossbild::anfrage() {
  return [this](const fs::path& ordner) { return anfordern(ordner); };
}

std::optional<fs::path> Grossbild::anfordern(const fs::path& ordner, double frist_s) {
  const auto auftrag = std::make_shared<Auftrag>(ordner, frist_ms_fuer(frist_s), *uhr_);
  try {
    // Waiting here would block the very thread that has to do the work.
    if (QThread::currentThread() == thread()) {
      protokoll("im Oberflächenfaden angefordert, kleines Fenster");
      return std::nullopt;
    }
    Q_EMIT _angefragt(auftrag);
    const auto frist = std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(frist_s));
    if (!auftrag->fertig.warten(frist, *uhr_)) {
      auftrag->verfallen = true;
      protokoll(fmt::format("Frist von {:.1f} s überschritten, kleines Fenster", frist_s));
      return std::nullopt;
    }
    const std::optional<fs::path> pfad = auftrag->pfad;
    const auto dauer = std::chrono::duration_cast<std::chrono::milliseconds>(uhr_->now() - auftrag->anfang).count();
    if (!pfad) {
      const std::string grund = auftrag->grund.empty() ? "ohne Grund" : auftrag->grund;
      protokoll("nicht geschrieben (" + grund + "), kleines Fenster");
      return std::nullopt;
    }
    protokoll(fmt::format("Übergabe geschrieben in {} ms", dauer));
    return pfad;
  } catch (...) {
    auftrag->verfallen = true;
    protokoll("Fehler " + fehlerart() + ", kleines Fenster");
    return std::nullopt;
  }
}

void Grossbild::_schreiben(const std::shared_ptr<Auftrag>& auftrag) {
  try {
    if (auftrag->verfallen.load()) return ende(*auftrag, std::nullopt, "zu spät");
    QQuickWindow* fenster = fenster_holen_ ? fenster_holen_() : nullptr;
    if (!fenster_offen(fenster)) return ende(*auftrag, std::nullopt, "Hauptfenster nicht offen");
    QQuickItem* overlay = anzeige_finden(fenster);
    if (!overlay) return ende(*auftrag, std::nullopt, "keine Anzeige");
    const QVariant im_bild = overlay->property("imBild");
    if (im_bild.metaType() != QMetaType::fromType<bool>() || !im_bild.toBool()) {
      return ende(*auftrag, std::nullopt, "Anzeige nicht im Bild");
    }
    uebergabe::Optionen o;
    // The writer calls back on this thread, exactly once.
    o.fertig = [auftrag](const std::optional<fs::path>& pfad) { ende(*auftrag, pfad, "Foto oder Frist"); };
    o.frist_ms = auftrag->frist_ms;
    o.zusatz = zusatz_werte(fenster);
    if (!uebergabe::schreiben(overlay, auftrag->ordner, std::move(o))) {
      ende(*auftrag, std::nullopt, "Anzeige nicht im Übergabezustand");
    }
  } catch (...) {
    ende(*auftrag, std::nullopt, "Fehler " + fehlerart());
  }
}

}  // namespace quorvel::update_grossbild
