#include "sessions/qt/qml_json.h"

#include <QVariantList>
#include <QVariantMap>

#include <nlohmann/json.hpp>

namespace quorvel::ui_qml::sitzung_werkstatt {

QVariant als_qml(const nlohmann::ordered_json& w) {
  if (w.is_object()) {
    QVariantMap m;
    for (auto it = w.begin(); it != w.end(); ++it) m.insert(QString::fromStdString(it.key()), als_qml(it.value()));
    return m;
  }
  if (w.is_array()) {
    QVariantList l;
    for (const auto& e : w) l.push_back(als_qml(e));
    return l;
  }
  if (w.is_string()) return QString::fromStdString(w.get<std::string>());
  if (w.is_boolean()) return w.get<bool>();
  if (w.is_number_integer()) return QVariant::fromValue(w.get<long long>());
  if (w.is_number()) return w.get<double>();
  return {};
}

}  // namespace quorvel::ui_qml::sitzung_werkstatt
