#include "app/fenster/rangliste_abruf.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "core/config_appdata.h"
#include "core/local_time.h"
#include "core/log_schwaerzen.h"
#include "core/logdatei.h"

namespace quorvel::fenster::rangliste {

namespace {

using Sekunden = std::chrono::duration<double>;

// Shared with the token worker, which may outlive the wait for it.
struct TokenStand {
  std::mutex m;
  std::condition_variable fertig_cv;
  std::optional<std::string> token;
  bool fehlgeschlagen = false;
};

platform::Micros als_micros(double s) {
  return std::chrono::duration_cast<platform::Micros>(Sekunden(std::max(0.0, s)));
}

}  // namespace

std::string anmeldelage(bool sitzung_verworfen, bool angemeldet) {
  if (sitzung_verworfen) return LB_ANMELDEGRUENDE[0];
  if (angemeldet) return {};
  return LB_ANMELDEGRUENDE[1];
}

TokenErgebnis token_holen(const Zugang& zugang, double rest_s) {
  const double frist = std::max(0.1, std::min(rest_s, LB_TOKEN_FRIST_S));
  auto stand = std::make_shared<TokenStand>();
  const bool gestartet = zugang.starten && zugang.starten([stand, token = zugang.token] {
    std::string t;
    bool fehler = false;
    try {
      t = token ? token() : std::string();
    } catch (...) {
      fehler = true;
    }
    std::lock_guard lock(stand->m);
    if (fehler) stand->fehlgeschlagen = true;
    else stand->token = std::move(t);
    stand->fertig_cv.notify_all();
  });
  if (!gestartet) return {"", "kein_token", false};
  std::unique_lock lock(stand->m);
  const bool fertig = zugang.uhr->wait_for(stand->fertig_cv, lock, als_micros(frist),
                                           [&] { return stand->token.has_value() || stand->fehlgeschlagen; });
  if (!fertig || stand->fehlgeschlagen) return {"", "kein_token", stand->fehlgeschlagen};
  if (!stand->token->empty()) return {*stand->token, "", false};
  lock.unlock();
  const std::string lage = zugang.anmeldelage ? zugang.anmeldelage() : std::string(LB_ANMELDEGRUENDE[1]);
  if (!lage.empty()) return {"", lage, true};
  return {"", "kein_token", false};
}

leaderboard::Ergebnis hole_mit_geduld(const Zugang& zugang, const std::string& api, Notiz& notiz) {
  auto& uhr = *zugang.uhr;
  const double ende = uhr.seconds() + LB_ABRUF_FRIST_S;
  std::string letzter;
  const auto oder = [](const std::string& grund, const char* sonst) { return grund.empty() ? std::string(sonst) : grund; };
  for (int n = 0; n < LB_VERSUCHE; ++n) {
    double rest = ende - uhr.seconds();
    if (rest <= 0.2) {
      notiz.grund = oder(letzter, "timeout");
      return std::monostate{};
    }
    const TokenErgebnis t = token_holen(zugang, rest);
    if (!t.grund.empty()) letzter = t.grund;
    if (t.aus) {
      notiz.grund = letzter;
      return std::monostate{};
    }
    if (!t.token.empty()) {
      rest = ende - uhr.seconds();
      if (rest <= 0.2) {
        notiz.grund = "timeout";
        return std::monostate{};
      }
      ++notiz.netz;
      leaderboard::Ergebnis antwort;
      try {
        antwort = zugang.abrufen(api, t.token, std::min(4.0, rest));
      } catch (...) {
        antwort = std::monostate{};
      }
      if (std::holds_alternative<leaderboard::RateLimited>(antwort)) {
        notiz.grund = "gedrosselt";
        return antwort;
      }
      if (const auto* daten = std::get_if<leaderboard::Json>(&antwort); daten && daten->is_object() && !daten->empty()) {
        notiz.grund.clear();
        return antwort;
      }
      letzter = "server";
    }
    if (n + 1 < LB_VERSUCHE) {
      const double warten = 0.6 * (n + 1);
      if (ende - uhr.seconds() <= warten + 0.2) {
        notiz.grund = oder(letzter, "timeout");
        return std::monostate{};
      }
      uhr.sleep_for(als_micros(warten));
    }
  }
  notiz.grund = oder(letzter, "server");
  return std::monostate{};
}

std::string lb_zeile(const std::string& text, std::chrono::system_clock::time_point wann) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wann.time_since_epoch()).count() % 1000;
  return fmt::format("[----] {}.{:03d} rangliste: {}", local_time::format(wann, "%H:%M:%S"), ms, text);
}

void lb_log(const std::string& text) noexcept {
  try {
    logdatei::anhaengen(config::appdata_dir() / "quorvel.log",
                        log_schwaerzen::schwaerzen(lb_zeile(text, local_time::current())));
  } catch (...) {
  }
}

}  // namespace quorvel::fenster::rangliste
