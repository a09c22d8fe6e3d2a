#include "dictation/engines/ladepruefung/pe_lesen.h"

#include "../engine_fixture.h"
#include "../pe_bauer.h"
#include "core/atomic_file.h"

namespace quorvel::ladepruefung {
namespace {

using testing::PeBauer;
using testing::PeImport;

class PeLesenTest : public testing::EngineTest {
 protected:
  std::filesystem::path datei(const std::string& bytes) {
    auto p = work() / ("f" + std::to_string(++n_) + ".dll");
    atomic_file::replace(p, bytes);
    return p;
  }
  std::filesystem::path datei(const PeBauer& b) { return datei(b.bytes()); }
  template <class F>
  static std::string fehler(F&& f) {
    try {
      f();
    } catch (const PeFehler& e) {
      return e.what();
    } catch (const std::out_of_range&) {
      return "past the end";
    } catch (const std::system_error&) {
      return "io";
    }
    return "";
  }
  int n_ = 0;
};

TEST_F(PeLesenTest, ExportsAndImportsOf64And32BitFiles) {
  for (bool pe64 : {true, false}) {
    PeBauer b;
    b.pe64 = pe64;
    b.exporte = std::vector<std::string>{"vkGetInstanceProcAddr", "vkCmdCopyBuffer"};
    b.importe = {{"KERNEL32.dll", {"LoadLibraryW"}}, {"VULKAN-1.DLL", {"vkCmdCopyBuffer", "vkGetInstanceProcAddr"}, 2}};
    auto p = datei(b);
    EXPECT_EQ(exporte(p), (std::unordered_set<std::string>{"vkGetInstanceProcAddr", "vkCmdCopyBuffer"}));
    EXPECT_EQ(importe(p, "vulkan-1.dll"), (std::vector<std::string>{"vkCmdCopyBuffer", "vkGetInstanceProcAddr"}));
    EXPECT_EQ(importe(p, "user32.dll"), std::nullopt);
  }
}

TEST_F(PeLesenTest, MissingDirectoriesOrdinalsAndFirstThunks) {
  PeBauer leer;
  auto p = datei(leer);
  EXPECT_TRUE(exporte(p).empty());
  EXPECT_EQ(importe(p, "vulkan-1.dll"), std::nullopt);
  PeBauer ordinal;
  ordinal.importe = {{"vulkan-1.dll", {}, 3}, {"b.dll", {"f"}, 0, true}};
  auto q = datei(ordinal);
  EXPECT_EQ(importe(q, "vulkan-1.dll"), std::vector<std::string>{});
  EXPECT_EQ(importe(q, "b.dll"), std::vector<std::string>{"f"});
}

TEST_F(PeLesenTest, DamagedFilesThrowTheirMessage) {
  EXPECT_EQ(fehler([&] { exporte(datei(std::string(100, '\0'))); }), "kein PE");
  EXPECT_EQ(fehler([&] { exporte(datei(std::string(50, '\0'))); }), "past the end");
  std::string weit(100, '\0');
  weit[60] = static_cast<char>(0xF0);
  EXPECT_EQ(fehler([&] { exporte(datei(weit)); }), "kein PE");
  PeBauer kopf;
  kopf.magic = 0x107;
  EXPECT_EQ(fehler([&] { exporte(datei(kopf)); }), "unbekannter Kopf");
  PeBauer ohne_tabelle;
  ohne_tabelle.exporte = std::vector<std::string>{};
  ohne_tabelle.export_ohne_namen_tabelle = true;
  EXPECT_EQ(fehler([&] { exporte(datei(ohne_tabelle)); }), "Adresse außerhalb");
  PeBauer lang;
  lang.exporte = std::vector<std::string>{std::string(600, 'x')};
  EXPECT_EQ(fehler([&] { exporte(datei(lang)); }), "Name ohne Ende");
  EXPECT_EQ(fehler([&] { exporte(datei(std::string())); }), "io");
  EXPECT_EQ(fehler([&] { exporte(work() / "fehlt.dll"); }), "io");
}

// The system loader takes at most 96 sections; a crafted file with thousands
// of them must not make every address lookup walk them all.
TEST_F(PeLesenTest, UpToTheLoadersSectionLimitAddressesAreFoundBeyondItTheFileIsRefused) {
  PeBauer b;
  b.exporte = std::vector<std::string>{"vkCmdCopyBuffer"};
  b.importe = {{"vulkan-1.dll", {"vkGetInstanceProcAddr"}}};
  b.abschnitte = 96;
  auto p = datei(b);
  EXPECT_EQ(exporte(p), std::unordered_set<std::string>{"vkCmdCopyBuffer"});
  EXPECT_EQ(importe(p, "vulkan-1.dll"), std::vector<std::string>{"vkGetInstanceProcAddr"});
  b.abschnitte = 97;
  auto q = datei(b);
  EXPECT_EQ(fehler([&] { exporte(q); }), "zu viele Abschnitte");
  EXPECT_EQ(fehler([&] { importe(q, "vulkan-1.dll"); }), "zu viele Abschnitte");
}

TEST_F(PeLesenTest, NonAsciiNameBytesBecomeReplacementCharacters) {
  PeBauer b;
  b.exporte = std::vector<std::string>{"vk\xE9X"};
  EXPECT_EQ(exporte(datei(b)), std::unordered_set<std::string>{"vk\xEF\xBF\xBDX"});
}

}  // namespace
}  // namespace quorvel::ladepruefung
