#include "dictation/triggers/zwischenablage/lesen.h"

#include <gtest/gtest.h>

#include "sim_desktop.h"

namespace quorvel::zwischenablage {
namespace {

using platform::sim::ClipItem;
using platform::sim::Rendering;
using std::chrono::milliseconds;

class LesenTest : public quorvel::testing::SimDesktopTest {
 protected:
  void SetUp() override { setze_schnittstelle(std::make_shared<WindowsAblage>(desk.clipboard())); }
  void TearDown() override { setze_schnittstelle(nullptr); }
  WindowsAblage ablage{desk.clipboard()};
  platform::Hwnd quelle = desk.add_window({.class_name = "Excel"});
};

TEST_F(LesenTest, FormatListInOrderBoundedAt256) {
  ASSERT_TRUE(ablage.oeffnen());
  EXPECT_TRUE(ablage.formate().empty());
  ablage.schliessen();
  std::vector<ClipItem> viele;
  for (int i = 0; i < 300; ++i) {
    viele.push_back(ClipItem::data(desk.register_format("F" + std::to_string(i)), {1}));
  }
  desk.program_copy(quelle, viele);
  ASSERT_TRUE(ablage.oeffnen());
  const auto formate = ablage.formate();
  ablage.schliessen();
  ASSERT_EQ(formate.size(), 256u);
  EXPECT_EQ(formate[0], platform::CF_REGISTERED_FIRST);
  EXPECT_EQ(ablage.name(formate[0]), "F0");
  EXPECT_EQ(ablage.name(CF_UNICODETEXT), "");
}

TEST_F(LesenTest, SizesAndContentsByFormatKind) {
  const auto html = desk.register_format("HTML Format");
  desk.program_copy(quelle, {ClipItem::data(html, {'a', 0, 'b', 'c'}),
                             ClipItem::metafile(CF_ENHMETAFILE, {1, 2, 3, 4, 5}),
                             ClipItem::gdi(CF_BITMAP), ClipItem::delayed(CF_DIB, Rendering::empty)});
  ASSERT_TRUE(ablage.oeffnen());
  EXPECT_EQ(ablage.groesse(html), 4u);
  EXPECT_EQ(ablage.inhalt(html), (Bytes{'a', 0, 'b', 'c'}));
  EXPECT_EQ(ablage.groesse(CF_ENHMETAFILE), 5u);
  EXPECT_EQ(ablage.inhalt(CF_ENHMETAFILE), (Bytes{1, 2, 3, 4, 5}));
  EXPECT_FALSE(ablage.groesse(CF_BITMAP));
  EXPECT_FALSE(ablage.groesse(CF_DIB));
  EXPECT_FALSE(ablage.inhalt(CF_DIB));
  desk.metafile_drift(1);
  EXPECT_FALSE(ablage.inhalt(CF_ENHMETAFILE));
  ablage.schliessen();
}

TEST_F(LesenTest, BusyClipboardIsGivenUpAfterFourAttempts) {
  desk.hold_clipboard(desk.pid_of(quelle));
  const auto start = desk.clock().now();
  EXPECT_FALSE(ablage.oeffnen());
  EXPECT_EQ(elapsed_since(start), milliseconds(200));
}

TEST_F(LesenTest, NamesForTheLog) {
  const auto html = desk.register_format("HTML Format");
  EXPECT_EQ(benenne(CF_UNICODETEXT), "Text (Unicode)");
  EXPECT_EQ(benenne(18), "Format 18");
  ASSERT_TRUE(ablage.oeffnen());
  EXPECT_EQ(benenne(html, &ablage), "HTML Format");
  ablage.schliessen();
  setze_schnittstelle(nullptr);
  EXPECT_FALSE(schnittstelle());
  EXPECT_EQ(benenne(html), "Format " + std::to_string(html));
}

TEST(Lesen, HandleAndMetafileKinds) {
  for (std::uint32_t f : {2u, 3u, 9u, 130u, 131u, 0x300u, 0x3FFu}) EXPECT_TRUE(_ist_handle(f)) << f;
  for (std::uint32_t f : {14u, 142u, 8u, 0x200u, 0x400u}) EXPECT_FALSE(_ist_handle(f)) << f;
  EXPECT_TRUE(_ist_emf(14));
  EXPECT_TRUE(_ist_emf(142));
  EXPECT_FALSE(_ist_emf(3));
}

TEST(Lesen, WithoutWindowsThereIsNoReader) {
  platform::use_simulated_desktop(nullptr);
  EXPECT_THROW(WindowsAblage{}, KeinWindows);
}

}  // namespace
}  // namespace quorvel::zwischenablage
