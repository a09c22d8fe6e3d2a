#include "notes/sprachnotizen/dienst/dienst.h"
#include "notes/sprachnotizen/groq/cloud.h"
#include "notes/sprachnotizen/nachholen/nachholen.h"

#include <exception>

namespace quorvel::sprachnotizen::dienst {

int SprachnotizDienst::offen_zum_nachholen() {
  int n = nachholen::anzahl_offen(unverarbeitet_);
  const std::string ende = "." + std::string(nachholen::IN_ARBEIT);
  std::error_code ec;
  std::filesystem::directory_iterator it(unverarbeitet_, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() > ende.size() && name.compare(name.size() - ende.size(), ende.size(), ende) == 0 &&
        !gehalten(name)) {
      ++n;
    }
  }
  return n;
}

void SprachnotizDienst::nachholen_jetzt() { nachholen_anstossen(true); }

void SprachnotizDienst::nachholen_anstossen(bool server_starten) {
  std::shared_ptr<Erkenner> h;
  {
    std::lock_guard halten(lock_);
    if (nachholen_laeuft_ || schliesst_ || geschlossen_) return;
    if (!server_starten) h = haupt_obj_;
  }
  if (offen_zum_nachholen() == 0) return;
  if (server_starten) h = haupt();
  if (!h) return;
  if (!server_starten) {
    try {
      if (!h->laeuft()) return;
    } catch (const std::exception&) {
      return;
    }
  }
  {
    std::lock_guard halten(lock_);
    if (nachholen_laeuft_ || schliesst_) return;
    nachholen_laeuft_ = true;
    letztes_nachholen_ = jetzt();
  }
  const bool gestartet = hintergrund_.starten("nachholen", [this, h](std::stop_token) {
    nachholen::Ergebnis ergebnis;
    try {
      const auto e = einstellungen();
      const auto tg = titelgeber();
      auto wolke = groq();
      std::unique_ptr<groq::RueckfallErkennung> rueckfall;
      erkennung::Transkribierer* erkenner = h.get();
      if (wolke) {
        rueckfall = std::make_unique<groq::RueckfallErkennung>(*wolke, *h);
        erkenner = rueckfall.get();
      }
      auswerten::Kontext k{*tg, *ablage_, ordner_};
      nachholen::NachholOptionen o;
      o.sprache = e->sprache;
      o.drei_hoechste = e->prio_drei_hoechste;
      // Asked live: a recording a live evaluation claims meanwhile is seen.
      o.in_arbeit = [this](const std::string& name) { return gehalten(name); };
      ergebnis = nachholen::nachholen(unverarbeitet_, *erkenner, k, o);
    } catch (const std::exception&) {
      ergebnis = {};
    }
    {
      std::lock_guard halten(lock_);
      nachholen_laeuft_ = false;
      ruhe_.notify_all();
    }
    if (!ergebnis.notizen.empty()) {
      geaendert();
      const auto n = ergebnis.notizen.size();
      melden("ok", n == 1 ? std::string("1 Aufnahme nachgeholt") : std::to_string(n) + " Aufnahmen nachgeholt");
    }
    ruhe_pruefen();
  });
  if (!gestartet) {
    std::lock_guard halten(lock_);
    nachholen_laeuft_ = false;
    ruhe_.notify_all();
  }
}

}  // namespace quorvel::sprachnotizen::dienst
