// The large recogniser's upgrade as QML reads it, and the sentence of a
// measurement that settled on a smaller model.
#include <QVariantMap>

#include "app/fenster/hauptbruecke.h"
#include "app/fenster/t_oder.h"
#include "models/optimizer.h"

namespace quorvel::fenster {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* KURZ_DE = "Ein kleineres Sprachmodell wurde gewählt, damit Ihr Text schneller erscheint.";

}  // namespace

QVariant Hauptbruecke::pelkoUpgradeInfo() const {
  const asr_upgrade::Status& s = pelko_upgrade_info_;
  return QVariantMap{{"available", s.available},
                     {"applicable", s.applicable},
                     {"busy", s.busy},
                     {"state", QString::fromStdString(s.state.empty() ? std::string("idle") : s.state)},
                     {"done", static_cast<qint64>(s.done)},
                     {"total", static_cast<qint64>(s.total)},
                     {"verify_done", static_cast<qint64>(s.verify_done)},
                     {"verify_total", static_cast<qint64>(s.verify_total)},
                     {"missing_bytes", static_cast<qint64>(s.missing_bytes.value_or(0))},
                     {"required_bytes", static_cast<qint64>(s.required_bytes.value_or(0))},
                     {"error", QString::fromStdString(s.error)},
                     {"active_profile", QString::fromStdString(s.active_profile)},
                     {"approved", s.approved},
                     {"previous_files_removed", s.previous_files_removed},
                     {"can_rollback", s.can_rollback}};
}

QString Hauptbruecke::_kleineres_modell_text(const Json& patch) {
  try {
    if (patch.is_object()) {
      const double warten = optimizer::wartezeit_s(patch);
      if (optimizer::zeigt_zahl(patch.value("bench_status", Json(""))) && warten > 0.0) {
        return QString::fromStdString(
            t_oder("perf.kleineres_modell", "Ein kleineres Sprachmodell wurde gewählt, damit Ihr Text nach rund {zeit} erscheint.",
                   {{"zeit", optimizer::zeit_text(Json(warten))}}));
      }
    }
  } catch (...) {
    // The short sentence below.
  }
  try {
    return QString::fromStdString(t_oder("perf.kleineres_modell.kurz", KURZ_DE));
  } catch (...) {
    return QString::fromUtf8(KURZ_DE);
  }
}

}  // namespace quorvel::fenster
