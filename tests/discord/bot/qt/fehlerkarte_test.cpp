#include "discord/bot/qt/fehlerkarte.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "discord/bot/qt/dienst_halter.h"
#include "discord/bot_kern/fehler.h"

namespace quorvel::discord_bot::bruecke {
namespace {

struct Fall {
  const char* wie;
  std::function<void()> werfen;
  const char* code;
  const char* text;
};

TEST(Fehlerkarte, NurCodeUndSatzDesDienstfehlersErreichenDieOberflaeche) {
  const Fall faelle[] = {
      {"service error", [] { throw fehler::DiscordBotFehler("netz", "Discord ist nicht erreichbar."); }, "netz",
       "Discord ist nicht erreichbar."},
      {"status as code", [] { throw fehler::DiscordBotFehler(403LL, "Verboten."); }, "unbekannt", ""},
      {"negative number as code", [] { throw fehler::DiscordBotFehler(-1LL, "Aus."); }, "unbekannt", ""},
      {"a dash is a word", [] { throw fehler::DiscordBotFehler("-", "Strich."); }, "-", "Strich."},
      {"empty code", [] { throw fehler::DiscordBotFehler("", "Etwas."); }, "unbekannt", ""},
      {"service missing", [] { throw DienstFehlt(); }, "dienst_fehlt", ""},
      {"closed", [] { throw Geschlossen(); }, "unbekannt", ""},
      {"other error", [] { throw std::runtime_error("token=abc geheim"); }, "unbekannt", ""},
      {"not an exception", [] { throw 5; }, "unbekannt", ""},
  };
  for (const auto& f : faelle) {
    QVariantMap karte;
    try {
      f.werfen();
    } catch (...) {
      karte = fehler_aus(std::current_exception());
    }
    EXPECT_EQ(karte, fehlerkarte(f.code, f.text)) << f.wie;
  }
  EXPECT_EQ(fehler_aus(nullptr), fehlerkarte("unbekannt", ""));
}

TEST(Fehlerkarte, EinSchluesselImSatzKommtNichtDurch) {
  const std::string schluessel = "MTIzNDU2Nzg5MDEyMzQ1Njc4.GabcDE.abcdefghijklmnopqrstuvwxyz0123456789";
  QVariantMap karte;
  try {
    throw fehler::DiscordBotFehler("ungueltig", "Der Schlüssel " + schluessel + " gilt nicht.");
  } catch (...) {
    karte = fehler_aus(std::current_exception());
  }
  EXPECT_EQ(karte.value("code").toString(), "ungueltig");
  EXPECT_FALSE(karte.value("text").toString().contains(QString::fromStdString(schluessel)));
  EXPECT_FALSE(karte.value("text").toString().isEmpty());
}

TEST(Fehlerkarte, LoseWerteWerdenZuKartenUndListen) {
  const QVariantMap a{{"id", 1}};
  const QVariantMap b{{"id", 2}};
  const QVariant liste = QVariantList{a, 3, QStringLiteral("text"), b};
  EXPECT_EQ(als_karte(liste), QVariantMap{});
  EXPECT_EQ(als_karte(QVariant()), QVariantMap{});
  EXPECT_EQ(als_karte(QVariant(a)), a);
  EXPECT_EQ(als_liste(QVariant(a)), QVariantList{});
  EXPECT_EQ(als_liste(QVariant()), QVariantList{});
  EXPECT_EQ(als_liste(liste), (QVariantList{a, b}));

  QVariantList kopie = als_liste(liste);
  auto erste = kopie[0].toMap();
  erste["id"] = 9;
  kopie[0] = erste;
  EXPECT_EQ(liste.toList()[0].toMap().value("id").toInt(), 1);
}

}  // namespace
}  // namespace quorvel::discord_bot::bruecke
