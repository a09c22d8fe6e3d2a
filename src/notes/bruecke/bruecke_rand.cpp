// The cloud recognition key, the own window and the waits at closing, the
// sign-out save, the small wake model with the wake-model move and the
// notes cloud.
#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/logging.h"
#include "notes/bruecke/arbeiter.h"
#include "notes/bruecke/bruecke_rand.h"
#include "notes/bruecke/konstanten.h"
#include "notes/bruecke/qt_werte.h"
#include "notes/bruecke/sprachnotizen_bruecke.h"
#include "core/qt/zeitgeber.h"
#include "notes/cloud/dienst.h"
#include "notes/cloud/verdrahtung.h"
#include "phone/bruecke/bruecke.h"
#include "notes/sprachnotizen/einstellungen.h"
#include "platform/session.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

using json = nlohmann::ordered_json;
namespace einstellungen = sprachnotizen::einstellungen;

void protokoll(logging::Level stufe, const std::string& was) {
  try {
    logging::get("quorvel.sprachnotizen").log(stufe, "[sprachnotizen] " + was);
  } catch (...) {
  }
}

json hinweis(const char* schluessel, int symbol, json werte = json::object()) {
  return {{"schluessel", schluessel}, {"werte", std::move(werte)}, {"text", ""}, {"knopf", ""}, {"symbol", symbol}};
}

bool ist_sitzungsende(const platform::MSG& m) {
  return m.message == platform::WM_QUERYENDSESSION || (m.message == platform::WM_ENDSESSION && m.wParam != 0);
}

// The desktop's session end arrives as the messages Windows sends every
// top-level window; the bridge has no window, so it listens at the
// application's native filter, where the platform hands them over.
class SitzungsFilter final : public QAbstractNativeEventFilter {
 public:
  explicit SitzungsFilter(std::function<void()> bei_ende) : bei_ende_(std::move(bei_ende)) {}
  bool nativeEventFilter(const QByteArray& art, void* nachricht, qintptr*) override {
    if (art != "windows_generic_MSG" || nachricht == nullptr) return false;
    try {
      if (ist_sitzungsende(*static_cast<const platform::MSG*>(nachricht))) bei_ende_();
    } catch (...) {
    }
    return false;
  }

 private:
  std::function<void()> bei_ende_;
};

}  // namespace

// ---- Cloud recognition key -------------------------------------------------

void SprachnotizenBruecke::_schluessel_lesen() noexcept {
  bool da = false;
  try {
    if (auto* a = kann<SchluesselAblage>(_dienst.get())) da = a->schluessel_vorhanden();
  } catch (...) {
    da = false;
  }
  if (da == _schluessel_vorhanden) return;
  _schluessel_vorhanden = da;
  if (!da) {
    _schluessel_gueltig = -1;
    _schluessel_text.clear();
  }
  Q_EMIT schluesselChanged();
}

void SprachnotizenBruecke::schluessel_setzen(const QString& schluessel) noexcept {
  try {
    // The text goes straight on: no copy outlives this call.
    const QString getrimmt = schluessel.trimmed();
    if (getrimmt.isEmpty()) return;
    auto* a = kann<SchluesselAblage>(_dienst.get());
    if (!a) {
      _toast_zeigen(hinweis("nd.toast.noch_nicht", 2), TOAST_HINWEIS_MS);
      return;
    }
    try {
      a->schluessel_setzen(getrimmt.toStdString());
    } catch (const std::exception& e) {
      _meldung_setzen(QString::fromUtf8(e.what()));
      return;
    }
    _schluessel_vorhanden = true;
    _schluessel_gueltig = 2;
    _schluessel_text.clear();
    _schluessel_schluessel = "nd.ein.gespeichert_pruefe";
    Q_EMIT schluesselChanged();
    schluessel_pruefen();
  } catch (...) {
    protokoll(logging::Level::Error, "Schlüssel nicht gespeichert");
  }
}

void SprachnotizenBruecke::schluessel_pruefen() noexcept {
  try {
    const std::shared_ptr<NotizDienst> d = _dienst;
    if (!kann<SchluesselAblage>(d.get())) return;
    _schluessel_gueltig = 2;
    _schluessel_text.clear();
    _schluessel_schluessel = "nd.ein.pruefe_schluessel";
    Q_EMIT schluesselChanged();
    _ausfuehren(QStringLiteral("schluessel_pruefen"), [d] {
      const auto [gueltig, satz] = kann<SchluesselAblage>(d.get())->schluessel_pruefen();
      return QVariant(QVariantList{gueltig, QString::fromStdString(satz)});
    });
  } catch (...) {
    protokoll(logging::Level::Error, "Schlüsselprüfung nicht gestartet");
  }
}

void SprachnotizenBruecke::schluessel_entfernen() noexcept {
  try {
    auto* a = kann<SchluesselAblage>(_dienst.get());
    if (!a) return;
    try {
      a->schluessel_entfernen();
    } catch (const std::exception& e) {
      _meldung_setzen(QString::fromUtf8(e.what()));
      return;
    }
    _schluessel_vorhanden = false;
    _schluessel_gueltig = -1;
    _schluessel_text.clear();
    _schluessel_schluessel.clear();
    Q_EMIT schluesselChanged();
    _toast_zeigen(hinweis("nd.toast.schluessel_entfernt", 2), TOAST_HINWEIS_MS);
  } catch (...) {
  }
}

// ---- The own window ------------------------------------------------------

void SprachnotizenBruecke::fenster_oeffnen() noexcept {
  if (!_fenster_offen) {
    _fenster_offen = true;
    Q_EMIT fensterChanged();
  }
  Q_EMIT fensterWunsch(true);
}

void SprachnotizenBruecke::fenster_zu() noexcept {
  try {
    texte_speichern();
  } catch (...) {
  }
  if (_fenster_offen) {
    _fenster_offen = false;
    Q_EMIT fensterChanged();
    Q_EMIT fensterWunsch(false);
  }
  const json hintergrund = _einst_wert("hintergrund", true);
  if (!(hintergrund.is_boolean() ? hintergrund.get<bool>() : true) && _zuhoeren) {
    lauschen_umschalten();
  }
}

bool SprachnotizenBruecke::schliessen_fragen() noexcept {
  const json hintergrund = _einst_wert("hintergrund", true);
  if (hintergrund.is_boolean() && !hintergrund.get<bool>()) return false;
  if (!_zuhoeren) return false;
  const json gesehen = _einst_wert("hintergrund_hinweis_gesehen", false);
  return !(gesehen.is_boolean() && gesehen.get<bool>());
}

void SprachnotizenBruecke::fenster_lage_merken(int x, int y, int breite, int hoehe, bool maximiert) noexcept {
  try {
    const json lage = {{"x", x},
                       {"y", y},
                       {"breite", std::max(1, breite)},
                       {"hoehe", std::max(1, hoehe)},
                       {"maximiert", maximiert}};
    const auto einst = _einst_jetzt();
    if (!einst) return;
    const auto it = einst->find("lage_popout");
    if (it != einst->end() && *it == lage) return;
    json neu = *einst;
    neu["lage_popout"] = lage;
    _einstellungen_uebernehmen(std::move(neu), false);
  } catch (...) {
  }
}

// ---- Waiting and closing -------------------------------------------------

void SprachnotizenBruecke::_warten(double sekunden) noexcept {
  for (Arbeiter* pool : {_pool_hoeren.get(), _pool_laden.get(), _pool.get()}) {
    if (!pool) continue;
    try {
      struct Marke {
        std::mutex m;
        std::condition_variable cv;
        bool gesetzt = false;
      };
      auto marke = std::make_shared<Marke>();
      const bool genommen = pool->submit([marke] {
        const std::lock_guard l(marke->m);
        marke->gesetzt = true;
        marke->cv.notify_all();
      });
      if (!genommen) continue;
      std::unique_lock l(marke->m);
      marke->cv.wait_for(l, std::chrono::duration<double>(std::max(0.0, sekunden)), [&] { return marke->gesetzt; });
    } catch (...) {
    }
  }
}

// ---- Sign-out ------------------------------------------------------------

void SprachnotizenBruecke::_sitzungsende() noexcept {
  // The system waits for the answer: the typed texts are written here and
  // now, not queued behind whatever the job worker is busy with.
  try {
    if (_text_uhr) _text_uhr->stop();
    auto offen = std::exchange(_text_offen, {});
    const std::shared_ptr<NotizDienst> d = _dienst;
    for (auto& [nid, text] : offen) {
      try {
        if (d) d->text_setzen(nid, text);
      } catch (...) {
        // Kept for the regular save that may still come.
        _text_offen.emplace_back(nid, text);
      }
    }
  } catch (...) {
  }
  try {
    if (auto* s = kann<Sicherung>(_dienst.get())) s->sichern_jetzt();
  } catch (...) {
  }
}

void SprachnotizenBruecke::_sitzung_verbinden() noexcept {
  try {
    auto* app = QCoreApplication::instance();
    if (!app) return;
    auto filter = std::make_shared<SitzungsFilter>([this] { _sitzungsende(); });
    app->installNativeEventFilter(filter.get());
    // Taken off again before the bridge goes (or the application, whichever first).
    QCoreApplication* gehalten = app;
    auto* roh = filter.get();
    QObject::connect(app, &QObject::destroyed, this, [this] { _sitzung_filter.reset(); });
    _sitzung_filter = std::shared_ptr<void>(roh, [filter, gehalten](void*) mutable {
      if (QCoreApplication::instance() == gehalten) gehalten->removeNativeEventFilter(filter.get());
      filter.reset();
    });
  } catch (...) {
  }
}

// ---- Small wake model ----------------------------------------------------

void SprachnotizenBruecke::_klein_pruefen() noexcept {
  bool fehlt = false;
  try {
    if (_dienst && !_notdienst && hoerenVerfuegbar()) {
      if (auto* k = kann<KleinesModellAuskunft>(_dienst.get())) fehlt = k->kleines_modell_fehlt();
    }
  } catch (...) {
    fehlt = false;
  }
  if (fehlt == _klein_fehlt) return;
  _klein_fehlt = fehlt;
  Q_EMIT kleinChanged();
}

void SprachnotizenBruecke::kleines_modell_laden() noexcept {
  try {
    if (_klein_laedt || _zu) return;
    if (!_modell_laden) {
      _toast_zeigen(hinweis("nd.toast.noch_nicht", 2), TOAST_HINWEIS_MS);
      return;
    }
    _klein_laedt = true;
    _klein_anteil = -1.0;
    _klein_fehler.clear();
    Q_EMIT kleinChanged();
    auto abbruch = std::make_shared<std::atomic<bool>>(false);
    _klein_abbruch = abbruch;
    const std::weak_ptr<Bote<SprachnotizenBruecke>> bote = _bote;
    auto fortschritt = [bote, abbruch](std::int64_t fertig, std::int64_t gesamt) {
      // Raising here is how the loader is told to stop.
      if (abbruch->load()) throw std::runtime_error("abgebrochen");
      try {
        if (gesamt <= 0) return;
        const double anteil =
            std::clamp(static_cast<double>(fertig) / static_cast<double>(gesamt), 0.0, 1.0);
        if (auto b = bote.lock()) {
          b->senden([anteil](SprachnotizenBruecke& x) { Q_EMIT x._sig_klein(anteil, QPrivateSignal()); });
        }
      } catch (...) {
      }
    };
    ModellLaden laden = _modell_laden;
    _ausfuehren(
        QStringLiteral("klein_laden"),
        [laden, fortschritt] { return QVariant(QString::fromStdString(laden(fortschritt).string())); }, {},
        _laden_pool());
  } catch (...) {
    protokoll(logging::Level::Error, "Laden des kleinen Modells nicht gestartet");
  }
}

void SprachnotizenBruecke::_klein_fortschritt(double anteil) noexcept {
  if (!_klein_laedt) return;
  const bool schritt = std::abs(anteil - _klein_anteil) >= 0.01;
  const bool ende = anteil >= 1.0 && _klein_anteil < 1.0;
  if (!schritt && !ende) return;
  _klein_anteil = anteil;
  Q_EMIT kleinChanged();
}

void SprachnotizenBruecke::_klein_fertig(const QVariant& erg) noexcept {
  try {
    _klein_laedt = false;
    _klein_abbruch.reset();
    const QVariantMap m = erg.toMap();
    const std::string pfad = m.value(QStringLiteral("ok")).toString().toStdString();
    if (m.contains(QStringLiteral("fehler")) || pfad.empty()) {
      _klein_fehler = m.value(QStringLiteral("fehler")).toString().toStdString();
      Q_EMIT kleinChanged();
      _toast_zeigen(hinweis("nd.klein.fehler", 2, {{"grund", _klein_fehler}}), TOAST_RUECKGAENGIG_MS);
      return;
    }
    _klein_anteil = 1.0;
    _klein_fehler.clear();
    Q_EMIT kleinChanged();
    const auto einst = _einst_jetzt();
    json neu = einst ? *einst : json::object();
    neu["modell_weckwort"] = pfad;
    _einstellungen_uebernehmen(std::move(neu));
    _klein_pruefen();
    _toast_zeigen(hinweis("nd.klein.fertig", 0), TOAST_GESPEICHERT_MS);
  } catch (...) {
  }
}

void SprachnotizenBruecke::_weck_umzug_anstossen() noexcept {
  try {
    const json quelle = _einst_wert(std::string(einstellungen::UMZUG).c_str(), nullptr);
    if (!quelle.is_string() || quelle.get<std::string>().empty()) return;
    if (_umzug_laeuft || !_modellordner || !_daten || _zu) return;
    _umzug_laeuft = true;
    const std::filesystem::path von = quelle.get<std::string>();
    const std::filesystem::path ziel = *_modellordner;
    _ausfuehren(
        QStringLiteral("weck_umzug"),
        [von, ziel] {
          const auto neu = einstellungen::weckmodell_umziehen(von, ziel);
          return QVariant(neu ? QString::fromStdString(neu->string()) : QString());
        },
        {}, _laden_pool());
  } catch (...) {
    _umzug_laeuft = false;
  }
}

void SprachnotizenBruecke::_umzug_fertig(const QVariant& erg) noexcept {
  try {
    _umzug_laeuft = false;
    const QVariantMap m = erg.toMap();
    // Tried again at the next build: the marker stays.
    if (m.contains(QStringLiteral("fehler"))) return;
    const std::string pfad = m.value(QStringLiteral("ok")).toString().toStdString();
    const auto einst = _einst_jetzt();
    json neu = einstellungen::umzug_eintragen(einst ? *einst : json::object(),
                                              pfad.empty() ? std::nullopt
                                                           : std::optional<std::filesystem::path>(pfad));
    _einstellungen_uebernehmen(std::move(neu), true, true);
    _klein_pruefen();
  } catch (...) {
  }
}

// ---- Notes cloud ---------------------------------------------------------

struct SprachnotizenBruecke::CloudHandy {
  std::mutex m;
  handy::bruecke::Lieferant lieferant;
};

void SprachnotizenBruecke::_cloud_handy_suchen() noexcept {
  try {
    if (!_cloud_handy) _cloud_handy = std::make_shared<CloudHandy>();
    QObject* eltern = parent();
    auto* hb = eltern ? qobject_cast<handy::bruecke::HandyBruecke*>(eltern->property("handy_bruecke").value<QObject*>())
                      : nullptr;
    if (!hb) return;
    auto l = hb->lieferant_teilen();
    std::lock_guard g(_cloud_handy->m);
    _cloud_handy->lieferant = std::move(l);
  } catch (...) {
  }
}

std::function<std::shared_ptr<handy::dienst::HandyDienst>(bool)> SprachnotizenBruecke::_cloud_handy_lieferant() {
  _cloud_handy_suchen();
  return [h = _cloud_handy](bool anlegen) -> std::shared_ptr<handy::dienst::HandyDienst> {
    if (!h) return nullptr;
    handy::bruecke::Lieferant l;
    {
      std::lock_guard g(h->m);
      l = h->lieferant;
    }
    const auto d = l ? l(anlegen) : nullptr;
    return d ? d->handy_dienst() : nullptr;
  };
}

void SprachnotizenBruecke::_cloud_oeffnen() noexcept {
  if (_zu || !_cloud_fabrik) return;
  _cloud_handy_suchen();
  try {
    if (!_cloud) {
      const std::weak_ptr<Bote<SprachnotizenBruecke>> bote = _bote;
      auto bei_aenderung = [bote] {
        if (auto b = bote.lock()) b->senden([](SprachnotizenBruecke& x) { Q_EMIT x._sig_aenderung(QPrivateSignal()); });
      };
      auto bei_zustand = [bote](const std::string& z) {
        if (auto b = bote.lock())
          b->senden([&](SprachnotizenBruecke& x) { Q_EMIT x._sig_cloud(QString::fromStdString(z), QPrivateSignal()); });
      };
      auto neu = _cloud_fabrik(_ordner_jetzt(), std::move(bei_aenderung), std::move(bei_zustand));
      if (!neu) throw std::runtime_error("kein Abgleich");
      _cloud = std::move(neu);
      _cloud->start();
    }
    _cloud->anstossen();
  } catch (...) {
    // The next activation tries with a new one; the page falls quiet.
    auto weg = std::exchange(_cloud, nullptr);
    if (weg) {
      try {
        weg->stop(0.0);
      } catch (...) {
      }
    }
    _cloud_zustand_da(QString());
    protokoll(logging::Level::Warning, "Notizen-Cloud nicht angebunden");
  }
}

void SprachnotizenBruecke::_cloud_konto_neu() noexcept {
  if (!_cloud || _zu) return;
  try {
    _cloud->konto_neu_binden();
  } catch (...) {
  }
}

void SprachnotizenBruecke::_cloud_zustand_da(const QString& z) noexcept {
  try {
    const std::string neu = z.toStdString();
    if (neu == _cloud_zustand) return;
    _cloud_zustand = neu;
    Q_EMIT cloudChanged();
  } catch (...) {
  }
}

std::unique_ptr<sprachnotizen::notizen_cloud::CloudAbgleich> SprachnotizenBruecke::_cloud_standard(
    const std::filesystem::path&, std::function<void()> bei_aenderung,
    std::function<void(const std::string&)> bei_zustand) {
  if (!_daten) return nullptr;
  namespace nc = sprachnotizen::notizen_cloud;
  nc::BauOptionen o;
  o.daten = *_daten;
  // Asked on the sync's thread: both read the settings' published snapshot,
  // through the go-between, so a sync outliving the bridge reads nothing.
  const std::weak_ptr<Bote<SprachnotizenBruecke>> bote = _bote;
  const std::filesystem::path zuletzt = _ordner_jetzt();
  o.ordner = [bote, zuletzt] {
    std::filesystem::path p = zuletzt;
    if (auto b = bote.lock()) {
      b->senden([&](SprachnotizenBruecke& x) {
        try {
          p = x._ordner_jetzt();
        } catch (...) {
        }
      });
    }
    return p;
  };
  o.drei_hoechste = [bote] {
    bool ja = false;
    if (auto b = bote.lock()) {
      b->senden([&](SprachnotizenBruecke& x) {
        const json w = x._einst_wert("prio_drei_hoechste", false);
        ja = w.is_boolean() && w.get<bool>();
      });
    }
    return ja;
  };
  o.bei_aenderung = std::move(bei_aenderung);
  o.bei_zustand = std::move(bei_zustand);
  // The pairing and the transcription come from the phone notes service
  // behind the main bridge's phone bridge; unpaired while there is none.
  return nc::bauen(_cloud_handy_lieferant(), std::move(o));
}

// ---- After a build of the service ------------------------------------------

void SprachnotizenBruecke::_nach_dienstbau() noexcept {
  _schluessel_lesen();
  _klein_pruefen();
  _weck_umzug_anstossen();
  // Only the very first look reads the process list here; every later
  // build has it read on the job worker.
  if (_alte && !_alte_gesehen) {
    _alte_app_pruefen();
  } else {
    _alte_app_takt();
  }
}

}  // namespace quorvel::sprachnotizen_bruecke
