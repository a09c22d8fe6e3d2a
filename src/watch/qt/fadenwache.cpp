#include "watch/qt/fadenwache.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <pthread.h>

#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>

#include "core/call_stack.h"
#include "core/logdatei.h"
#include "watch/faden_streng.h"
#include "core/text/utf8_text.h"

namespace quorvel::fadenwache {
namespace {

// Made once on the interface thread and never destroyed: a queued call may
// reach it at any time until the process ends.
std::atomic<QObject*> bruecke{nullptr};

std::mutex sperre;
std::string log_pfad;
std::function<void(std::exception_ptr)> fehlerhaken;

std::string pfad() {
  std::lock_guard lock(sperre);
  return log_pfad;
}

std::string faden_name() {
  char name[64] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return "?";
  return name;
}

bool streng_jetzt() noexcept {
  if (streng.load()) return true;
  const char* marke = std::getenv(std::string(STRENG_MARKE).c_str());
  return marke && *marke;
}

std::string zeile_fuer(std::string_view name) { return "[W-101] faden: " + std::string(name) + " aus " + faden_name(); }

// The innermost frames, newest first, each on one line. The walk starts at
// this function, the report that asked for it.
std::string stapel() noexcept {
  try {
    std::deque<std::string> rahmen;
    call_stack::walk([&](const call_stack::Frame& frame) {
      std::string text(text::strip_utf8(call_stack::describe(frame)));
      for (std::size_t pos; (pos = text.find('\n')) != std::string::npos;) text.replace(pos, 1, " | ");
      rahmen.push_back(std::move(text));
      return rahmen.size() < static_cast<std::size_t>(RAHMEN);
    });
    std::string ergebnis;
    for (const auto& r : rahmen) ergebnis += (ergebnis.empty() ? "" : " << ") + r;
    return ergebnis;
  } catch (...) {
    return {};
  }
}

void melde_verstoss(std::string_view name, bool strikt) noexcept {
  try {
    std::string ziel = pfad();
    if (ziel.empty()) return;
    std::string zeile = zeile_fuer(name);
    bool zusammenfassen = !strikt;
    // The stack is the dear part, and a repeat would not be written anyway.
    std::string stack = zusammenfassen && logdatei::ist_wiederholung(ziel, zeile) ? std::string() : stapel();
    std::string anhang = stack.empty() ? std::string() : zeile + ": Aufruf-Stapel: " + stack;
    logdatei::warnung(ziel, zeile, anhang, zusammenfassen);
  } catch (...) {
  }
}

void fehler_weiter(std::exception_ptr fehler) noexcept {
  try {
    std::function<void(std::exception_ptr)> haken;
    {
      std::lock_guard lock(sperre);
      haken = fehlerhaken;
    }
    if (haken) haken(fehler);
  } catch (...) {
  }
}

// Queues `fn` into the interface thread's event loop; an error it raises
// there goes to the start's net, never into Qt.
void spaeter(QObject* weg, std::function<void()> fn) {
  QMetaObject::invokeMethod(
      weg,
      [fn = std::move(fn)] {
        try {
          fn();
        } catch (...) {
          fehler_weiter(std::current_exception());
        }
      },
      Qt::QueuedConnection);
}

}  // namespace

bool im_gui_faden() noexcept {
  try {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
  } catch (...) {
    return false;
  }
}

bool im_gui_faden(std::string_view name, QObject* ziel, std::function<void()> aufruf) {
  if (im_gui_faden()) return true;
  bool strikt = streng_jetzt();
  melde_verstoss(name, strikt);
  if (strikt) throw FadenVerstoss(zeile_fuer(name));
  QObject* weg = bruecke.load();
  if (!weg) return true;
  try {
    // The receiver is watched only when there is one: a call without a
    // receiving object always runs.
    bool mit_ziel = ziel != nullptr;
    QPointer<QObject> empfaenger(ziel);
    spaeter(weg, [mit_ziel, empfaenger, aufruf = std::move(aufruf)] {
      if (!mit_ziel || empfaenger) aufruf();
    });
  } catch (...) {
  }
  return false;
}

void ausfuehren(std::function<void()> fn) {
  QObject* weg = bruecke.load();
  if (!weg || im_gui_faden()) {
    fn();
    return;
  }
  try {
    spaeter(weg, std::move(fn));
  } catch (...) {
  }
}

bool einrichten(const std::optional<std::filesystem::path>& log_pfad_neu) noexcept {
  try {
    if (log_pfad_neu) {
      std::lock_guard lock(sperre);
      log_pfad = log_pfad_neu->string();
    }
    if (!im_gui_faden()) return false;
    if (!bruecke.load()) bruecke.store(new QObject);
    return true;
  } catch (...) {
    return false;
  }
}

void fehlerhaken_setzen(std::function<void(std::exception_ptr)> haken) noexcept {
  try {
    std::lock_guard lock(sperre);
    fehlerhaken = std::move(haken);
  } catch (...) {
  }
}

}  // namespace quorvel::fadenwache
