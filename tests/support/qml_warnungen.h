#pragma once

#include <QtGlobal>
#include <QMessageLogContext>
#include <QString>

#include <mutex>
#include <string>
#include <vector>

// Catches what QML and its scripts report (warnings and worse) from the
// moment it is built until it goes, and passes every message on to the
// handler before it; a page test expects `gefangen()` empty.
namespace quorvel::testing {

class QmlWarnungen {
 public:
  QmlWarnungen() {
    {
      std::lock_guard l(sperre());
      liste().clear();
    }
    vorher() = qInstallMessageHandler(&QmlWarnungen::fangen);
  }
  ~QmlWarnungen() { qInstallMessageHandler(vorher()); }
  QmlWarnungen(const QmlWarnungen&) = delete;
  QmlWarnungen& operator=(const QmlWarnungen&) = delete;

  std::vector<std::string> gefangen() const {
    std::lock_guard l(sperre());
    return liste();
  }

 private:
  static void fangen(QtMsgType typ, const QMessageLogContext& ort, const QString& text) {
    const QString kategorie = QString::fromUtf8(ort.category ? ort.category : "");
    const bool qml =
        kategorie.startsWith("qml") || kategorie == "js" || text.contains(".qml") || text.contains("QML");
    if (typ != QtDebugMsg && typ != QtInfoMsg && qml) {
      std::lock_guard l(sperre());
      liste().push_back(text.toStdString());
    }
    if (vorher()) vorher()(typ, ort, text);
  }
  static std::mutex& sperre() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& liste() {
    static std::vector<std::string> l;
    return l;
  }
  static QtMessageHandler& vorher() {
    static QtMessageHandler h = nullptr;
    return h;
  }
};

}  // namespace quorvel::testing
