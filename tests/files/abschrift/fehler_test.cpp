#include "files/abschrift/fehler.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <type_traits>

namespace quorvel::abschrift::fehler {
namespace {

TEST(AbschriftFehler, ASentenceAloneHasTheTranscriptionDefaults) {
  try {
    throw AbschriftFehler(T("abschrift.m.leer", "Die Datei ist leer, es steht nichts darin."));
  } catch (const KonverterFehler& f) {
    EXPECT_EQ(f.code, "A-FEHLER");
    EXPECT_EQ(f.technisch, "");
    EXPECT_STREQ(f.what(), "Die Datei ist leer, es steht nichts darin.");
  }
  static_assert(!std::is_base_of_v<KonverterFehler, KonverterAbbruch>);
}

TEST(PruefeAbbruch, OnlyASetTokenOrAQuestionSayingYesCancels) {
  EXPECT_NO_THROW(pruefe_abbruch({}));
  Abbruch token;
  EXPECT_NO_THROW(pruefe_abbruch(token));
  token.setzen();
  EXPECT_THROW(pruefe_abbruch(token), KonverterAbbruch);

  EXPECT_THROW(pruefe_abbruch(std::function<bool()>([] { return true; })), KonverterAbbruch);
  EXPECT_NO_THROW(pruefe_abbruch(std::function<bool()>([] { return false; })));
  EXPECT_NO_THROW(pruefe_abbruch(std::function<bool()>()));
}

TEST(PruefeAbbruch, TheQuestionsOwnErrorPassesOnUnchanged) {
  const std::function<bool()> frage = []() -> bool { throw std::logic_error("frage kaputt"); };
  try {
    pruefe_abbruch(frage);
    FAIL() << "nichts geworfen";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "frage kaputt");
  }
}

}  // namespace
}  // namespace quorvel::abschrift::fehler
