#pragma once

#include <QString>
#include <QVariant>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

#include "core/cancel_event.h"
#include "discord/bot/qt/bot_dienst.h"

// A stand-in for the voice bot service behind the window's bridge: every
// call answers what the test says, or waits at a door.
namespace quorvel::discord_bot::bruecke::testing {

// A door workers wait at until the test opens it.
class Tuer {
 public:
  void oeffnen() {
    std::lock_guard l(m_);
    auf_ = true;
    cv_.notify_all();
  }
  void warten() {
    std::unique_lock l(m_);
    cv_.wait(l, [&] { return auf_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool auf_ = false;
};

class FakeDienst : public BotDienst {
 public:
  // Answers a call by its name and arguments; raises to fail it. Unset: none.
  using Verhalten = std::function<QVariant(const QString& op, const QVariantList& args)>;

  void verhalten(Verhalten v) {
    std::lock_guard l(m_);
    verhalten_ = std::move(v);
  }
  int anzahl(const QString& op) const {
    std::lock_guard l(m_);
    const auto it = zaehler_.find(op);
    return it == zaehler_.end() ? 0 : it->second;
  }
  QVariantList letzte(const QString& op) const {
    std::lock_guard l(m_);
    const auto it = letzte_.find(op);
    return it == letzte_.end() ? QVariantList{} : it->second;
  }
  Melder melder() const {
    std::lock_guard l(m_);
    return melden_;
  }
  Ruf ruf() const {
    std::lock_guard l(m_);
    return ruf_;
  }
  Fortschritt fortschritt() const {
    std::lock_guard l(m_);
    return fortschritt_;
  }

  bool token_vorhanden() override { return rufe("token_vorhanden").toBool(); }
  QVariantMap einstellungen() override { return rufe("einstellungen").toMap(); }
  QVariantMap bausteine_stand() override { return rufe("bausteine_stand").toMap(); }
  bool laeuft() override { return rufe("laeuft").toBool(); }
  QVariantMap bot_info() override { return rufe("bot_info").toMap(); }
  QVariantMap anforderungen() override { return rufe("anforderungen").toMap(); }
  void bausteine_laden(const Fortschritt& f, const core::CancelEvent& abbruch) override {
    {
      std::lock_guard l(m_);
      fortschritt_ = f;
      abbruch_ = &abbruch;
    }
    rufe("bausteine_laden");
  }
  bool abgebrochen() const {
    std::lock_guard l(m_);
    return abbruch_ && abbruch_->is_set();
  }
  QVariantMap token_pruefen(const QString& t) override { return rufe("token_pruefen", {t}).toMap(); }
  void token_speichern(const QString& t) override { rufe("token_speichern", {t}); }
  void token_loeschen() override { rufe("token_loeschen"); }
  QString einladungslink() override { return rufe("einladungslink").toString(); }
  QVariantList server() override { return rufe("server").toList(); }
  void starten(Melder melden) override {
    {
      std::lock_guard l(m_);
      melden_ = std::move(melden);
    }
    rufe("starten");
  }
  void stoppen() override { rufe("stoppen"); }
  QVariantList kanaele() override { return rufe("kanaele").toList(); }
  QVariantMap status() override { return rufe("status").toMap(); }
  void beitreten(const QString& g, const QString& c) override { rufe("beitreten", {g, c}); }
  void verlassen() override { rufe("verlassen"); }
  void ereignisse(Ruf r) override {
    {
      std::lock_guard l(m_);
      ruf_ = std::move(r);
    }
    rufe("ereignisse");
  }
  QVariantMap einstellungen_setzen(const QVariantMap& teil) override {
    return rufe("einstellungen_setzen", {teil}).toMap();
  }
  QVariantMap ki_angebot() override { return rufe("ki_angebot").toMap(); }
  QVariantList gedaechtnis() override { return rufe("gedaechtnis").toList(); }
  void gedaechtnis_loeschen(std::optional<std::int64_t> e) override {
    rufe("gedaechtnis_loeschen", {e ? QVariant(qlonglong(*e)) : QVariant()});
  }
  void schliessen() override { rufe("schliessen"); }

 private:
  QVariant rufe(const QString& op, const QVariantList& args = {}) {
    Verhalten v;
    {
      std::lock_guard l(m_);
      ++zaehler_[op];
      letzte_[op] = args;
      v = verhalten_;
    }
    return v ? v(op, args) : QVariant();
  }

  mutable std::mutex m_;
  Verhalten verhalten_;
  std::map<QString, int> zaehler_;
  std::map<QString, QVariantList> letzte_;
  Melder melden_;
  Ruf ruf_;
  Fortschritt fortschritt_;
  const core::CancelEvent* abbruch_ = nullptr;
};

}  // namespace quorvel::discord_bot::bruecke::testing
