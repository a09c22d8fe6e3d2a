// The main bridge's settings and account access.
#include <QJsonArray>
#include <QJsonDocument>
#include <QRectF>
#include <QThread>
#include <QUrl>

#include <cstdlib>

#include "account/konto_stand.h"
#include "account/meldungen.h"
#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "core/json_wert.h"
#include "core/paths.h"
#include "core/text/utf8_text.h"
#include "core/version.h"

namespace quorvel::fenster {

using Json = nlohmann::ordered_json;

Json Hauptbruecke::_cfg(const std::string& key, const Json& vorgabe) const noexcept {
  try {
    return config_ ? config_->get(key, vorgabe) : vorgabe;
  } catch (...) {
    try {
      return vorgabe;
    } catch (...) {
      return nullptr;
    }
  }
}

void Hauptbruecke::_cfg_set(const std::string& key, const Json& wert) noexcept {
  try {
    if (config_) config_->set(key, wert);
  } catch (...) {
    // A failed set leaves the value as it was.
  }
}

void Hauptbruecke::_cfg_save() noexcept {
  cfg_save_fehler_ = false;
  try {
    if (config_) cfg_save_fehler_ = static_cast<bool>(config_->save());
  } catch (...) {
    // What was set stays in memory; the next save writes it.
    cfg_save_fehler_ = true;
  }
}

std::optional<config::Config::Transaktion> Hauptbruecke::_cfg_txn() const {
  if (!config_) return std::nullopt;
  return config_->transaction();
}

Json Hauptbruecke::_config_payload() const noexcept {
  try {
    if (config_) {
      Json kopie = config_->kopie();
      if (kopie.is_object()) return kopie;
    }
  } catch (...) {
  }
  return Json::object();
}

Json Hauptbruecke::_cfg_all() const noexcept { return _config_payload(); }

std::string Hauptbruecke::_acct_key() const noexcept {
  try {
    return account::account_key(account::load_state().email);
  } catch (...) {
    return {};
  }
}

void Hauptbruecke::_konto_log(const std::string& text) noexcept {
  try {
    account::_log(text);
  } catch (...) {
  }
}

bruecke_konto::Zustand Hauptbruecke::_konto_von_platte() const noexcept {
  auto& f = konto_zugriff_;
  try {
    const auto kennung = bruecke_konto::datei_kennung();
    {
      const std::lock_guard lock(f.lesung_sperre);
      if (f.lesung && f.lesung->first == kennung) return f.lesung->second;
    }
    const account::AccountState st = account::load_state();
    bool angemeldet = false;
    try {
      angemeldet = st.is_logged_in();
    } catch (...) {
    }
    bruecke_konto::Zustand ergebnis;
    // A signed-out reading counts only from a file that is missing or says
    // so: an unreadable one never signs the interface out.
    if (angemeldet || account::load_state_strict()) {
      ergebnis = std::make_shared<const account::AccountState>(st);
      f.letzter_guter.store(ergebnis);
    } else {
      ergebnis = f.letzter_guter.load();
    }
    const std::lock_guard lock(f.lesung_sperre);
    f.lesung.emplace(kennung, ergebnis);
    return ergebnis;
  } catch (...) {
    return f.letzter_guter.load();
  }
}

bool Hauptbruecke::_ist_gast(const account::AccountState* st) noexcept {
  try {
    return st && st->ist_gast();
  } catch (...) {
    return false;
  }
}

bool Hauptbruecke::_login_ist_gast() const noexcept {
  try {
    const auto st = account::load_state();
    return _ist_gast(&st);
  } catch (...) {
    return false;
  }
}

std::string Hauptbruecke::_effective_handle(const account::AccountState* st, bool erzeugen) {
  const Json gewaehlt = _cfg("lb_handle", "");
  if (gewaehlt.is_string()) {
    const auto handle = text::strip_utf8(gewaehlt.get_ref<const std::string&>());
    if (!handle.empty()) return std::string(handle);
  }
  const std::string praefix(bruecke_konto::STANDARD_PRAEFIX);
  bruecke_konto::Zustand gelesen;
  if (!st) {
    gelesen = _account_state();
    st = gelesen.get();
  }
  if (!st || st->email.empty()) return praefix;
  std::string key;
  try {
    key = account::account_key(st->email);
  } catch (...) {
  }
  const auto passt = [&](const std::string& konto, const std::string& name) {
    return konto == key && name.rfind(praefix + "-", 0) == 0;
  };
  const Json gespeichert = _cfg("lb_standard_name");
  if (gespeichert.is_object()) {
    const auto konto = gespeichert.value("konto", Json());
    const auto name = gespeichert.value("name", Json());
    if (konto.is_string() && name.is_string() && passt(konto.get<std::string>(), name.get<std::string>())) {
      return name.get<std::string>();
    }
  }
  auto& f = konto_zugriff_;
  const std::lock_guard lock(f.name_sperre);
  if (f.standard_name_mem && passt(f.standard_name_mem->first, f.standard_name_mem->second)) {
    return f.standard_name_mem->second;
  }
  // The name is made where the account is bound, never on a worker.
  if (!erzeugen || QThread::currentThread() != thread()) return praefix;
  const std::string name = bruecke_konto::neuer_standard_name();
  f.standard_name_mem.emplace(key, name);
  _cfg_set("lb_standard_name", Json{{"konto", key}, {"name", name}});
  _cfg_save();
  return name;
}

QString Hauptbruecke::_get_app_version() const noexcept {
  try {
    return QString::fromStdString(version::display_version());
  } catch (...) {
    return {};
  }
}

QVariant Hauptbruecke::_als_qml(const Json& wert) {
  try {
    const std::string roh = Json::array({wert}).dump(-1, ' ', false, Json::error_handler_t::replace);
    return QJsonDocument::fromJson(QByteArray::fromStdString(roh)).array().at(0).toVariant();
  } catch (...) {
    return {};
  }
}

// -- Display values

QString Hauptbruecke::_get_noise_url() const noexcept {
  try {
    const auto pfad = paths::app_root() / "assets" / "noise.png";
    return QUrl::fromLocalFile(QString::fromStdString(pfad.string())).toString();
  } catch (...) {
    return {};
  }
}

QString Hauptbruecke::_get_navigation_ini_url() const {
  const char* roh = std::getenv("QUORVEL_NAVIGATION_INI");
  const QString pfad = QString::fromUtf8(roh ? roh : "").trimmed();
  return pfad.isEmpty() ? QString() : QUrl::fromLocalFile(pfad).toString();
}

void Hauptbruecke::setDragExclusions(const QVariantList& rechtecke) {
  QVariantList neu;
  try {
    const Json liste = qml_json(QVariant(rechtecke));
    bool gut = liste.is_array();
    for (const auto& r : gut ? liste : Json::array()) {
      double w[4] = {};
      int i = 0;
      for (const char* feld : {"x", "y", "w", "h"}) {
        const Json wert = r.is_object() ? r.value(feld, Json()) : Json();
        const bool zahlform = wert.is_number() || (wert.is_string() && !text::strip_utf8(wert.get<std::string>()).empty());
        const auto zahl = zahlform ? json_wert::als_zahl(wert) : std::nullopt;
        if (!zahl) {
          gut = false;
          break;
        }
        w[i++] = *zahl;
      }
      if (!gut) break;
      neu.push_back(QRectF(w[0], w[1], w[2], w[3]));
    }
    if (!gut) neu.clear();
  } catch (...) {
    neu.clear();
  }
  drag_exclusions_ = std::move(neu);
}

}  // namespace quorvel::fenster
