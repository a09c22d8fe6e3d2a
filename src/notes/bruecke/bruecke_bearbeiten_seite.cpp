// The page's own settings, its one-time hints and the action buttons of the
// readiness lines and toasts. Settings change only as a whole copy handed to
// the settings update, which clamps, saves and tells the service; whatever
// talks to the service runs on the listening worker.
#include <QJSValue>

#include "notes/bruecke/dienst_seite.h"
#include "notes/bruecke/konstanten.h"
#include "notes/bruecke/qt_werte.h"
#include "notes/bruecke/sprachnotizen_bruecke.h"
#include "notes/dashboard/ansicht.h"
#include "notes/dashboard/einstellungen.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

using nlohmann::ordered_json;

bool wahr(const ordered_json& j) {
  if (j.is_boolean()) return j.get<bool>();
  if (j.is_number()) return j.get<double>() != 0.0;
  if (j.is_string() || j.is_array() || j.is_object()) return !j.empty();
  return false;
}

// A script array from a page arrives wrapped; the settings take plain values.
ordered_json wert_von(const QVariant& wert) {
  if (wert.metaType() == QMetaType::fromType<QJSValue>()) return als_json(wert.value<QJSValue>().toVariant());
  return als_json(wert);
}

const ordered_json& noch_nicht_toast() {
  static const ordered_json t = {
      {"schluessel", "nd.toast.noch_nicht"}, {"werte", ordered_json::object()}, {"text", ""}, {"knopf", ""}, {"symbol", 2}};
  return t;
}

}  // namespace

ordered_json SprachnotizenBruecke::_einst_kopie() const noexcept {
  try {
    const auto e = _einst_jetzt();
    return e && e->is_object() ? *e : ordered_json::object();
  } catch (...) {
    return ordered_json::object();
  }
}

void SprachnotizenBruecke::einstellung_setzen(const QString& name, const QVariant& wert) noexcept {
  try {
    const std::string feld = name.toStdString();
    if (!notiz_dashboard::vorgaben().contains(feld)) return;
    ordered_json w = wert_von(wert);
    if (feld == "weckwort_an") {
      // The listening switch stores the field itself.
      zuhoeren_setzen(wahr(w));
      return;
    }
    if (feld == "prio_farben" && !w.is_array()) return;
    auto neu = _einst_kopie();
    neu[feld] = std::move(w);
    // The settings file tells a chosen silence time from the default by this.
    if (feld == "stille_ende_s") neu["stille_ende_gewaehlt"] = true;
    _einstellungen_uebernehmen(std::move(neu));
  } catch (...) {
  }
}

void SprachnotizenBruecke::farbe_setzen(int stufe, int farbe) noexcept {
  try {
    if (stufe < 0 || stufe >= 3) return;
    ordered_json farben = _einst_wert("prio_farben", nullptr);
    if (!farben.is_array() || farben.empty()) farben = ordered_json::array({0, 1, 2});
    while (farben.size() < 3) farben.push_back(farben.size());
    farben[static_cast<std::size_t>(stufe)] = farbe;
    einstellung_setzen(QStringLiteral("prio_farben"), als_variant(farben));
  } catch (...) {
  }
}

void SprachnotizenBruecke::zoom_schritt(int richtung) noexcept {
  try {
    const auto z = _einst_wert("zoom_prozent", 100);
    const long long jetzt = z.is_number() ? z.get<long long>() : 100;
    const long long neu_zoom = notiz_dashboard::zoom_schritt(jetzt, richtung);
    if (neu_zoom == jetzt) return;
    auto neu = _einst_kopie();
    neu["zoom_prozent"] = neu_zoom;
    _einstellungen_uebernehmen(std::move(neu), false);
  } catch (...) {
  }
}

void SprachnotizenBruecke::willkommen_verstanden() noexcept {
  try {
    // The welcome and the introduction are one hint: seeing one ends both.
    auto neu = _einst_kopie();
    neu["willkommen_gesehen"] = true;
    neu["einfuehrung_gesehen"] = true;
    _einstellungen_uebernehmen(std::move(neu), false);
  } catch (...) {
  }
}

void SprachnotizenBruecke::einfuehrung_fertig(bool einschalten) noexcept {
  try {
    willkommen_verstanden();
    if (einschalten && !wahr(_einst_wert("weckwort_an", false))) zuhoeren_setzen(true);
  } catch (...) {
  }
}

void SprachnotizenBruecke::hintergrund_hinweis_gesehen() noexcept {
  try {
    auto neu = _einst_kopie();
    neu["hintergrund_hinweis_gesehen"] = true;
    _einstellungen_uebernehmen(std::move(neu), false);
  } catch (...) {
  }
}

QString SprachnotizenBruecke::handlung(int n) noexcept {
  try {
    const auto [art, ziel] = notiz_dashboard::handlung_weg(n);
    if (art == "einstellungen") return QString::fromStdString(ziel);
    if (art == "ordnerdialog") return QStringLiteral("ablage");
    if (art == "webseite") {
      try {
        _oeffner(ziel, false);
      } catch (...) {
      }
      return {};
    }
    if (art != "dienst") return {};
    const std::shared_ptr<NotizDienst> d = _dienst;
    if (kann<Handelnder>(d.get())) {
      _hoeren_auftrag(QStringLiteral("handlung"), [d, n] {
        kann<Handelnder>(d.get())->handlung(n);
        return QVariant();
      });
    } else if (n == 2 && d) {
      // A service without its own actions restarts by switching listening
      // off and, when wished, on again. The wish is taken now: a later
      // switch queues behind this job and has the last word.
      const bool an = _zuhoeren;
      _hoeren_auftrag(QStringLiteral("zuhoeren"), [this, d, an] {
        d->zuhoeren(false);
        return _an_dienst_hoeren(d, an);
      });
    } else {
      _toast_zeigen(noch_nicht_toast(), TOAST_HINWEIS_MS);
    }
  } catch (...) {
  }
  return {};
}

void SprachnotizenBruecke::vorwaermen() noexcept {
  try {
    if (!_dienst) aktivieren();
    const std::shared_ptr<NotizDienst> d = _dienst;
    if (!kann<Vorwaermer>(d.get()) || _notdienst) return;
    _hoeren_auftrag(QStringLiteral("vorwaermen"), [d] {
      kann<Vorwaermer>(d.get())->vorwaermen();
      return QVariant();
    });
  } catch (...) {
  }
}

void SprachnotizenBruecke::ton_testen() noexcept {
  try {
    const std::shared_ptr<NotizDienst> d = _dienst;
    if (!kann<TonTester>(d.get())) {
      _toast_zeigen(noch_nicht_toast(), TOAST_HINWEIS_MS);
      return;
    }
    _hoeren_auftrag(QStringLiteral("ton"), [d] {
      kann<TonTester>(d.get())->ton_testen();
      return QVariant();
    });
  } catch (...) {
  }
}

}  // namespace quorvel::sprachnotizen_bruecke
