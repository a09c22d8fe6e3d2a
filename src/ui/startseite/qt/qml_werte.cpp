#include "ui/startseite/qt/qml_werte.h"

#include <QJSValue>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <limits>

namespace quorvel::startseite::qml_werte {

using Json = nlohmann::ordered_json;

Json als_json(const QVariant& wert) {
  if (!wert.isValid() || wert.isNull()) return nullptr;
  const QMetaType art = wert.metaType();
  if (art == QMetaType::fromType<QJSValue>()) {
    const QVariant klar = wert.value<QJSValue>().toVariant();
    // A function or another value without a plain form.
    if (klar.metaType() == QMetaType::fromType<QJSValue>()) return nullptr;
    return als_json(klar);
  }
  switch (art.id()) {
    case QMetaType::Bool:
      return wert.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
      return wert.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
      return wert.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float:
      return wert.toDouble();
    case QMetaType::QString:
      return wert.toString().toStdString();
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
      Json liste = Json::array();
      for (const QVariant& element : wert.toList()) liste.push_back(als_json(element));
      return liste;
    }
    case QMetaType::QVariantMap: {
      Json karte = Json::object();
      const QVariantMap m = wert.toMap();
      for (auto it = m.cbegin(); it != m.cend(); ++it) karte[it.key().toStdString()] = als_json(it.value());
      return karte;
    }
    default:
      return nullptr;
  }
}

QVariant als_qml(const Json& wert) {
  switch (wert.type()) {
    case Json::value_t::boolean:
      return wert.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: {
      const long long n = wert.get<long long>();
      if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max()) return static_cast<int>(n);
      return static_cast<double>(n);
    }
    case Json::value_t::number_float:
      return wert.get<double>();
    case Json::value_t::string:
      return QString::fromStdString(wert.get<std::string>());
    case Json::value_t::array:
      return als_liste(wert);
    case Json::value_t::object: {
      QVariantMap karte;
      for (const auto& [k, v] : wert.items()) karte.insert(QString::fromStdString(k), als_qml(v));
      return karte;
    }
    default:
      return {};
  }
}

QVariantList als_liste(const Json& wert) {
  QVariantList liste;
  if (!wert.is_array()) return liste;
  for (const Json& element : wert) liste.push_back(als_qml(element));
  return liste;
}

}  // namespace quorvel::startseite::qml_werte
