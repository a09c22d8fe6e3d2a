#pragma once

#include <QVariant>

#include <nlohmann/json.hpp>

// What QML hands the main bridge's slots, as plain data.
namespace quorvel::fenster {

// A QML array or object arrives as a script value: it becomes lists and
// maps (also where such values sit inside a list or map); a value whose
// conversion yields nothing, and every other value, passes unchanged.
QVariant _qml_wert(const QVariant& wert);

// The same as JSON for the Qt-free rules; a value without a JSON form is null.
nlohmann::ordered_json qml_json(const QVariant& wert);
// And back: JSON as the lists, maps, texts and numbers QML reads.
QVariant als_qml(const nlohmann::ordered_json& wert);

}  // namespace quorvel::fenster
