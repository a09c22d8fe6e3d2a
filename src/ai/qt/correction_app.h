#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

// The AI correction of dictations as the main window holds it: the object
// its account signals reach and whose saved settings it passes on. Its
// settings page and cloud pilot come with the AI settings; until then both
// are none, and QML sees them as null.
namespace quorvel::ki_bruecke {

class CorrectionApp : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* settings READ settings CONSTANT)
  Q_PROPERTY(QObject* groq_pilot READ groq_pilot CONSTANT)

 public:
  using QObject::QObject;

  QObject* settings() const { return nullptr; }
  QObject* groq_pilot() const { return nullptr; }
  // While any reason is held, the correction stays suspended.
  bool blockiert() const { return !gruende_.isEmpty(); }
  bool geschlossen() const { return geschlossen_; }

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
