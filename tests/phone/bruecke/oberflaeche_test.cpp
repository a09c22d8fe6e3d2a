#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>

#include <string>
#include <vector>

#include "phone/bruecke/bruecke.h"

namespace quorvel::handy::bruecke {
namespace {

const QMetaObject& mo() { return HandyBruecke::staticMetaObject; }

TEST(HandyOberflaeche, PropertiesInOrderReadOnlyWithTheirNotify) {
  struct Eigenschaft {
    const char* name;
    const char* typ;
    const char* notify;
  };
  const Eigenschaft erwartet[] = {
      {"briefkastenHinweis", "QString", "briefkastenChanged"},
      {"briefkastenAnbieter", "QString", "briefkastenChanged"},
      {"briefkastenKonto", "QString", "briefkastenChanged"},
      {"briefkastenVerbunden", "bool", "briefkastenChanged"},
      {"briefkastenFehler", "QString", "briefkastenChanged"},
      {"chatTelegram", "QVariantMap", "chatChanged"},
      {"chatDiscord", "QVariantMap", "chatChanged"},
      {"chatDialog", "QString", "chatChanged"},
      {"chatArbeitet", "bool", "chatChanged"},
      {"chatFehler", "QString", "chatChanged"},
      {"chatQr", "QVariantList", "chatChanged"},
      {"hatQuelle", "bool", "geraeteChanged"},
      {"notizen", "QVariantList", "notizenChanged"},
      {"neueZahl", "int", "notizenChanged"},
      {"letzte", "QVariant", "notizenChanged"},
      {"geraete", "QVariantList", "geraeteChanged"},
      {"hatGeraete", "bool", "geraeteChanged"},
      {"freigabeFehlt", "bool", "geraeteChanged"},
      {"zustand", "QString", "zustandChanged"},
      {"dialogOffen", "bool", "dialogChanged"},
      {"fehlerText", "QString", "zustandChanged"},
      {"freigabeNoetig", "bool", "zustandChanged"},
      {"verbundenName", "QString", "zustandChanged"},
      {"qrMatrix", "QVariantList", "qrChanged"},
      {"ersteNotiz", "QString", "notizenChanged"},
      {"modus", "QString", "zustandChanged"},
  };
  const int erste = mo().propertyOffset();
  ASSERT_EQ(mo().propertyCount() - erste, static_cast<int>(std::size(erwartet)));
  for (int i = 0; i < static_cast<int>(std::size(erwartet)); ++i) {
    const QMetaProperty p = mo().property(erste + i);
    const Eigenschaft& e = erwartet[i];
    EXPECT_STREQ(p.name(), e.name) << i;
    EXPECT_STREQ(p.typeName(), e.typ) << e.name;
    EXPECT_TRUE(p.isReadable()) << e.name;
    EXPECT_FALSE(p.isWritable()) << e.name;
    EXPECT_FALSE(p.isConstant()) << e.name;
    EXPECT_EQ(p.notifySignal().name().toStdString(), e.notify) << e.name;
  }
}

struct Methode {
  const char* signatur;
  QMetaMethod::Access zugang;
};

std::vector<std::pair<std::string, QMetaMethod::Access>> methoden(QMetaMethod::MethodType art) {
  std::vector<std::pair<std::string, QMetaMethod::Access>> out;
  for (int i = mo().methodOffset(); i < mo().methodCount(); ++i) {
    const QMetaMethod m = mo().method(i);
    if (m.methodType() == art) out.emplace_back(m.methodSignature().toStdString(), m.access());
  }
  return out;
}

void vergleichen(QMetaMethod::MethodType art, const std::vector<Methode>& erwartet) {
  const auto da = methoden(art);
  ASSERT_EQ(da.size(), erwartet.size());
  for (std::size_t i = 0; i < da.size(); ++i) {
    EXPECT_EQ(da[i].first, erwartet[i].signatur) << i;
    EXPECT_EQ(da[i].second, erwartet[i].zugang) << erwartet[i].signatur;
  }
}

TEST(HandyOberflaeche, SignalsInOrderWithTheirArguments) {
  constexpr auto P = QMetaMethod::Public;
  vergleichen(QMetaMethod::Signal, {{"notizenChanged()", P},
                                    {"geraeteChanged()", P},
                                    {"zustandChanged()", P},
                                    {"qrChanged()", P},
                                    {"dialogChanged()", P},
                                    {"briefkastenChanged()", P},
                                    {"chatChanged()", P},
                                    {"_melden()", P},
                                    {"_ergebnis(int,QVariant)", P},
                                    {"_bk_ergebnis(int,QVariant)", P},
                                    {"_chat_ergebnis(int,QString,QVariant)", P}});
}

TEST(HandyOberflaeche, SlotsInOrderAndTheResultSlotsPrivate) {
  constexpr auto P = QMetaMethod::Public;
  constexpr auto PR = QMetaMethod::Private;
  vergleichen(QMetaMethod::Slot, {{"neu_lesen()", P},
                                  {"briefkasten_aktion()", P},
                                  {"_bk_fertig(int,QVariant)", PR},
                                  {"briefkasten_abbrechen()", P},
                                  {"briefkasten_trennen()", P},
                                  {"chat_oeffnen(QString)", P},
                                  {"chat_schliessen()", P},
                                  {"chat_pruefen(QString,QString)", P},
                                  {"_chat_fertig(int,QString,QVariant)", PR},
                                  {"chat_abbrechen()", P},
                                  {"chat_nochmal(QString)", P},
                                  {"chat_trennen(QString)", P},
                                  {"link_oeffnen(QString)", P},
                                  {"alles_gesehen()", P},
                                  {"notiz_loeschen(QString)", P},
                                  {"text_kopieren(QString)", P},
                                  {"abschrift_erneut(QString)", P},
                                  {"entkoppeln(QString)", P},
                                  {"freigabe_oeffnen()", P},
                                  {"verbinden_oeffnen()", P},
                                  {"verbinden_starten()", P},
                                  {"_ergebnis_da(int,QVariant)", PR},
                                  {"verbinden_abbrechen()", P}});
  EXPECT_GE(mo().indexOfMethod("aenderung_melden()"), 0) << "reachable across threads by name";
}

TEST(HandyOberflaeche, ClassText) {
  const int i = mo().indexOfClassInfo("Beschreibung");
  ASSERT_GE(i, 0);
  EXPECT_STREQ(mo().classInfo(i).value(), "Was die Oberflaeche von den Handy-Notizen sieht und bedient.");
}

}  // namespace
}  // namespace quorvel::handy::bruecke
