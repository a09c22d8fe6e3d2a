#include "dictation/triggers/zwischenablage/rueckgabe.h"

#include <gtest/gtest.h>

#include "sim_desktop.h"

namespace quorvel::zwischenablage {
namespace {

using platform::sim::ClipItem;
using Inhalt = std::vector<std::pair<std::uint32_t, Bytes>>;

class RueckgabeTest : public quorvel::testing::SimDesktopTest {
 protected:
  bool schreibe(const std::vector<Eintrag>& eintraege) {
    if (!rueck.oeffnen()) return false;
    const bool ok = rueck.zurueckschreiben(eintraege);
    rueck.schliessen();
    return ok;
  }
  std::size_t speicherbloecke() {
    std::size_t n = 0;
    for (const auto& [h, e] : desk.state()->handles) {
      n += e.kind == platform::sim::HandleKind::memory || e.kind == platform::sim::HandleKind::metafile;
    }
    return n;
  }
  WindowsAblageRueckgabe rueck{desk.clipboard(), desk.windows()};
  platform::Hwnd quelle = desk.add_window({});
};

TEST_F(RueckgabeTest, WritesEntriesInOrderAndAnEmptyListEmpties) {
  const auto html = desk.register_format("HTML Format");
  desk.program_copy(quelle, {ClipItem::text("alt")});
  EXPECT_TRUE(schreibe({{html, {1, 2}}, {CF_UNICODETEXT, {'x', 0, 0, 0}}, {0xC123, {}}}));
  EXPECT_EQ(desk.clipboard_contents(),
            (Inhalt{{html, {1, 2}}, {CF_UNICODETEXT, {'x', 0, 0, 0}}, {0xC123, {0}}}));
  EXPECT_TRUE(schreibe({}));
  EXPECT_TRUE(desk.clipboard_contents().empty());
  EXPECT_EQ(desk.trace().count("fault"), 0u);
}

TEST_F(RueckgabeTest, FailedAllocationLeavesTheClipboardAsItWas) {
  desk.program_copy(quelle, {ClipItem::text("bleibt")});
  const auto vorher = desk.clipboard_contents();
  const auto bloecke = speicherbloecke();
  desk.fail_global_alloc_at(3);
  EXPECT_FALSE(schreibe({{1, {1}}, {2, {2}}, {3, {3}}, {4, {4}}, {5, {5}}}));
  EXPECT_EQ(desk.clipboard_contents(), vorher);
  EXPECT_EQ(speicherbloecke(), bloecke);
}

TEST_F(RueckgabeTest, RefusedFormatIsFreedTheRestIsSet) {
  desk.refuse_format(CF_DIB);
  EXPECT_FALSE(schreibe({{CF_UNICODETEXT, {'a', 0}}, {CF_DIB, {9}}, {CF_ENHMETAFILE, {7, 7}}}));
  EXPECT_EQ(desk.clipboard_contents(), (Inhalt{{CF_UNICODETEXT, {'a', 0}}, {CF_ENHMETAFILE, {7, 7}}}));
  EXPECT_EQ(desk.trace().count("fault"), 0u);
}

TEST_F(RueckgabeTest, RefusedMetafileIsDeletedAsAMetafile) {
  desk.refuse_format(CF_ENHMETAFILE);
  const auto bloecke = speicherbloecke();
  EXPECT_FALSE(schreibe({{CF_ENHMETAFILE, {1, 2, 3}}}));
  EXPECT_EQ(speicherbloecke(), bloecke);
  EXPECT_EQ(desk.trace().count("fault"), 0u);
}

TEST_F(RueckgabeTest, OwnerWindowComesBackWhenItsThreadTookItAlong) {
  ASSERT_TRUE(rueck.oeffnen());
  rueck.schliessen();
  const auto erstes = desk.clipboard()->get_clipboard_owner();
  for (auto& [hwnd, w] : desk.state()->windows) {
    if (w.class_name == u"STATIC") desk.close_window(hwnd);
  }
  EXPECT_TRUE(schreibe({{CF_UNICODETEXT, {'a', 0}}}));
  EXPECT_NE(desk.clipboard()->get_clipboard_owner(), erstes);
}

class OhneFenster : public WindowsAblageRueckgabe {
 public:
  using WindowsAblageRueckgabe::WindowsAblageRueckgabe;

 protected:
  std::optional<platform::Hwnd> _fenster() override { return std::nullopt; }
};

TEST_F(RueckgabeTest, WithoutAWindowTheClipboardIsNotEvenOpened) {
  OhneFenster ohne(desk.clipboard(), desk.windows());
  const auto geoeffnet = desk.trace().count("clip");
  EXPECT_FALSE(ohne.oeffnen());
  EXPECT_EQ(desk.trace().count("clip"), geoeffnet);
}

TEST(Rueckgabe, TestRunsGetNoWriteInterface) {
  EXPECT_TRUE(_messlauf());
  EXPECT_FALSE(schreib_schnittstelle());
}

}  // namespace
}  // namespace quorvel::zwischenablage
