#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include "files/eingaenge/qt/zustand.h"
#include "files/eingaenge/zwischenablage_dateien.h"

namespace quorvel::eingaenge::bruecke {
namespace {

namespace za = zwischenablage_dateien;

// Qt's clipboard content as the intake reads it.
class QtMime : public za::Mime {
 public:
  explicit QtMime(const QMimeData& m) : m_(m) {}
  bool hasUrls() const override { return m_.hasUrls(); }
  std::vector<formate::Eintrag> urls() const override {
    std::vector<formate::Eintrag> e;
    for (const QUrl& u : m_.urls()) {
      e.push_back({u.toString().toStdString(), u.isLocalFile() ? u.toLocalFile().toStdString() : std::string()});
    }
    return e;
  }
  std::vector<std::string> formats() const override {
    std::vector<std::string> f;
    for (const QString& name : m_.formats()) f.push_back(name.toStdString());
    return f;
  }
  std::string data(const std::string& format) const override {
    const QByteArray b = m_.data(QString::fromStdString(format));
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
  }

 private:
  const QMimeData& m_;
};

QVariantList als_liste(const std::vector<std::string>& pfade) {
  QVariantList l;
  for (const auto& p : pfade) l.append(QString::fromStdString(p));
  return l;
}

}  // namespace

const QMimeData* EingaengeBruecke::_echte_zwischenablage() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
  const QClipboard* c = QGuiApplication::clipboard();
  return c ? c->mimeData(QClipboard::Clipboard) : nullptr;
}

bool EingaengeBruecke::zwischenablageHatDateien() {
  try {
    const QMimeData* m = z_->teile.zwischenablage();
    return m && za::hat_dateien(QtMime(*m));
  } catch (...) {
    return false;
  }
}

QVariantMap EingaengeBruecke::zwischenablageEinfuegen() {
  const QMimeData* m = nullptr;
  try {
    m = z_->teile.zwischenablage();
  } catch (...) {
    m = nullptr;
  }
  if (!m) {
    return {{"ok", false}, {"pfade", QVariantList()}, {"abgelehnt", QVariantList()},
            {"hinweisKey", QString("eingang_zwischenablage_leer")}};
  }
  try {
    za::LiesOptionen opt;
    opt.spaeter_schreiben = true;
    za::Fund f = za::lies(QtMime(*m), opt);
    if (f.schreiben) {
      // Up to half a gigabyte of audio: written on a worker, handed to the
      // converter once it is on disk. One paste after the other, in order.
      _za_warten();
      auto weg = z_->meldeweg;
      z_->za_faden = std::thread([weg, s = std::move(*f.schreiben), pfade = als_liste(f.pfade)] {
        const std::error_code ec = za::schreiben(s);
        if (ec) log().warning("Eingänge: eingefügter Ton nicht geschrieben ({})", ec.message());
        std::lock_guard l(weg->m);
        if (weg->b) Q_EMIT weg->b->_za_geschrieben(!ec, pfade);
      });
      f.schreiben.reset();
    } else if (f.ok()) {
      dateienAnnehmen(als_liste(f.pfade), "zwischenablage");
    }
    QVariantList ab;
    for (const auto& a : f.abgelehnt) {
      ab.append(QVariantMap{{"pfad", QString::fromStdString(a.pfad)}, {"grund", QString::fromStdString(a.grund)}});
    }
    return {{"ok", f.ok()}, {"pfade", als_liste(f.pfade)}, {"abgelehnt", ab},
            {"hinweisKey", QString::fromStdString(f.hinweis_key)}};
  } catch (...) {
    // The write lock's refusal or a sorter fault: the page learns only that
    // nothing came of the paste.
    log_fehler("Eingänge: Einfügen fehlgeschlagen", std::current_exception());
    return {{"ok", false}, {"pfade", QVariantList()}, {"abgelehnt", QVariantList()},
            {"hinweisKey", QString("eingang_zwischenablage_nichts_passt")}};
  }
}

void EingaengeBruecke::_za_warten() {
  if (z_->za_faden.joinable()) z_->za_faden.join();
}

void EingaengeBruecke::_za_geschrieben_melden(bool ok, const QVariantList& pfade) {
  _za_warten();
  if (ok) dateienAnnehmen(pfade, "zwischenablage");
}

}  // namespace quorvel::eingaenge::bruecke
