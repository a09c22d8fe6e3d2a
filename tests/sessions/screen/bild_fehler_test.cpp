#include <gtest/gtest.h>

#include <string>

#include "sessions/screen/bild_aufnahme_daza/fehler.h"

namespace quorvel::bild_aufnahme_daza {
namespace {

struct FehlerFall {
  std::int64_t hr;
  std::uint32_t erwartet;
  bool weg;
  const char* endung;
};

TEST(BildFehler, SignedAndUnsignedCodesPadAndClassify) {
  const FehlerFall faelle[] = {
      {0x887A0026, 0x887A0026, true, ": 0x887A0026"},
      {static_cast<std::int32_t>(0x887A0026u), 0x887A0026, true, ": 0x887A0026"},
      {static_cast<std::int32_t>(0x80070005u), 0x80070005, true, ": 0x80070005"},
      {5, 5, false, ": 0x00000005"},
      {0x80070057, 0x80070057, false, ": 0x80070057"},
      {0x80004005, 0x80004005, false, ": 0x80004005"},
      {0x887A0028, 0x887A0028, true, ": 0x887A0028"},
  };
  for (const auto& fall : faelle) {
    const BildFehler fehler("AcquireNextFrame", fall.hr);
    EXPECT_EQ(fehler.hr(), fall.erwartet) << fall.endung;
    EXPECT_EQ(fehler.weg(), fall.weg) << fall.endung;
    EXPECT_FALSE(fehler.endgueltig());
    EXPECT_EQ(std::string(fehler.what()), std::string("AcquireNextFrame") + fall.endung);
  }
}

TEST(BildFehler, IsCaughtAsSystemErrorAndKeepsFinalMarkThroughRethrow) {
  try {
    try {
      _pruefe("DuplicateOutput", static_cast<std::int32_t>(0x887A0026u));
      FAIL() << "no error";
    } catch (BildFehler& fehler) {
      fehler.setze_endgueltig();
      throw;
    }
  } catch (const std::system_error& fehler) {
    const auto* bild = dynamic_cast<const BildFehler*>(&fehler);
    ASSERT_NE(bild, nullptr);
    EXPECT_TRUE(bild->endgueltig());
    EXPECT_TRUE(bild->weg());
    EXPECT_STREQ(fehler.what(), "DuplicateOutput: 0x887A0026");
  }
}

TEST(BildFehler, CheckLetsSuccessCodesPass) {
  EXPECT_NO_THROW(_pruefe("x", 0));
  EXPECT_NO_THROW(_pruefe("x", 1));
  EXPECT_NO_THROW(_pruefe("x", 0x7FFFFFFF));
  EXPECT_THROW(_pruefe("x", 0x80000000u), BildFehler);
}

}  // namespace
}  // namespace quorvel::bild_aufnahme_daza
