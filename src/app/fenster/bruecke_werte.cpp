#include "app/fenster/bruecke_werte.h"

#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QVariantList>
#include <QVariantMap>

namespace quorvel::fenster {

QVariant _qml_wert(const QVariant& wert) {
  if (wert.metaType() == QMetaType::fromType<QJSValue>()) {
    const QJSValue skript = wert.value<QJSValue>();
    const QVariant klar = skript.toVariant();
    if (!klar.isValid() && !skript.isUndefined()) return wert;
    // An element that is itself a script value (a function) has no plain form.
    if (klar.metaType() == QMetaType::fromType<QJSValue>()) return wert;
    return _qml_wert(klar);
  }
  if (wert.metaType() == QMetaType::fromType<QVariantList>()) {
    QVariantList liste = wert.toList();
    for (QVariant& element : liste) element = _qml_wert(element);
    return liste;
  }
  if (wert.metaType() == QMetaType::fromType<QVariantMap>()) {
    QVariantMap karte = wert.toMap();
    for (QVariant& element : karte) element = _qml_wert(element);
    return karte;
  }
  return wert;
}

nlohmann::ordered_json qml_json(const QVariant& wert) {
  const QVariant klar = _qml_wert(wert);
  if (!klar.isValid() || klar.isNull()) return nullptr;
  const QByteArray roh = QJsonDocument(QJsonArray{QJsonValue::fromVariant(klar)}).toJson(QJsonDocument::Compact);
  try {
    return nlohmann::ordered_json::parse(roh.constData(), roh.constData() + roh.size()).at(0);
  } catch (...) {
    return nullptr;
  }
}

QVariant als_qml(const nlohmann::ordered_json& wert) {
  const std::string text = nlohmann::ordered_json::array({wert}).dump(-1, ' ', false,
                                                                      nlohmann::ordered_json::error_handler_t::replace);
  return QJsonDocument::fromJson(QByteArray::fromStdString(text)).array().at(0).toVariant();
}

}  // namespace quorvel::fenster
