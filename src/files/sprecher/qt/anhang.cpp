#include "files/sprecher/qt/anhang.h"

#include <QMetaObject>
#include <QObject>
#include <QVariant>

#include <atomic>
#include <memory>

#include "account/account.h"
#include "account/konto_stand.h"
#include "core/config_appdata.h"
#include "files/sprecher/cloud/cloud.h"
#include "files/sprecher/konverter_ziel.h"
#include "files/sprecher/qt/spiegel.h"
#include "files/sprecher/qt/sprecher_bruecke.h"
#include "files/sprecher/qt/teile.h"

namespace quorvel::sprecher::qt {
namespace {

constexpr const char* ATTRIBUT = "sprecher_bruecke";

bool hat_methode(const QObject& o, const char* signatur) {
  return o.metaObject()->indexOfMethod(QMetaObject::normalizedSignature(signatur).constData()) >= 0;
}

}  // namespace

std::function<bool()> _diktat_aktiv_von(QObject& backend) {
  auto aktiv = std::make_shared<std::atomic<bool>>(false);
  new Zustandsspiegel(backend, aktiv);  // owned by the backend
  return [aktiv] { return aktiv->load(std::memory_order_acquire); };
}

std::function<QString(const QString&, const QString&)> _uebersetzen_von(QObject& backend) {
  QPointer<QObject> b(&backend);
  return [b](const QString& k, const QString& rueckfall) -> QString {
    try {
      if (!b) return rueckfall;
      if (hat_methode(*b, "hatText(QString)")) {
        bool da = false;
        if (QMetaObject::invokeMethod(b.data(), "hatText", Qt::DirectConnection, Q_RETURN_ARG(bool, da),
                                      Q_ARG(QString, k)) &&
            !da)
          return rueckfall;
      }
      QString t;
      if (!hat_methode(*b, "tr(QString)")) return rueckfall;
      if (!QMetaObject::invokeMethod(b.data(), "tr", Qt::DirectConnection, Q_RETURN_ARG(QString, t),
                                     Q_ARG(QString, k)))
        return rueckfall;
      return t.isEmpty() || t == k ? rueckfall : t;
    } catch (...) {
      return rueckfall;
    }
  };
}

std::function<QString()> _sprache_von(QObject& backend) {
  QPointer<QObject> b(&backend);
  return [b]() -> QString {
    try {
      if (!b) return QStringLiteral("de");
      const QVariant v = b->property("uiLanguage");
      const QString t = v.isValid() && !v.isNull() ? v.toString() : QString();
      return t.isEmpty() ? QStringLiteral("de") : t.left(2);
    } catch (...) {
      return QStringLiteral("de");
    }
  };
}

std::string _konto_von() {
  try {
    const auto stand = account::load_state_strict();
    if (!stand || stand->email.empty()) return {};
    return account::account_key(stand->email);
  } catch (...) {
    return {};
  }
}

SprecherBruecke* bruecke_anhaengen(QObject& backend, const Anhang& anhang) {
  if (auto* da = qobject_cast<SprecherBruecke*>(backend.property(ATTRIBUT).value<QObject*>())) return da;
  const std::filesystem::path appdata = anhang.appdata.empty() ? config::appdata_dir() : anhang.appdata;
  const std::filesystem::path basis = appdata / "sitzungen";
  Schluessel schluessel = anhang.schluessel_von ? anhang.schluessel_von(backend) : Schluessel();
  if (!schluessel) schluessel = [] { return std::optional<std::string>(); };
  const auto konto = anhang.konto ? anhang.konto : std::function<std::string()>(&_konto_von);
  const auto erlaubt = anhang.cloud_erlaubt;
  // Every call asks for the account signed in now, so consent is always
  // that account's.
  auto cloud = [schluessel, konto, erlaubt, ordner = appdata / "sprecher"] {
    return cloud_ueber(schluessel, cloud::zustimmung_fuer(ordner, konto(), erlaubt));
  };
  Teile teile;
  teile.ablage = ablage_ueber(basis);
  teile.cloud = cloud;
  teile.uebersetzen = _uebersetzen_von(backend);
  teile.sprache = _sprache_von(backend);
  teile.diktat_aktiv = _diktat_aktiv_von(backend);
  try {
    konverter_ziel::setze_diktat_aktiv(teile.diktat_aktiv);
  } catch (...) {
  }
  // The backend owns it: the bridge ends, and joins its threads, with it.
  auto* bruecke = new SprecherBruecke(teile, &backend);
  try {
    backend.setProperty(ATTRIBUT, QVariant::fromValue<QObject*>(bruecke));
  } catch (...) {
  }
  return bruecke;
}

}  // namespace quorvel::sprecher::qt
