#include <algorithm>
#include <cmath>

#include "records/diktat_journal/intern.h"
#include "records/diktat_journal/journal.h"

namespace quorvel::diktat_journal {
namespace {

platform::Micros mikros(double sekunden) {
  return std::chrono::duration_cast<platform::Micros>(std::chrono::duration<double>(sekunden));
}

}  // namespace

double frist_fuer(std::optional<double> dauer_s) {
  double dauer = dauer_s.value_or(0.0);
  return 120.0 + 4.0 * (dauer > 0.0 ? dauer : 0.0);
}

std::optional<std::string_view> Journal::pruefe(const std::string& kennung, std::optional<bool> lebt, double jetzt,
                                                double frist_ende, std::optional<double> tot_seit) const {
  if (!offen(kennung)) return std::nullopt;
  if (lebt == false && tot_seit && jetzt - *tot_seit >= TOT_GNADE_S) return TOT;
  if (jetzt >= frist_ende) return FRIST;
  return std::nullopt;
}

void Journal::waechter(const std::string& kennung, double frist_s, std::function<bool()> faden,
                       std::function<void(const std::string&, std::string_view)> bei_fehler) {
  if (!aktiv()) return;
  auto& uhr = _naehte.uhr ? *_naehte.uhr : *platform::system_clock();
  const double frist_ende = uhr.seconds() + frist_s;
  _faeden.starten([this, kennung, frist_ende, faden = std::move(faden), bei_fehler = std::move(bei_fehler)](
                      std::stop_token stop) { waechter_lauf(stop, kennung, frist_ende, faden, bei_fehler); });
}

// Deadlines and the grace run on the monotonic clock: a wall clock set back
// or forward must neither hold off nor fire a verdict.
void Journal::waechter_lauf(std::stop_token stop, const std::string& kennung, double frist_ende,
                            const std::function<bool()>& faden,
                            const std::function<void(const std::string&, std::string_view)>& bei_fehler) {
  auto& uhr = _naehte.uhr ? *_naehte.uhr : *platform::system_clock();
  std::mutex m;
  std::condition_variable cv;
  std::stop_callback wecken(stop, [&] {
    std::lock_guard lock(m);
    cv.notify_all();
  });
  std::optional<double> tot_seit;
  std::optional<std::string_view> urteil;
  while (!urteil) {
    {
      std::unique_lock lock(m);
      if (uhr.wait_for(cv, lock, mikros(WAECHTER_TAKT_S), [&] { return stop.stop_requested(); })) return;
    }
    if (!offen(kennung)) return;
    std::optional<bool> lebt;
    if (faden) {
      try {
        lebt = faden();
      } catch (...) {
        // Cannot be told for this look.
      }
    }
    const double jetzt = uhr.seconds();
    if (lebt == false && !tot_seit) tot_seit = jetzt;
    urteil = pruefe(kennung, lebt, jetzt, frist_ende, tot_seit);
  }
  try {
    bei_fehler(kennung, *urteil);
  } catch (...) {
    melden("diktat_waechter", kennung + ": " + fehler_text());
    ende(kennung, GEMELDET, "D-903");
  }
}

}  // namespace quorvel::diktat_journal
