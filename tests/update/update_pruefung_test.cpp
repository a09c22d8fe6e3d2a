#include "update/update_pruefung.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/file_ops.h"
#include "core/sha256.h"
#include "data_folders.h"

namespace quorvel::update_pruefung {
namespace {

class Paketpruefung : public testing::DataFolderTest {
 protected:
  std::filesystem::path paket(const std::string& inhalt) {
    std::filesystem::create_directories(work());
    const auto p = work() / "Quorvel-1.0.70-full.nupkg";
    std::ofstream(p, std::ios::binary) << inhalt;
    return p;
  }
};

TEST_F(Paketpruefung, TheThreeOutcomesAndTheirReasons) {
  const std::string inhalt(3 * 1024 * 1024 + 17, 'q');
  const auto datei = paket(inhalt);
  const std::string echt = sha256::hex(inhalt);
  std::string gross = echt;
  for (char& c : gross) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string fremd(64, 'b');
  const Json info{{"pakete", {{"1.0.70", echt}}}};
  struct Fall {
    const char* name;
    Json info;
    std::string version;
    std::filesystem::path pfad;
    Json feed;
    Ergebnis erwartet;
  };
  const Fall faelle[] = {
      {"no object", Json::array(), "1.0.70", datei, echt, {UNGEPRUEFT, GRUND_KEIN_ANKER}},
      {"no pakete", Json::object(), "1.0.70", datei, echt, {UNGEPRUEFT, GRUND_KEIN_ANKER}},
      {"pakete no object", {{"pakete", "x"}}, "1.0.70", datei, echt, {UNGEPRUEFT, GRUND_KEIN_ANKER}},
      {"other version only", {{"pakete", {{"1.0.69", fremd}}}}, "1.0.70", datei, echt, {UNGEPRUEFT, GRUND_KEIN_ANKER}},
      {"anchor 63 digits", {{"pakete", {{"1.0.70", echt.substr(1)}}}}, "1.0.70", datei, echt, {UNGEPRUEFT, GRUND_KEIN_ANKER}},
      {"extra component", info, "1.0.70.0", datei, echt, {UNGEPRUEFT, GRUND_KEIN_ANKER}},
      {"anchor upper case with blanks", {{"pakete", {{"1.0.70", " " + gross + " "}}}}, " 1.0.70 ", datei, echt, {GEPRUEFT, ""}},
      {"feed differs only in case", info, "1.0.70", datei, gross, {GEPRUEFT, ""}},
      {"feed contradicts, file missing", info, "1.0.70", work() / "weg", fremd, {MANIPULIERT, GRUND_FEED}},
      {"feed malformed, file decides", info, "1.0.70", datei, "abc", {GEPRUEFT, ""}},
      {"empty path", info, "1.0.70", "", "", {UNGEPRUEFT, GRUND_FEHLT}},
      {"a folder", info, "1.0.70", work(), "", {UNGEPRUEFT, GRUND_FEHLT}},
      {"file differs", {{"pakete", {{"1.0.70", fremd}}}}, "1.0.70", datei, "", {MANIPULIERT, GRUND_DATEI}},
  };
  for (const auto& f : faelle) {
    const Ergebnis e = pruefe(f.version, f.pfad, f.feed, f.info);
    EXPECT_EQ(e, f.erwartet) << f.name << ": " << e.text();
    EXPECT_EQ(e.darf_einspielen(), f.erwartet.stand != MANIPULIERT);
  }
  EXPECT_EQ(sha256_datei(datei, 7), echt) << "any block size gives the same digest";
  EXPECT_EQ(sha256_datei(work() / "weg"), "");
  EXPECT_EQ((Ergebnis{UNGEPRUEFT, "x"}).text(), "Ergebnis('ungeprueft', 'x')");
}

TEST_F(Paketpruefung, AnUnreadableFileIsUnverified) {
  const auto datei = paket("inhalt");
  // Root reads any file whatever its mode: the refusal comes through the seam.
  file_ops::set_fault_injector([&](file_ops::Op op, const std::filesystem::path& ziel) {
    return op == file_ops::Op::Read && ziel == datei ? std::make_error_code(std::errc::permission_denied)
                                                     : std::error_code();
  });
  const Ergebnis e = pruefe("1.0.70", datei, "", Json{{"pakete", {{"1.0.70", sha256::hex("inhalt")}}}});
  file_ops::set_fault_injector({});
  EXPECT_EQ(e, (Ergebnis{UNGEPRUEFT, GRUND_UNLESBAR}));
  EXPECT_EQ(pruefe("1.0.70", datei, "", Json{{"pakete", {{"1.0.70", sha256::hex("inhalt")}}}}),
            (Ergebnis{GEPRUEFT, ""}));
}

TEST(PaketAusInfo, TheFeedsReleaseNamesTheFileInsideThePackageFolder) {
  const Json gross{{"TargetFullRelease", {{"FileName", "sub/../Quorvel-1.0.70-full.nupkg"}, {"SHA256", "AB"}}}};
  EXPECT_EQ(paket_aus_info(gross, "/inst/packages"),
            (std::pair<std::filesystem::path, std::string>{"/inst/packages/Quorvel-1.0.70-full.nupkg", "AB"}));
  const Json klein{{"target_full_release", {{"file_name", "a.nupkg"}, {"Sha256", "cd"}}}};
  EXPECT_EQ(paket_aus_info(klein, "/p"), (std::pair<std::filesystem::path, std::string>{"/p/a.nupkg", "cd"}));
  EXPECT_EQ(paket_aus_info(klein, ""), (std::pair<std::filesystem::path, std::string>{"", "cd"}));
  EXPECT_EQ(paket_aus_info(Json{{"TargetFullRelease", nullptr}}, "/p"), (std::pair<std::filesystem::path, std::string>{}));
  EXPECT_EQ(paket_aus_info(Json{{"TargetFullRelease", {{"FileName", ".."}}}}, "/p").first, "");
  EXPECT_EQ(_feld(Json{{"a", ""}, {"b", 5}}, {"a", "b"}), "5");
}

}  // namespace
}  // namespace quorvel::update_pruefung
