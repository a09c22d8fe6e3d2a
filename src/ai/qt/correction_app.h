#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include "ai/ki_bruecke.h"

// The AI correction of dictations as the main window holds it: the object
// its account signals reach and whose saved settings it passes on. Its
// settings page and cloud pilot come with the AI settings; until then both
// are none, and QML sees them as null. To the dictation and the main bridge
// it answers as their correction bridge: no account may use AI yet, no
// model is released and no pilot is offered, so nothing is planned for
// correction and a review offers no retry.
namespace quorvel::ki_bruecke {

class CorrectionApp : public QObject, public KorrekturBruecke {
  Q_OBJECT
  Q_PROPERTY(QObject* settings READ settings CONSTANT)
  Q_PROPERTY(QObject* groq_pilot READ pilot_objekt CONSTANT)

 public:
  using QObject::QObject;

  QObject* settings() const { return nullptr; }
  // QML's `groq_pilot`; the dictation reads the pilot as `groq_pilot()`.
  QObject* pilot_objekt() const { return nullptr; }
  // While any reason is held, the correction stays suspended.
  bool blockiert() const { return !gruende_.isEmpty(); }
  bool geschlossen() const { return geschlossen_; }

  std::string execution_access_account_id() const override { return {}; }
  nlohmann::ordered_json settings_snapshot(const std::string&) const override {
    return nlohmann::ordered_json::object();
  }
  std::vector<std::string> correctionLocalModels() const override { return {}; }
  std::vector<std::string> correctionOpenAiModels() const override { return {}; }

 public Q_SLOTS:
  void set_blocked(const QString& grund, bool an);
  // The account's side of the correction comes with its providers.
  void refresh_account() {}
  void begin_logout() {}
  void confirm_login() {}
  void close() { geschlossen_ = true; }

 Q_SIGNALS:
  void settingsSaved(const QVariantMap& werte);

 private:
  QSet<QString> gruende_;
  bool geschlossen_ = false;
};

}  // namespace quorvel::ki_bruecke
