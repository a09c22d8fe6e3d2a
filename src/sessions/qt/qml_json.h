#pragma once

#include <QVariant>

#include <nlohmann/json_fwd.hpp>

// A JSON value as QML receives it: objects as maps, arrays as lists,
// null as an invalid QVariant.
namespace quorvel::ui_qml::sitzung_werkstatt {

QVariant als_qml(const nlohmann::ordered_json& wert);

}  // namespace quorvel::ui_qml::sitzung_werkstatt
