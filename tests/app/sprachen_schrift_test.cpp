// Every language the set-up and the settings offer is named in its own
// script; on a fresh machine the fonts the setup script installs must draw
// each of those names, or the buttons show boxes.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>

#include <algorithm>
#include <string>
#include <vector>

#include "app/fenster/hauptbruecke.h"
#include "app_test_support.h"
#include "ui/widgets/fonts.h"

namespace quorvel::start {
namespace {

// The characters of `text` that no installed font draws: Qt's fallback
// takes a character from any family that has it, so one that none has
// shows as the missing-glyph box.
QString ohne_glyphe(const QString& text) {
  static const QStringList familien = QFontDatabase::families();
  QString fehlend;
  for (const char32_t zeichen : text.toUcs4()) {
    if (QChar::isSpace(zeichen)) continue;
    const bool da = std::any_of(familien.begin(), familien.end(), [&](const QString& familie) {
      return QFontMetrics(QFont(familie)).inFontUcs4(zeichen);
    });
    if (!da) fehlend += QString::fromUcs4(&zeichen, 1);
  }
  return fehlend;
}

TEST(SprachenSchrift, EveryOfferedLanguageNameHasGlyphs) {
  testing::widget_app();
  ui::fonts::load_fonts();
  fenster::Hauptbruecke bruecke;
  struct Liste {
    const char* wo;
    QVariantList namen;
  };
  const Liste listen[] = {{"interface", bruecke.availableLanguages().toList()},
                          {"dictation", bruecke.availableDictationLanguages()},
                          {"recogniser", bruecke.sttLanguages().toList()}};
  for (const auto& [wo, namen] : listen) {
    EXPECT_FALSE(namen.isEmpty()) << wo;
    for (const QVariant& eintrag : namen) {
      const QString name = eintrag.toMap().value(QStringLiteral("name")).toString();
      ASSERT_FALSE(name.isEmpty()) << wo;
      EXPECT_EQ(ohne_glyphe(name).toStdString(), "") << wo << ": " << name.toStdString();
    }
  }
}

}  // namespace
}  // namespace quorvel::start
