#include "sessions/sitzung/sicherungstakt.h"

#include <algorithm>
#include <exception>

#include "core/ausnahme_text.h"
#include "core/logging.h"
#include "sessions/sitzung/spur.h"

namespace quorvel::sitzung {
namespace {

logging::Channel& log() { return logging::get("sitzung"); }

}  // namespace

SicherungsTakt::SicherungsTakt(std::vector<Spur*> spuren, std::int64_t grenze, TaktHaken haken)
    : spuren_(std::move(spuren)), grenze_(grenze), haken_(std::move(haken)) {}

bool SicherungsTakt::pass() {
  try {
    if (haken_.wach_pflegen) haken_.wach_pflegen();
    for (Spur* s : spuren_) s->sichere(false);
    sichern_fehler_ = 0;
  } catch (const audio::SpeicherFehler& e) {
    // Never record on into memory only: the store's failure ends it now.
    if (haken_.abbruch) haken_.abbruch(e);
    return false;
  } catch (...) {
    const int n = ++sichern_fehler_;
    // The error's text stays out of the log: it may name the session folder.
    if (n == 1 || n == 10) log().error("Sicherungsfaden: Fehler, mache weiter");
    if (n >= SICHERN_FEHLER_MAX) {
      if (haken_.abbruch) haken_.abbruch(audio::SpeicherFehler("Sichern scheitert: " + core::ausnahme_text(std::current_exception())));
      return false;
    }
    return true;
  }
  try {
    if (haken_.quellen_wachen) haken_.quellen_wachen();
    if (haken_.meta_auffrischen) haken_.meta_auffrischen();
  } catch (...) {
    log().error("Sicherungsfaden: Wache gescheitert");
  }
  std::int64_t laufend = 0;
  for (const Spur* s : spuren_) laufend = std::max(laufend, s->gesamt());
  if (laufend >= grenze_) {
    if (haken_.grenze) haken_.grenze();
    return false;
  }
  return true;
}

}  // namespace quorvel::sitzung
