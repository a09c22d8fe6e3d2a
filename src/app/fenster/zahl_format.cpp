#include "app/fenster/zahl_format.h"

#include <QLocale>

namespace quorvel::fenster {

QString fmt_num(long long n, const std::string& sprache) {
  const QLocale ort(QString::fromStdString(sprache.empty() ? std::string("de") : sprache));
  if (ort.language() != QLocale::C) {
    QLocale mit_gruppen = ort;
    mit_gruppen.setNumberOptions(ort.numberOptions() & ~QLocale::OmitGroupSeparator);
    return mit_gruppen.toString(n);
  }
  const QString ziffern = QString::number(n < 0 ? -n : n);
  QString aus;
  for (int i = 0; i < ziffern.size(); ++i) {
    if (i > 0 && (ziffern.size() - i) % 3 == 0) aus += '.';
    aus += ziffern[i];
  }
  return n < 0 ? "-" + aus : aus;
}

}  // namespace quorvel::fenster
