#include "app/start/sitzungsende.h"

#include <QApplication>
#include <QObject>
#include <QSessionManager>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "dictation/audio/aufnahme_sicherung.h"
#include "platform/session.h"

namespace quorvel::start::sitzungsende {
namespace {

constexpr double MIN_ZEIT_S = 0.05;

std::mutex LOCK;
Zuletzt ZULETZT;

// Owned by the application object, so it lives as long as the filter is
// installed there.
class FilterHalter final : public QObject {
 public:
  explicit FilterHalter(QObject* eltern) : QObject(eltern) { setObjectName(QStringLiteral("_quorvel_sitzungsfilter")); }
  Filter filter;
};

}  // namespace

std::string grund_aus_meldung(std::uint32_t nachricht, std::uintptr_t wparam, std::intptr_t lparam) noexcept {
  if (nachricht == platform::WM_QUERYENDSESSION || (nachricht == platform::WM_ENDSESSION && wparam != 0)) {
    return (lparam & platform::ENDSESSION_LOGOFF) != 0 ? GRUND_ABMELDEN : GRUND_HERUNTERFAHREN;
  }
  if (nachricht == platform::WM_POWERBROADCAST && wparam == platform::PBT_APMSUSPEND) return GRUND_SCHLAFMODUS;
  return {};
}

bool ende_abgebrochen(std::uint32_t nachricht, std::uintptr_t wparam) noexcept {
  return nachricht == platform::WM_ENDSESSION && wparam == 0;
}

int sichern(const std::string& grund) noexcept {
  int zahl = 0;
  const auto bis = std::chrono::steady_clock::now() + std::chrono::duration<double>(GESAMT_ZEIT_S);
  try {
    for (const auto& sicherung : aufnahme_sicherung::aktive()) {
      const double rest = std::chrono::duration<double>(bis - std::chrono::steady_clock::now()).count();
      // Past the budget every backup still gets its moment: none is skipped.
      const double zeit = std::max(MIN_ZEIT_S, std::min(FLUSH_ZEIT_S, rest));
      try {
        if (sicherung && sicherung->sitzung_sichern(grund, zeit)) ++zahl;
      } catch (...) {
      }
    }
  } catch (...) {
  }
  try {
    std::lock_guard l(LOCK);
    ZULETZT = {grund, zahl};
  } catch (...) {
  }
  return zahl;
}

int abgebrochen() noexcept {
  int zahl = 0;
  try {
    for (const auto& sicherung : aufnahme_sicherung::aktive()) {
      try {
        if (sicherung && sicherung->sitzung_fortgesetzt()) ++zahl;
      } catch (...) {
      }
    }
  } catch (...) {
  }
  return zahl;
}

Zuletzt zuletzt() {
  std::lock_guard l(LOCK);
  return ZULETZT;
}

bool Filter::nativeEventFilter(const QByteArray& event_type, void* message, qintptr* result) {
  if (result != nullptr) *result = 0;
  if (event_type != "windows_generic_MSG" || message == nullptr) return false;
  try {
    const auto* msg = static_cast<const platform::MSG*>(message);
    const std::string grund = grund_aus_meldung(msg->message, msg->wParam, msg->lParam);
    if (!grund.empty()) {
      sichern(grund);
    } else if (ende_abgebrochen(msg->message, msg->wParam)) {
      abgebrochen();
    }
  } catch (...) {
  }
  return false;
}

bool einhaengen(QApplication& app) noexcept {
  try {
    auto* halter = new FilterHalter(&app);
    app.installNativeEventFilter(&halter->filter);
    try {
      // The commit-data request does not tell a logoff from a shutdown.
      QObject::connect(&app, &QGuiApplication::commitDataRequest, halter,
                       [](QSessionManager&) { sichern(GRUND_HERUNTERFAHREN); });
    } catch (...) {
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace quorvel::start::sitzungsende
