// The service's messages, the one toast at a time with its action, and the
// highlight of a note that just arrived.
#include "core/logging.h"
#include "notes/bruecke/konstanten.h"
#include "notes/bruecke/sprachnotizen_bruecke.h"
#include "core/qt/zeitgeber.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

void protokollieren(const char* was) {
  logging::get("quorvel.sprachnotizen").log(logging::Level::Error, std::string("[sprachnotizen] ") + was);
}

}  // namespace

void SprachnotizenBruecke::_dienst_meldung(const QString& art_roh, const QString& text) noexcept {
  try {
    QString art = art_roh;
    if (art != "ok" && art != "hinweis" && art != "fehler" && art != "bereitschaft") art = QStringLiteral("hinweis");
    if (art == "bereitschaft") {
      Q_EMIT bereitschaftChanged();
      return;
    }
    if (text.isEmpty()) return;
    Q_EMIT meldung(art, text);
    const bool gut = art == "ok";
    _toast_zeigen({{"schluessel", ""},
                   {"werte", nlohmann::ordered_json::object()},
                   {"text", text.toStdString()},
                   {"knopf", ""},
                   {"symbol", gut ? 0 : 2}},
                  gut ? TOAST_GESPEICHERT_MS : TOAST_HINWEIS_MS);
  } catch (...) {
    protokollieren("Dienstmeldung nicht gezeigt");
  }
}

void SprachnotizenBruecke::_toast_zeigen(nlohmann::ordered_json t, int dauer_ms) noexcept {
  try {
    if (!t.is_object()) t = nlohmann::ordered_json::object();
    ++_toast_nr;
    t["nr"] = _toast_nr;
    _toast = std::move(t);
    Q_EMIT toastChanged();
    // One timer for every toast: a later toast is never cut short by the
    // end of an earlier one.
    _toast_uhr->intervall_setzen(dauer_ms);
    _toast_uhr->start();
  } catch (...) {
    protokollieren("Hinweis nicht gezeigt");
  }
}

void SprachnotizenBruecke::_toast_ablaufen() noexcept {
  try {
    if (!_toast.empty()) {
      _toast = nlohmann::ordered_json::object();
      Q_EMIT toastChanged();
    }
    // The undo is offered only until the next toast ends, whichever it is.
    if (!_korb_id.empty()) {
      _korb_id.clear();
      _korb_titel.clear();
      Q_EMIT korbChanged();
    }
  } catch (...) {
    protokollieren("Hinweis nicht beendet");
  }
}

void SprachnotizenBruecke::toast_schliessen() noexcept {
  if (_toast_uhr) _toast_uhr->stop();
  _toast_ablaufen();
}

QString SprachnotizenBruecke::toast_handlung() noexcept {
  try {
    if (_toast.empty()) return {};
    const std::string korb = _toast.value("korb", "");
    const std::string alte = _toast.value("alte", "");
    const auto handlung_wert = _toast.value("handlung", nlohmann::ordered_json());
    _toast_uhr->stop();
    _toast = nlohmann::ordered_json::object();
    Q_EMIT toastChanged();
    if (!korb.empty()) {
      rueckgaengig();
      return {};
    }
    if (alte == "trotzdem") {
      alte_app_trotzdem();
      return {};
    }
    if (!alte.empty()) {
      alte_app_beenden();
      return {};
    }
    if (handlung_wert.is_number_integer()) return handlung(handlung_wert.get<int>());
    return {};
  } catch (...) {
    protokollieren("Hinweisknopf nicht ausgeführt");
    return {};
  }
}

void SprachnotizenBruecke::hervorheben(const QString& nid) noexcept {
  try {
    _neu_id = nid.toStdString();
    ++_sprung_nr;
    Q_EMIT hervorChanged();
    _neu_uhr->start();
  } catch (...) {
    protokollieren("Hervorhebung nicht gesetzt");
  }
}

void SprachnotizenBruecke::_alte_hinweis_zeigen() noexcept {
  _toast_zeigen({{"schluessel", "nd.alt.satz"},
                 {"werte", nlohmann::ordered_json::object()},
                 {"text", ""},
                 {"knopf", "nd.alt.beenden"},
                 {"symbol", 2},
                 {"alte", "beenden"}},
                TOAST_RUECKGAENGIG_MS);
}

}  // namespace quorvel::sprachnotizen_bruecke
