#pragma once

#include <QVariant>

#include <nlohmann/json.hpp>

// Values between QML and the start page's Qt-free rules: script arrays and
// objects become JSON lists and maps, and JSON comes back as the lists, maps,
// texts and numbers QML reads.
namespace quorvel::startseite::qml_werte {

nlohmann::ordered_json als_json(const QVariant& wert);
QVariant als_qml(const nlohmann::ordered_json& wert);
QVariantList als_liste(const nlohmann::ordered_json& wert);

}  // namespace quorvel::startseite::qml_werte
