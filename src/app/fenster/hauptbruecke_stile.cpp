#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "core/json_wert.h"
#include "dictation/textrules/cleanup.h"
#include "dictation/textrules/cleanup_settings.h"
#include "dictation/textrules/text_styles.h"
#include "ui/widgets/i18n.h"

namespace quorvel::fenster {

namespace {

using Json = nlohmann::ordered_json;

struct StilMeta {
  const char* id;
  const char* icon;
  const char* prefix;
};

// The cards in their order.
constexpr std::array<StilMeta, 4> STYLE_META{{{"standard", "file-text", "style.standard"},
                                              {"email", "mail", "style.email"},
                                              {"chat", "message-circle", "style.chat"},
                                              {"notiz", "notebook-pen", "style.note"}}};

constexpr std::array<const char*, 6> PROBE_FUELLWOERTER{"um", "uh", "erm", "uhm", "hmm", "mhm"};

bool bekannt(const std::string& id) {
  return std::any_of(STYLE_META.begin(), STYLE_META.end(), [&id](const StilMeta& m) { return id == m.id; });
}

}  // namespace

QString Hauptbruecke::_style_auf(const std::string& preset_id, const std::string& text) const {
  const std::string id = preset_id.empty() ? std::string("standard") : preset_id;
  if (text.empty()) return {};
  try {
    Json einstellungen = _cfg("cleanup", Json::object());
    if (!einstellungen.is_object()) einstellungen = Json::object();
    einstellungen["enabled"] = true;
    Json fueller = einstellungen.value("fillers", Json::array());
    if (!fueller.is_array()) fueller = Json::array();
    for (const char* wort : PROBE_FUELLWOERTER)
      if (std::find(fueller.begin(), fueller.end(), Json(wort)) == fueller.end()) fueller.push_back(wort);
    einstellungen["fillers"] = fueller;
    const Json wirksam = text_styles::effective_cleanup(einstellungen, id);
    const std::string sauber = cleanup::clean(text, cleanup::CleanupSettings::from_json(wirksam));
    return QString::fromStdString(text_styles::post(sauber, id, true));
  } catch (...) {
    return QString::fromStdString(text);
  }
}

QString Hauptbruecke::styleSample(const QString& preset_id) const {
  return _style_auf(preset_id.toStdString(), ui::i18n::t("style.sample"));
}

QString Hauptbruecke::styleSampleOf(const QString& preset_id, const QString& text) const {
  return _style_auf(preset_id.toStdString(), text.toStdString());
}

QVariantList Hauptbruecke::_get_style_presets() const {
  QVariantList liste;
  for (const auto& m : STYLE_META) {
    const std::string prefix = m.prefix;
    QVariantMap eintrag;
    eintrag.insert("id", QString::fromUtf8(m.id));
    eintrag.insert("name", QString::fromStdString(ui::i18n::t(prefix + ".name")));
    eintrag.insert("icon", QString::fromUtf8(m.icon));
    eintrag.insert("desc", QString::fromStdString(ui::i18n::t(prefix + ".desc")));
    eintrag.insert("sample", styleSample(QString::fromUtf8(m.id)));
    liste.push_back(eintrag);
  }
  return liste;
}

QString Hauptbruecke::_get_style_preset() const {
  const Json wert = _cfg("style_preset", "standard");
  const std::string id = wert.is_string() ? wert.get<std::string>() : std::string();
  return QString::fromStdString(bekannt(id) ? id : std::string("standard"));
}

bool Hauptbruecke::_get_history_detailed() const { return json_wert::wahr(_cfg("history_detailed", false)); }

void Hauptbruecke::setHistoryDetailed(bool detailed) {
  if (detailed == _get_history_detailed()) return;
  _set_prefs(Json{{"history_detailed", detailed}});
  Q_EMIT historyViewChanged();
}

}  // namespace quorvel::fenster
