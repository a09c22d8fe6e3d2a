// Building the service, the job runner and the listening situation.
#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "core/config.h"
#include "core/logging.h"
#include "notes/bruecke/arbeiter.h"
#include "notes/bruecke/konstanten.h"
#include "notes/bruecke/sprachnotizen_bruecke.h"
#include "notes/sprachnotizen/dienst/umgebung.h"
#include "notes/sprachnotizen/einstellungen.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

namespace einstellungen = sprachnotizen::einstellungen;

QString fehlertext(const std::exception& e) {
  const QString text = QString::fromUtf8(e.what());
  if (!text.isEmpty()) return text;
  // An empty message names the error's type, readable as written in code.
  int status = 0;
  char* lesbar = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
  const QString name = QString::fromUtf8(status == 0 && lesbar ? lesbar : typeid(e).name());
  std::free(lesbar);
  return name;
}

void protokollieren(const char* was) {
  logging::get("quorvel.sprachnotizen").log(logging::Level::Error, std::string("[sprachnotizen] ") + was);
}

}  // namespace

Rueckrufe SprachnotizenBruecke::_rueckrufe() const {
  // Only the emits of private signals: whatever thread calls them, the work
  // happens queued on the interface thread, and never after the bridge went.
  const std::weak_ptr<Bote<SprachnotizenBruecke>> bote = _bote;
  Rueckrufe r;
  r.bei_aenderung = [bote] {
    if (auto b = bote.lock()) b->senden([](SprachnotizenBruecke& x) { Q_EMIT x._sig_aenderung(QPrivateSignal()); });
  };
  r.bei_zustand = [bote](const std::string& z) {
    if (auto b = bote.lock())
      b->senden([&](SprachnotizenBruecke& x) { Q_EMIT x._sig_zustand(QString::fromStdString(z), QPrivateSignal()); });
  };
  r.bei_meldung = [bote](const std::string& art, const std::string& text) {
    if (auto b = bote.lock())
      b->senden([&](SprachnotizenBruecke& x) {
        Q_EMIT x._sig_meldung(QString::fromStdString(art), QString::fromStdString(text), QPrivateSignal());
      });
  };
  return r;
}

std::shared_ptr<const nlohmann::ordered_json> SprachnotizenBruecke::_einst_jetzt() const noexcept {
  return _einst.load();
}

nlohmann::ordered_json SprachnotizenBruecke::_einst_wert(const char* key,
                                                        const nlohmann::ordered_json& vorgabe) const noexcept {
  try {
    const auto e = _einst_jetzt();
    if (!e || !e->is_object()) return vorgabe;
    const auto it = e->find(key);
    return it == e->end() ? vorgabe : *it;
  } catch (...) {
    return vorgabe;
  }
}

std::filesystem::path SprachnotizenBruecke::_ordner_jetzt() const {
  const auto ordner = _einst_wert("ordner", nullptr);
  if (ordner.is_string() && !ordner.get<std::string>().empty()) return std::filesystem::path(ordner.get<std::string>());
  if (_ordner) return *_ordner;
  return sprachnotizen::dienst::standard_ordner();
}

std::optional<std::string> SprachnotizenBruecke::_mikrofon_waehlen() const noexcept {
  // The service resolves the program's microphone itself from the handed
  // settings each time it opens one; the bridge never chooses for it.
  return std::nullopt;
}

einstellungen::Einstellungen SprachnotizenBruecke::_einstellungen() const {
  const auto einst = _einst_jetzt();
  const std::string cfg = _config ? _config->kopie().dump() : std::string();
  return einstellungen::aus_dict_fuer_dienst(einst ? *einst : nlohmann::ordered_json::object(), _mikrofon_waehlen(),
                                             cfg == "{}" || cfg == "null" ? std::string() : cfg);
}

std::pair<std::shared_ptr<NotizDienst>, bool> SprachnotizenBruecke::_dienst_bauen() {
  const Rueckrufe r = _rueckrufe();
  if (_fabrik) {
    const auto ordner = _einst_wert("ordner", nullptr);
    std::optional<std::filesystem::path> pfad = _ordner;
    if (ordner.is_string() && !ordner.get<std::string>().empty()) pfad = ordner.get<std::string>();
    auto d = _fabrik(pfad, r);
    if (!d) throw std::runtime_error("Notizdienst nicht gebaut");
    return {std::move(d), false};
  }
  try {
    EchterDienstOptionen o;
    o.weitere = _dienst_optionen;
    o.daten = _daten;
    o.einstellungen = std::make_shared<const einstellungen::Einstellungen>(_einstellungen());
    return {echter_dienst(_ordner_jetzt(), r, std::move(o)), false};
  } catch (...) {
    // Silently: the dashboard still shows, adds and changes notes.
  }
  if (!_notdienst_fabrik) throw std::runtime_error("Kein Ersatz für den Notizdienst");
  return {_notdienst_fabrik(_ordner_jetzt(), r), true};
}

void SprachnotizenBruecke::aktivieren() noexcept {
  if (_zu) return;
  try {
    if (!_dienst) {
      try {
        std::tie(_dienst, _notdienst) = _dienst_bauen();
      } catch (const std::exception& e) {
        const QString text = fehlertext(e);
        if (!_notdienst_fabrik) throw;
        _dienst = _notdienst_fabrik(_ordner_jetzt(), Rueckrufe{});
        _notdienst = true;
        _meldung_setzen(text);
      }
      if (!_dienst) return;
      _zustand_da(QString::fromStdString(zustand_oder_aus(_dienst->zustand())));
      _hoeren_ok.reset();
      QVariantMap lage;
      if (!_notdienst) {
        const Lage l = _lage_von(_dienst.get());
        lage = {{"ok", l.ok}, {"grund", QString::fromStdString(l.grund)}};
      } else {
        lage = {{"ok", false}, {"grund", QString()}};
      }
      _lage_setzen(lage);
      Q_EMIT bereitChanged();
      Q_EMIT bereitschaftChanged();
      if (_sichtbar > 0) {
        --_sichtbar;
        verbrauch_sichtbar(true);
      }
      if (kann<Nachholer>(_dienst.get()) && _hoeren_ok == true) {
        const std::shared_ptr<NotizDienst> d = _dienst;
        _hoeren_auftrag(QStringLiteral("nachholen"), [d] {
          kann<Nachholer>(d.get())->nachholen_jetzt();
          return QVariant();
        });
      }
      _nach_dienstbau();
    }
    if (!_notdienst) _cloud_oeffnen();
    _neu_laden();
  } catch (...) {
    _dienst.reset();
    _notdienst = false;
    protokollieren("Notizdienst nicht verfügbar");
  }
}

void SprachnotizenBruecke::_ausfuehren(const QString& name, Auftrag fn, const QVariant& daten, Arbeiter* pool) noexcept {
  // Closed: refused without a result, with workers or without.
  if (_zu) return;
  try {
    if (!pool) pool = _pool.get();
    const std::weak_ptr<Bote<SprachnotizenBruecke>> bote = _bote;
    auto lauf = [bote, name, fn = std::move(fn), daten] {
      QVariantMap erg;
      try {
        erg.insert(QStringLiteral("ok"), fn());
      } catch (const std::exception& e) {
        erg.insert(QStringLiteral("fehler"), fehlertext(e));
      } catch (...) {
        erg.insert(QStringLiteral("fehler"), QStringLiteral("unbekannter Fehler"));
      }
      erg.insert(QStringLiteral("daten"), daten);
      if (auto b = bote.lock()) {
        b->senden([&](SprachnotizenBruecke& x) { Q_EMIT x._sig_fertig(name, QVariant(erg), QPrivateSignal()); });
      }
    };
    if (_synchron || !pool) {
      lauf();
      return;
    }
    // A shut-down worker refuses: the job is dropped without a result.
    pool->submit(std::move(lauf));
  } catch (...) {
    protokollieren("Auftrag nicht angenommen");
  }
}

void SprachnotizenBruecke::_hoeren_auftrag(const QString& name, Auftrag fn) noexcept {
  _ausfuehren(name, std::move(fn), {}, _pool_hoeren.get());
}

Arbeiter* SprachnotizenBruecke::_laden_pool() noexcept {
  if (_synchron || _zu) return nullptr;
  try {
    if (!_pool_laden) _pool_laden = std::make_unique<Arbeiter>("sprachnotizen_laden");
  } catch (...) {
    return nullptr;
  }
  return _pool_laden.get();
}

QVariant SprachnotizenBruecke::_an_dienst_hoeren(const std::shared_ptr<NotizDienst>& d, bool an) const {
  if (an) {
    if (auto* nehmer = kann<EinstellungenNehmer>(d.get())) nehmer->einstellungen_setzen(_einstellungen());
  }
  d->zuhoeren(an);
  const Lage l = _lage_von(d.get());
  return QVariantMap{{"ok", l.ok}, {"grund", QString::fromStdString(l.grund)}};
}

Lage SprachnotizenBruecke::_lage_von(NotizDienst* d) noexcept {
  if (!d) return {};
  try {
    auto* auskunft = kann<HoerenAuskunft>(d);
    if (!auskunft) return {true, {}};
    if (auskunft->hoeren_verfuegbar()) return {true, {}};
    return {false, auskunft->hoeren_grund()};
  } catch (...) {
    return {};
  }
}

void SprachnotizenBruecke::_lage_setzen(const QVariant& satz) noexcept {
  try {
    const QVariantMap m = satz.toMap();
    const bool ok = m.value(QStringLiteral("ok")).toBool();
    const std::string grund = m.value(QStringLiteral("grund")).toString().toStdString();
    if (_hoeren_ok == ok && _hoeren_grund == grund) return;
    _hoeren_ok = ok;
    _hoeren_grund = grund;
    Q_EMIT bereitChanged();
    Q_EMIT bereitschaftChanged();
  } catch (...) {
    protokollieren("Hörlage nicht übernommen");
  }
}

void SprachnotizenBruecke::_meldung_setzen(const QString& text) noexcept {
  try {
    const std::string t = text.toStdString();
    if (t == _meldung_text) return;
    _meldung_text = t;
    Q_EMIT meldungTextChanged();
  } catch (...) {
  }
}

}  // namespace quorvel::sprachnotizen_bruecke
