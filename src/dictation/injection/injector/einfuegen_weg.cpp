#include "dictation/injection/injector/einfuegen_weg.h"

#include "core/text/utf8_text.h"
#include "dictation/injection/injector/ablage_frei.h"
#include "dictation/injection/injector/ablage_lesen.h"
#include "dictation/injection/injector/ablage_wache.h"
#include "dictation/injection/injector/ablage_wunsch.h"
#include "dictation/injection/injector/bilanz.h"
#include "dictation/injection/injector/erreichbarkeit.h"
#include "dictation/injection/injector/feldwache.h"
#include "dictation/injection/injector/fenster_fakten.h"
#include "dictation/injection/injector/modifikatoren.h"
#include "dictation/injection/injector/protokoll_anschluss.h"
#include "dictation/injection/injector/schnapp_rueckgabe.h"
#include "dictation/injection/injector/tastatur_eingabe.h"
#include "dictation/injection/injector/text_injector.h"
#include "dictation/injection/injector/text_rueckgabe.h"
#include "dictation/injection/injector/tippen.h"
#include "dictation/injection/injector/weg_wahl.h"
#include "dictation/injection/injector/zwischenablage_rueckweg.h"
#include "platform/backend.h"

namespace quorvel::injector {
namespace {

constexpr std::uint32_t STRG_V_TASTEN = 4;

void ziel_noch_gueltig() {
  if (!_strict_target_ok()) throw StrgVAbgelehnt("strict_target_changed");
}

// Without Windows input the keyboard controller presses; a key it refused
// was not sent, so only a complete Ctrl+V leaves "no statement".
void strg_v_ueber_steuerung() {
  auto kbd = _kbd();
  const auto strg = kbd.press("ctrl");
  const auto v = strg.value ? kbd.press("v") : strg;
  const auto v_los = kbd.release("v");
  const auto strg_los = kbd.release("ctrl");
  for (const auto* r : {&strg, &v, &v_los, &strg_los}) {
    if (!r->value) {
      throw StrgVAbgelehnt("Strg+V wurde nicht angenommen (Tastatursteuerung: " + r->error_text + ")");
    }
  }
}

}  // namespace

std::optional<bool> _ctrl_v() {
  ziel_noch_gueltig();
  if (!_win32_eingabe()) {
    _vor_textsendung();
    strg_v_ueber_steuerung();
    return std::nullopt;
  }
  const bool ablage_blieb_belegt = _warte_auf_freie_ablage() >= _ABLAGE_WARTE_MAX_S;
  ziel_noch_gueltig();
  const auto hwnd = _vordergrund_hwnd();
  _vor_textsendung();
  Ereignisse tasten;
  for (const auto& [vk, flags] : {std::pair{VK_CONTROL, 0u}, {VK_V, 0u}, {VK_V, KEYEVENTF_KEYUP},
                                  {VK_CONTROL, KEYEVENTF_KEYUP}}) {
    if (auto e = _tasten_ereignis(vk, 0, flags)) tasten.push_back(*e);
  }
  const SendeErgebnis r = _sende_roh(tasten);
  if (r.gesendet < STRG_V_TASTEN) {
    // A key left down would repeat at the keyboard's rate.
    auto kbd = _kbd();
    try {
      if (r.gesendet == 2) kbd.release("v");
    } catch (...) {
    }
    try {
      if (r.gesendet >= 1) kbd.release("ctrl");
    } catch (...) {
    }
    throw StrgVAbgelehnt("Strg+V wurde nicht angenommen (" + std::to_string(r.gesendet) + "/" +
                         std::to_string(STRG_V_TASTEN) + ", Win32-Fehler " + std::to_string(r.fehler) + ")");
  }
  // Keys sent while no window stood in front reached nobody, and a window
  // that died right after them took nothing.
  if (!hwnd) {
    protokoll_zeile("weg=einfuegen offen: kein Fenster vorn, das Strg+V hat niemand bekommen");
    return false;
  }
  const std::string status = _abgeholt(hwnd);
  if (status == PUMPT_RECHTE) {
    _merke_ausfall(PUMPT_RECHTE);
    protokoll_zeile("weg=einfuegen offen: Zielfenster laeuft mit hoeheren Rechten, Strg+V wird verworfen");
    return false;
  }
  if (ablage_blieb_belegt) {
    protokoll_zeile(
        "weg=einfuegen offen: Zwischenablage war beim Strg+V nicht sicher frei, Zustellung nicht "
        "bestaetigt (D-303)");
    return false;
  }
  return status == PUMPT_JA;
}

std::string TextInjector::_paste(const std::string& text) {
  Feldwache feld(password_guard);
  Modifierwache hande;
  try {
    // Nothing goes into the clipboard for a password field either.
    _vor_textsendung();
  } catch (const PasswortfeldGestoppt&) {
    _passwortstopp_buchen();
    return text;
  }
  _release_modifiers();
  const bool behalten = diktat_in_ablage();
  const auto [nichttext, befund] = _wache_und_befund();
  auto& r = _rueckweg();
  SchnappTeil schwebender;
  {
    std::lock_guard guard(r.lock);
    schwebender = r.schnapp;
  }
  SchnappTeil schnapp;
  std::string old;
  if (nichttext && !behalten) {
    auto gesichert = _ablage_sichern();
    if (!gesichert) {
      const std::string klar = _ablage_klartext();
      protokoll_zeile("weg=einfuegen uebersprungen (" + (klar.empty() ? "Bild/Dateien in der Ablage" : klar) + ")");
      return _ausweichen(text, _ablage_ausweichgrund());
    }
    schnapp = std::make_shared<const zwischenablage::Schnappschuss>(std::move(*gesichert));
  } else if (nichttext) {
    const std::string klar = _ablage_klartext();
    protokoll_zeile(
        "weg=einfuegen: die fremden Formate werden NICHT zurueckgegeben, das Diktat soll in der "
        "Zwischenablage bleiben (Einstellung '" +
        ABLAGE_SCHLUESSEL + "' an) - " + (klar.empty() ? "nicht nur Text" : klar));
  } else if (!behalten) {
    auto [lesbar, vorher] = _ablage_lesen(befund);
    if (!lesbar) {
      protokoll_zeile("weg=einfuegen uebersprungen (Zwischenablage nicht lesbar, sie waere nicht zurueckzugeben)");
      return _ausweichen(text, "ablage_besetzt");
    }
    old = std::move(vorher);
    // The user's own content is the one inside the pending snapshot, not
    // the earlier dictation lying on top of it.
    if (schwebender && r.ist_unser(old)) {
      schnapp = schwebender;
      old.clear();
    }
  }

  bool geschrieben = false;
  bool passwortfeld = false;
  std::string ausweichgrund;
  const auto zurueckgeben = [&] {
    const std::optional<std::string> wachposten =
        !geschrieben && (schnapp || !old.empty()) ? std::nullopt : std::optional<std::string>(text);
    if (behalten) {
      _ganze_ablage_zurueckgeben(nullptr);
      protokoll_zeile("weg=einfuegen: Diktat bleibt in der Zwischenablage (Einstellung an)");
    } else if (schnapp) {
      _ganze_ablage_zurueckgeben(schnapp, wachposten);
    } else {
      _ganze_ablage_zurueckgeben(nullptr);
      _schedule_clipboard_restore(old, wachposten);
    }
  };
  try {
    {
      std::lock_guard guard(r.lock);
      geschrieben = _ablage_selbst_beschreiben(text);
      if (geschrieben && behalten) {
        _bestellte_ablage_behalten();
        _bestellte_kopie = text;
      }
    }
    if (!geschrieben) {
      protokoll_zeile("weg=einfuegen offen (Zwischenablage nimmt nichts an)");
      ausweichgrund = "ablage_besetzt";
    } else {
      platform::clock()->sleep_for(platform::Micros(static_cast<std::int64_t>(_VOR_STRG_V_S * 1e6)));
      std::string grund_ = "strg_v_abgelehnt";
      bool gesendet = false;
      try {
        if (!_modifier_frei("weg=einfuegen")) {
          grund_ = "taste_gehalten";
          throw StrgVAbgelehnt("Modifikatortaste gehalten, kein Strg+V");
        }
        if (!_strict_target_ok()) {
          grund_ = "ziel_gewechselt";
          throw StrgVAbgelehnt("strict_target_changed");
        }
        const auto bestaetigt = _ctrl_v();
        gesendet = bestaetigt != false;
        if (bestaetigt == false) {
          grund_ = "fenster_holt_nicht_ab";
          protokoll_zeile("weg=einfuegen offen (Strg+V ging raus, das Zielfenster holt nichts ab), " +
                          std::to_string(text::utf8_length(text)) + " Zeichen");
        }
      } catch (const PasswortfeldGestoppt&) {
        passwortfeld = true;
      } catch (const std::exception& e) {
        protokoll_zeile(std::string("weg=einfuegen offen (Strg+V nicht angenommen: ") + e.what() + ")");
      }
      if (!gesendet) ausweichgrund = grund_;
    }
  } catch (...) {
    zurueckgeben();
    throw;
  }
  zurueckgeben();
  if (passwortfeld) {
    _passwortstopp_buchen();
    return text;
  }
  // A paste is all or nothing.
  return ausweichgrund.empty() ? std::string() : _ausweichen(text, ausweichgrund);
}

}  // namespace quorvel::injector
