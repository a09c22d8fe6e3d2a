#include "ui/lichtring/qt/momente_bruecke.h"

#include <QLocale>
#include <QMetaMethod>

#include <array>
#include <chrono>
#include <cmath>

namespace quorvel::ui_qml::momente_bruecke {
namespace {

constexpr std::array<const char*, 4> DIKTAT_ZUSTAENDE{"listening", "transcribing", "processing", "inserting"};

bool ist_diktat(const QString& zustand) {
  for (const char* z : DIKTAT_ZUSTAENDE) {
    if (zustand == QLatin1String(z)) return true;
  }
  return false;
}

double monoton_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// "Empty, missing or false" count as the default.
bool leer(const QVariant& wert) {
  if (!wert.isValid() || wert.isNull()) return true;
  if (wert.typeId() == QMetaType::Bool) return !wert.toBool();
  if (wert.typeId() == QMetaType::QString) return wert.toString().isEmpty();
  return false;
}

}  // namespace

double _sauber(const QVariant& wert) {
  double v = 0.0;
  switch (wert.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
      v = wert.toDouble();
      break;
    case QMetaType::QString: {
      bool ok = false;
      v = QLocale::c().toDouble(wert.toString().trimmed(), &ok);
      if (!ok) return 0.0;
      break;
    }
    default:
      return 0.0;
  }
  if (!std::isfinite(v)) return 0.0;
  return std::min(1.0, std::max(0.0, v));
}

MomenteBruecke::MomenteBruecke(QObject* backend, Uhr uhr, QObject* parent)
    : QObject(parent), backend_(backend), uhr_(uhr ? std::move(uhr) : Uhr(monoton_s)), takt_(this) {
  takt_.setInterval(TAKT_MS);
  connect(&takt_, &QTimer::timeout, this, &MomenteBruecke::_ticken);
  if (backend_) _verbinden();
}

void MomenteBruecke::_verbinden() {
  const std::array<std::pair<const char*, const char*>, 4> paare{{
      {"stateChanged()", "_zustand_geaendert()"},
      {"statsChanged()", "_zahlen_geaendert()"},
      {"loginCompleted()", "_angemeldet()"},
      {"accountTransitionChanged(bool)", "_kontowechsel()"},
  }};
  const QMetaObject* quelle = backend_->metaObject();
  for (const auto& [signal, handler] : paare) {
    const int s = quelle->indexOfSignal(signal);
    if (s < 0) continue;
    const int h = metaObject()->indexOfMethod(handler);
    if (h < 0) continue;
    connect(backend_, quelle->method(s), this, metaObject()->method(h));
  }
  _zustand_geaendert();
  _zahlen_geaendert();
}

QVariant MomenteBruecke::_lies(const char* name) const {
  if (!backend_) return {};
  return backend_->property(name);
}

void MomenteBruecke::_zustand_geaendert() {
  const QVariant wert = _lies("state");
  const QString neu = leer(wert) ? QString() : wert.toString();
  const QString vorher = zustand_;
  zustand_ = neu;
  if (ist_diktat(neu) || ist_diktat(vorher)) diktat_zeit_ = uhr_();
  if (neu == QLatin1String("listening")) {
    if (!takt_.isActive()) takt_.start();
    return;
  }
  takt_.stop();
  _pegel_setzen(0.0);
}

void MomenteBruecke::_ticken() {
  double roh = 0.0;
  if (quelle_) {
    try {
      roh = _sauber(quelle_());
    } catch (...) {
      roh = 0.0;
    }
  }
  const double p = pegel_;
  const double k = roh > p ? ANSTIEG : ABFALL;
  double neu = p + (roh - p) * k;
  if (neu < 0.002) neu = 0.0;
  if (neu != 0.0 && std::abs(neu - p) < RAUSCHEN) return;
  _pegel_setzen(neu);
}

void MomenteBruecke::_pegel_setzen(double wert) {
  const double v = _sauber(wert);
  if (v == pegel_) return;
  pegel_ = v;
  Q_EMIT stimmPegelChanged();
}

void MomenteBruecke::_zahlen_geaendert() {
  const QVariant wert = _lies("level");
  long long level = 0;
  if (!leer(wert)) {
    if (wert.typeId() == QMetaType::QString) {
      bool ok = false;
      level = wert.toString().trimmed().toLongLong(&ok);
      if (!ok) return;
    } else {
      bool ok = false;
      const double d = wert.toDouble(&ok);
      if (!ok || !std::isfinite(d)) return;
      level = static_cast<long long>(std::trunc(d));
    }
  }
  if (level <= 0) return;
  const auto stufe = static_cast<int>(std::min<long long>(level, std::numeric_limits<int>::max()));
  const std::optional<int> b = basis_;
  basis_ = b ? std::max(*b, stufe) : stufe;
  if (!b || stufe <= *b) return;
  if (!_diktat_kuerzlich()) return;
  if (aufstieg_offen_) {
    nach_ = stufe;
  } else {
    von_ = *b;
    nach_ = stufe;
    aufstieg_offen_ = true;
  }
  Q_EMIT levelAufstiegChanged();
}

bool MomenteBruecke::_diktat_kuerzlich() const {
  if (ist_diktat(zustand_)) return true;
  if (!diktat_zeit_) return false;
  return uhr_() - *diktat_zeit_ <= DIKTAT_FENSTER_S;
}

void MomenteBruecke::_kontowechsel() {
  basis_.reset();
  if (aufstieg_offen_) {
    aufstieg_offen_ = false;
    Q_EMIT levelAufstiegChanged();
  }
  _zahlen_geaendert();
}

void MomenteBruecke::_angemeldet() {
  if (anmeldung_offen_) return;
  anmeldung_offen_ = true;
  Q_EMIT anmeldungChanged();
}

void MomenteBruecke::levelAufstiegGesehen() {
  if (!aufstieg_offen_) return;
  aufstieg_offen_ = false;
  Q_EMIT levelAufstiegChanged();
}

void MomenteBruecke::levelAufstiegGezeigt(int bis) {
  if (!aufstieg_offen_) return;
  if (von_ <= bis && bis < nach_) {
    von_ = bis;
  } else {
    aufstieg_offen_ = false;
  }
  Q_EMIT levelAufstiegChanged();
}

void MomenteBruecke::vorschauAufstieg(int von, int nach) {
  if (von < 1 || nach <= von) return;
  von_ = von;
  nach_ = nach;
  aufstieg_offen_ = true;
  Q_EMIT levelAufstiegChanged();
}

void MomenteBruecke::anmeldungGesehen() {
  if (!anmeldung_offen_) return;
  anmeldung_offen_ = false;
  Q_EMIT anmeldungChanged();
}

void MomenteBruecke::startGesehen() {
  if (!start_offen_) return;
  start_offen_ = false;
  Q_EMIT startChanged();
}

void MomenteBruecke::zeigeErfolg(const QString& text) { Q_EMIT erfolg(text); }

MomenteBruecke* bruecke_fuer(QObject& backend) {
  if (auto* da = qobject_cast<MomenteBruecke*>(backend.property("momente_bruecke").value<QObject*>())) return da;
  auto* neu = new MomenteBruecke(&backend, {}, &backend);
  backend.setProperty("momente_bruecke", QVariant::fromValue<QObject*>(neu));
  return neu;
}

void pegel_quelle_setzen(QObject& backend, PegelQuelle quelle) { bruecke_fuer(backend)->pegel_quelle_setzen(std::move(quelle)); }

}  // namespace quorvel::ui_qml::momente_bruecke
