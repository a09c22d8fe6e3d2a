// Listening and recording control: the wake phrase switch, the pill's pause,
// speak now, the record button and key, stop and discard. Each changes the
// bridge's flags at once and hands the service call to the listening worker.
#include "core/logging.h"
#include "notes/bruecke/konstanten.h"
#include "notes/bruecke/sprachnotizen_bruecke.h"
#include "notes/dashboard/notiz_dashboard.h"
#include "notes/sprachnotizen/einstellungen.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

void protokollieren(const char* was) {
  logging::get("quorvel.sprachnotizen").log(logging::Level::Error, std::string("[sprachnotizen] ") + was);
}

nlohmann::ordered_json hinweis(const char* schluessel, const char* knopf) {
  return {{"schluessel", schluessel},
          {"werte", nlohmann::ordered_json::object()},
          {"text", ""},
          {"knopf", knopf},
          {"symbol", 2}};
}

}  // namespace

void SprachnotizenBruecke::zuhoeren_setzen(bool an) noexcept {
  try {
    if (!_dienst) aktivieren();
    _pausiert = false;
    const auto weck = _einst_wert("weckwort_an", false);
    const bool gespeichert = weck.is_boolean() && weck.get<bool>();
    if (an == gespeichert && an == _zuhoeren) return;
    auto e = *_einst_jetzt();
    e["weckwort_an"] = an;
    _einst.store(std::make_shared<const nlohmann::ordered_json>(notiz_dashboard::einstellungen_klemmen(e, *_einst_jetzt())));
    _einstellungen_sichern();
    Q_EMIT einstellungenChanged();
    _stand_sichern();
    _zuhoeren = an;
    Q_EMIT zuhoerenChanged();
    Q_EMIT bereitschaftChanged();
    const std::shared_ptr<NotizDienst> d = _dienst;
    if (!d) return;
    if (an && _alte_haelt_auf()) {
      // Stays switched on: listening follows once the older app is gone.
      _alte_hinweis_zeigen();
      return;
    }
    _hoeren_schicken(d, an);
  } catch (...) {
    protokollieren("Weckwort nicht geschaltet");
  }
}

QString SprachnotizenBruecke::lauschen_umschalten() noexcept {
  try {
    const QString z = lausch();
    const bool laeuft = z == "hoert_zu" || z == "wertet";
    if (mikrofonFehlt() && !laeuft) return QStringLiteral("mikrofon");
    if (z == "fehler") return QStringLiteral("oben");
    const auto weck = _einst_wert("weckwort_an", false);
    const bool weck_an = weck.is_boolean() && weck.get<bool>();
    if (!weck_an && (z == "aus" || z == "lauscht")) {
      zuhoeren_setzen(true);
      return {};
    }
    // A recording, an evaluation or a start is never cut short by the pill.
    if (laeuft || z == "startet") return {};
    if (!_dienst) aktivieren();
    const std::shared_ptr<NotizDienst> d = _dienst;
    const bool an = z == "aus";
    _pausiert = !an;
    if (_zuhoeren != an) {
      _zuhoeren = an;
      Q_EMIT zuhoerenChanged();
    }
    if (an && _alte_haelt_auf()) {
      _alte_hinweis_zeigen();
      return {};
    }
    _hoeren_schicken(d, an);
    return {};
  } catch (...) {
    protokollieren("Lauschen nicht umgeschaltet");
    return {};
  }
}

void SprachnotizenBruecke::jetzt_sprechen() noexcept {
  try {
    if (!_dienst) aktivieren();
    const std::shared_ptr<NotizDienst> d = _dienst;
    if (!d) return;
    _hoeren_auftrag(QStringLiteral("sprechen"), [this, d] {
      // Microphone and language choices apply before the microphone opens.
      if (auto* nehmer = kann<EinstellungenNehmer>(d.get())) nehmer->einstellungen_setzen(_einstellungen());
      d->jetzt_aufnehmen();
      return QVariant();
    });
  } catch (...) {
    protokollieren("Aufnahme nicht angestoßen");
  }
}

void SprachnotizenBruecke::aufnahme_starten() noexcept {
  try {
    if (!_dienst) aktivieren();
    if (mikrofonFehlt() || _zustand == "fehler") {
      auto t = hinweis("nd.toast.kein_mikro", "nd.handlung.mikrofon");
      t["handlung"] = 1;
      _toast_zeigen(std::move(t), TOAST_RUECKGAENGIG_MS);
    }
    // The service may find a microphone after all.
    jetzt_sprechen();
  } catch (...) {
    protokollieren("Aufnahme nicht gestartet");
  }
}

void SprachnotizenBruecke::diktieren() noexcept {
  if (_zustand == "nimmt_auf") {
    aufnahme_beenden();
  } else if (_zustand != "wertet_aus") {
    aufnahme_starten();
  }
}

void SprachnotizenBruecke::aufnahme_beenden() noexcept {
  try {
    const std::shared_ptr<NotizDienst> d = _dienst;
    if (!d) return;
    _hoeren_auftrag(QStringLiteral("stopp"), [d] {
      d->aufnahme_beenden();
      return QVariant();
    });
  } catch (...) {
    protokollieren("Aufnahme nicht beendet");
  }
}

void SprachnotizenBruecke::aufnahme_verwerfen() noexcept {
  try {
    const std::shared_ptr<NotizDienst> d = _dienst;
    if (!d) return;
    if (kann<Verwerfer>(d.get())) {
      _hoeren_auftrag(QStringLiteral("verwerfen"), [d] {
        kann<Verwerfer>(d.get())->aufnahme_verwerfen();
        return QVariant();
      });
      return;
    }
    // Without a discard the recording ends and is kept, and the user hears why.
    _hoeren_auftrag(QStringLiteral("stopp"), [d] {
      d->aufnahme_beenden();
      return QVariant();
    });
    _toast_zeigen(hinweis("nd.toast.noch_nicht", ""), TOAST_HINWEIS_MS);
  } catch (...) {
    protokollieren("Aufnahme nicht verworfen");
  }
}

}  // namespace quorvel::sprachnotizen_bruecke
