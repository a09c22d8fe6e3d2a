#pragma once

// The window's pages over the real main bridge, in an engine fitted like the
// main window's: the fixture that the page tests share.

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "account/konto_stand.h"
#include "account/legal_acceptance.h"
#include "account/rechtsstand_sperre.h"
#include "app/fenster/bruecke_werte.h"
#include "app/fenster/hauptbruecke.h"
#include "app/verdrahtung/zeitgeber.h"
#include "bruecke_konto_fixture.h"
#include "ortszeit_fest.h"
#include "stille_prozessquellen.h"
#include "core/config.h"
#include "core/json_wert.h"
#include "core/local_time.h"
#include "dictation/textrules/dictionary_store.h"
#include "models/monitor.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/sim/desktop.h"
#include "platform/win32_types.h"
#include "platform/shell_open.h"
#include "records/history/history.h"
#include "records/leaderboard.h"
#include "records/stats.h"
#include "sessions/screen/vorschau_qt/vorschau_element.h"
#include "ui/shell/engine_bestuecken.h"
#include "ui/widgets/i18n.h"
#include "watch/fehlerhinweis.h"
#include "versetzte_uhr.h"
#include "warten.h"

namespace quorvel::start::testing_seiten {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline const fs::path QML = QUORVEL_QML_BUILD;

// The item or object of that name below `o`, through both the object tree
// and the visual tree (a repeater's rows hang only in the latter).
inline QObject* suche(QObject* o, const QString& name) {
  if (!o) return nullptr;
  if (o->objectName() == name) return o;
  for (QObject* kind : o->children())
    if (QObject* t = suche(kind, name)) return t;
  if (auto* item = qobject_cast<QQuickItem*>(o))
    for (QQuickItem* kind : item->childItems())
      if (QObject* t = suche(kind, name)) return t;
  return nullptr;
}

class BrueckeSeiten : public testing_bruecke::BrueckeKontoTest {
 protected:
  void SetUp() override {
    BrueckeKontoTest::SetUp();
    platform::sim_shell_leeren();
    account::rechtsstand_sperre::setze_uhr(zeit);
    account::rechtsstand_sperre::freigeben();
    zeit->vergehen(1s);
    history_ = std::make_unique<history::History>();
    b_ = std::make_unique<fenster::Hauptbruecke>();
    b_->set_config(&cfg_);
    b_->set_history(history_.get());
    b_->set_zeitgeber(std::shared_ptr<verdrahtung::Zeitgeber>(verdrahtung::uhr_zeitgeber(takt)));
    b_->set_rangliste_quellen({.uhr = zeit,
                               .token = [] { return std::string("tok"); },
                               .abrufen = [this](const std::string& periode, const std::string&, double) {
                                 if (tor_zu) {
                                   tor_erreicht = true;
                                   tor.wait();
                                 }
                                 std::lock_guard lock(m);
                                 abrufe.push_back(periode);
                                 return leaderboard::Ergebnis(rangliste);
                               }});
    b_->set_battle_quellen([this](const std::string&, double) {
      std::lock_guard lock(m);
      ++battles;
      return leaderboard::Ergebnis(battle);
    });
    b_->set_battle_aufruf([this](const std::string& art, const Json& args, const std::string&, double) {
      std::lock_guard lock(m);
      aufrufe.push_back(Json{{"art", art}, {"args", args}});
      return leaderboard::Ergebnis(art == "suche" ? Json{{"t", Json::array({{{"h", "dora"}}})}} : Json{{"ok", true}});
    });
    engine_ = std::make_unique<QQmlEngine>();
    QObject::connect(engine_.get(), &QQmlEngine::warnings,
                     [this](const QList<QQmlError>& w) { warnungen.append(w); });
    ui_qml::engine_bestuecken(*engine_, *b_);
    // The screen preview's type, which the program registers with its
    // sources before any file loads.
    bildschirm_vorschau::registriere();
  }
  void TearDown() override {
    oeffnen();
    seiten_.clear();
    engine_.reset();
    ruhig();
    b_.reset();
    dictionary::set_account("");
    account::rechtsstand_sperre::freigeben();
    account::rechtsstand_sperre::setze_uhr({});
    for (const QQmlError& w : warnungen) ADD_FAILURE() << w.toString().toStdString();
    BrueckeKontoTest::TearDown();
  }

  QObject* laden(const fs::path& datei, const QVariantMap& anfang = {}) {
    QQmlComponent c(engine_.get(), QUrl::fromLocalFile(QString::fromStdString(datei.string())));
    EXPECT_TRUE(c.isReady()) << datei << c.errorString().toStdString();
    seiten_.emplace_back(c.createWithInitialProperties(anfang));
    EXPECT_NE(seiten_.back(), nullptr) << datei;
    QCoreApplication::processEvents();
    return seiten_.back().get();
  }
  QObject* seite(const char* name) { return laden(QML / "pages" / (std::string(name) + ".qml")); }
  static QObject* teil(QObject* wurzel, const char* name) {
    QObject* o = suche(wurzel, QString::fromUtf8(name));
    EXPECT_NE(o, nullptr) << name;
    return o;
  }
  static void klick(QObject* wurzel, const char* name) {
    if (QObject* o = teil(wurzel, name)) QMetaObject::invokeMethod(o, "clicked");
  }
  // A switch or check box as a click leaves it.
  static void umschalten(QObject* wurzel, const char* name, bool an) {
    if (QObject* o = teil(wurzel, name)) {
      o->setProperty("checked", an);
      QMetaObject::invokeMethod(o, "toggled");
    }
  }
  // The settings page at one of its tabs; the tab it leaves is gone.
  static void reiter(QObject* seite, const char* name) {
    seite->setProperty("tab", QString::fromUtf8(name));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
  static bool sichtbar(QObject* wurzel, const char* name) {
    QObject* o = teil(wurzel, name);
    return o && o->property("visible").toBool();
  }
  static std::string text(QObject* wurzel, const char* name) {
    QObject* o = teil(wurzel, name);
    return o ? o->property("text").toString().toStdString() : std::string("<fehlt>");
  }
  std::string t(const char* key) const { return b_->tr(QString::fromUtf8(key)).toStdString(); }
  // Every worker has ended and what it posted is applied.
  void ruhig() {
    if (!b_) return;
    ASSERT_TRUE(testing::ruhig_bis([&] { return b_->arbeit_laufend(); }));
  }
  void eintrag(const std::string& text, double ts) {
    ASSERT_TRUE(history_->add(text, "de", 1.0, "m", {.ts = ts, .record_stats = false}));
  }
  std::string anmelden(bool zugestimmt = true) {
    auto st = angemeldet("anna");
    if (zugestimmt) {
      using namespace account::legal_acceptance;
      st.legal_proof = server.token({{"purpose", "legal-proof"},
                                     {"sub", "u-anna"},
                                     {"accepted_at", 1766000000},
                                     {"terms_version", TERMS_VERSION},
                                     {"privacy_version", PRIVACY_VERSION},
                                     {"terms_sha256", DOCUMENT_HASH_PAIRS().front().first},
                                     {"privacy_sha256", DOCUMENT_HASH_PAIRS().front().second}});
    }
    account::save_state(st);
    const std::string key = account::account_key(st.email);
    dictionary::set_account(key);
    b_->refreshAccount();
    return key;
  }
  // The ranking's fetches wait at the gate until it opens.
  void oeffnen() {
    if (tor_zu.exchange(false)) tor_auf.set_value();
  }
  std::vector<std::string> gefragt() {
    std::lock_guard lock(m);
    return abrufe;
  }
  std::vector<Json> gesehen() {
    std::lock_guard lock(m);
    return aufrufe;
  }

  std::shared_ptr<testing::VersetzteUhr> zeit = std::make_shared<testing::VersetzteUhr>();
  std::shared_ptr<platform::VirtualClock> takt = std::make_shared<platform::VirtualClock>();
  config::Config cfg_;
  std::unique_ptr<history::History> history_;
  std::mutex m;
  std::vector<std::string> abrufe;
  std::vector<Json> aufrufe;
  int battles = 0;
  Json rangliste = Json::object();
  Json battle = Json::object();
  QList<QQmlError> warnungen;
  std::promise<void> tor_auf;
  std::shared_future<void> tor = tor_auf.get_future().share();
  std::atomic<bool> tor_zu{false};
  std::atomic<bool> tor_erreicht{false};

 private:
  std::unique_ptr<QQmlEngine> engine_;
  std::vector<std::unique_ptr<QObject>> seiten_;
};

}  // namespace quorvel::start::testing_seiten
