#include "watch/qt/verbrauch_bruecke.h"

#include <QVariantList>
#include <QVariantMap>

#include <algorithm>

#include "watch/verbrauch.h"
#include "watch/verbrauch_messer.h"
#include "watch/verbrauch_zentrale.h"

namespace quorvel::verbrauch_bruecke {
namespace {

// Numbers, texts and truth values as they are; null as QML's null, never a
// missing value.
QVariant variante(const verbrauch::Json& wert) {
  switch (wert.type()) {
    case verbrauch::Json::value_t::object: {
      QVariantMap m;
      for (const auto& [k, v] : wert.items()) m.insert(QString::fromStdString(k), variante(v));
      return m;
    }
    case verbrauch::Json::value_t::array: {
      QVariantList l;
      l.reserve(static_cast<qsizetype>(wert.size()));
      for (const auto& v : wert) l.push_back(variante(v));
      return l;
    }
    case verbrauch::Json::value_t::string:
      return QString::fromStdString(wert.get<std::string>());
    case verbrauch::Json::value_t::boolean:
      return wert.get<bool>();
    case verbrauch::Json::value_t::number_integer:
      return QVariant::fromValue(static_cast<qlonglong>(wert.get<std::int64_t>()));
    case verbrauch::Json::value_t::number_unsigned:
      return QVariant::fromValue(static_cast<qulonglong>(wert.get<std::uint64_t>()));
    case verbrauch::Json::value_t::number_float:
      return wert.get<double>();
    default:
      return QVariant::fromValue(nullptr);
  }
}

template <std::size_t N>
bool in(const std::array<std::string_view, N>& liste, const QString& wert) {
  const std::string w = wert.toStdString();
  return std::find(liste.begin(), liste.end(), w) != liste.end();
}

}  // namespace

VerbrauchBruecke::VerbrauchBruecke(std::shared_ptr<verbrauch::Zentrale> zentrale, verbrauch_messer::Abtaster* abtaster,
                                   QObject* parent, Quellen quellen)
    : QObject(parent), _z(std::move(zentrale)), _abtaster(abtaster), _uhr(this), _quellen(std::move(quellen)) {
  if (!_quellen.zentrale) _quellen.zentrale = [] { return verbrauch::zentrale(false); };
  if (!_quellen.abtaster) _quellen.abtaster = [] { return verbrauch_messer::abtaster(); };
  _uhr.setInterval(1000);
  connect(&_uhr, &QTimer::timeout, this, &VerbrauchBruecke::geaendert);
}

std::shared_ptr<verbrauch::Zentrale> VerbrauchBruecke::zentrale() {
  if (!_z) _z = _quellen.zentrale();
  return _z;
}

verbrauch_messer::Abtaster* VerbrauchBruecke::abtaster_holen() {
  if (!_abtaster) {
    try {
      _abtaster = _quellen.abtaster();
    } catch (...) {
      _abtaster = nullptr;
    }
  }
  return _abtaster;
}

void VerbrauchBruecke::starten() { (void)abtaster_holen(); }

QVariant VerbrauchBruecke::jetzt() {
  auto z = zentrale();
  if (!z) return QVariantMap{{"werte", QVariantMap{}}, {"ampel", QVariantMap{}}, {"teile", QVariantMap{}}, {"diktate", 0}};
  return variante(z->jetzt());
}

QVariant VerbrauchBruecke::verlauf(const QString& groesse, const QString& zeitraum) {
  auto z = zentrale();
  if (!z) return QVariantMap{{"punkte", QVariantList{}}, {"hatDaten", false}, {"kennzahlen", QVariantMap{}}};
  return variante(*z->verlauf(groesse.toStdString(), zeitraum.toStdString()));
}

QVariant VerbrauchBruecke::diktate(int n) {
  auto z = zentrale();
  if (!z) return QVariantList{};
  return variante(z->diktate(n < 0 ? std::nullopt : std::optional<long long>(n)));
}

void VerbrauchBruecke::setGroesse(const QString& wert) {
  if (!in(verbrauch::ALLE_GROESSEN, wert) || wert == _groesse) return;
  _groesse = wert;
  Q_EMIT wahlGeaendert();
}

void VerbrauchBruecke::setZeitraum(const QString& wert) {
  if (!in(verbrauch::ZEITRAEUME, wert) || wert == _zeitraum) return;
  _zeitraum = wert;
  Q_EMIT wahlGeaendert();
}

void VerbrauchBruecke::setSichtbar(bool an) {
  if (an == _sichtbar) return;
  _sichtbar = an;
  if (auto* a = abtaster_holen()) {
    try {
      a->sichtbar(an);
    } catch (...) {
    }
  }
  if (an) {
    _uhr.start();
    Q_EMIT geaendert();
  } else {
    _uhr.stop();
  }
}

VerbrauchBruecke* bruecke_anhaengen(QObject& backend) {
  if (auto* da = qobject_cast<VerbrauchBruecke*>(backend.property("verbrauch_bruecke").value<QObject*>())) return da;
  auto* neu = new VerbrauchBruecke(nullptr, nullptr, &backend);
  backend.setProperty("verbrauch_bruecke", QVariant::fromValue<QObject*>(neu));
  return neu;
}

}  // namespace quorvel::verbrauch_bruecke
