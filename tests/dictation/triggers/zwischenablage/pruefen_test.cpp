#include "dictation/triggers/zwischenablage/pruefen.h"

#include <gtest/gtest.h>

#include "fake_ablage.h"
#include "sim_desktop.h"

namespace quorvel::zwischenablage {
namespace {

using platform::sim::ClipItem;

class PruefenTest : public quorvel::testing::SimDesktopTest {
 protected:
  void SetUp() override { setze_schnittstelle(std::make_shared<WindowsAblage>(desk.clipboard())); }
  void TearDown() override { setze_schnittstelle(nullptr); }
  platform::Hwnd quelle = desk.add_window({});
};

TEST_F(PruefenTest, TextFamilyAloneOrNothingMayBeOverwritten) {
  const Befund leer = pruefen();
  EXPECT_TRUE(leer.nur_text);
  EXPECT_TRUE(leer.lesbar);
  EXPECT_TRUE(leer.leer());
  desk.program_copy(quelle, {ClipItem::text("x")});
  const Befund text = pruefen();
  EXPECT_EQ(text.formate, (std::vector<std::uint32_t>{CF_UNICODETEXT, CF_LOCALE, CF_TEXT, CF_OEMTEXT}));
  EXPECT_TRUE(text.nur_text);
  EXPECT_EQ(text.grund, "");
  EXPECT_FALSE(hat_nichttext());
}

TEST_F(PruefenTest, ForeignFormatsAreNamedInOrderUpToSix) {
  const auto html = desk.register_format("HTML Format");
  desk.program_copy(quelle, {ClipItem::text("x"), ClipItem::data(html, {1}),
                             ClipItem::data(CF_DIB, {2})});
  const Befund bild = pruefen();
  EXPECT_FALSE(bild.nur_text);
  EXPECT_TRUE(bild.lesbar);
  EXPECT_EQ(bild.grund,
            "in der Zwischenablage liegt nicht nur Text: HTML Format, Bild (DIB), Bild, Bild (DIBv5)");
  EXPECT_TRUE(hat_nichttext());

  std::vector<ClipItem> acht;
  for (int i = 0; i < 8; ++i) acht.push_back(ClipItem::data(desk.register_format("F" + std::to_string(i)), {1}));
  desk.program_copy(quelle, acht);
  EXPECT_EQ(pruefen().grund, "in der Zwischenablage liegt nicht nur Text: F0, F1, F2, F3, F4, F5");
}

TEST_F(PruefenTest, BusyClipboardIsNotOverwritten) {
  desk.hold_clipboard(desk.pid_of(quelle));
  const Befund belegt = pruefen();
  EXPECT_FALSE(belegt.lesbar);
  EXPECT_FALSE(belegt.nur_text);
  EXPECT_TRUE(belegt.leer());
  EXPECT_EQ(belegt.grund, "die Zwischenablage ist belegt, ein anderes Programm haelt sie");
  EXPECT_TRUE(hat_nichttext());
}

TEST(Pruefen, UnreadableListClosesAndWithoutWindowsOnlyTheTextWay) {
  auto kaputt = std::make_shared<testing::FakeAblage>(std::vector<testing::FakeFormat>{});
  kaputt->liste_wirft = true;
  setze_schnittstelle(kaputt);
  const Befund b = pruefen();
  EXPECT_FALSE(b.lesbar);
  EXPECT_EQ(b.grund, "die Formatliste war nicht lesbar (liste kaputt)");
  EXPECT_EQ(kaputt->geschlossen, 1);
  EXPECT_TRUE(hat_nichttext());
  setze_schnittstelle(nullptr);
  const Befund ohne = pruefen();
  EXPECT_TRUE(ohne.nur_text);
  EXPECT_EQ(ohne.grund, "kein Windows: nur der Textweg");
  EXPECT_FALSE(hat_nichttext());
  EXPECT_EQ(ohne.text(), "Befund(formate=(), nur_text=True, lesbar=True, grund='kein Windows: nur der Textweg')");
}

}  // namespace
}  // namespace quorvel::zwischenablage
