#include "platform/path_shape.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel::platform {
namespace {

struct Case {
  std::string path;
  std::string_view verdict;
};

std::string of_length(std::string head, std::size_t length) {
  while (head.size() < length) head += "a";
  return head;
}

TEST(PathShapeTest, WindowsShapes) {
  const Case cases[] = {
      {"", "leer"},
      {of_length("C:\\", 260), ""},
      {of_length("C:\\", 261), "zu-lang"},
      {of_length("rel", 261), "zu-lang"},
      // 260 code points of which many are two bytes each still pass.
      {"C:\\" + [] { std::string s; for (int i = 0; i < 257; ++i) s += "\xc3\xa4"; return s; }(), ""},
      {"\\a", "nicht-absolut"},
      {"\\\\\\srv\\share", "unc-ohne-freigabe"},
      {"\\\\?\\C:\\x", "sonderpraefix"},
      {"\\\\.", "sonderpraefix"},
      {"//?", "sonderpraefix"},
      {"\\\\.a", "unc-ohne-freigabe"},
      {"\\\\", "unc-ohne-freigabe"},
      {"\\\\srv", "unc-ohne-freigabe"},
      {"\\\\srv\\", "unc-ohne-freigabe"},
      {"\\\\srv\\\\share", "unc-ohne-freigabe"},
      {"\\\\srv\\share", ""},
      {"\\\\srv\\share\\", ""},
      {"\\\\srv\\CON\\x", ""},
      {"C:", "nicht-absolut"},
      {"C:name", "nicht-absolut"},
      {"1:\\x", "nicht-absolut"},
      {"\xc3\x84:\\x", "nicht-absolut"},
      {"C:\\", ""},
      {"C:/Users/x", ""},
      {"C:\\a:b", "zeichen"},
      {"C:\\a\tb", "zeichen"},
      {"C:\\a<b", "zeichen"},
      {"C:\\a|b", "zeichen"},
      {"C:\\a?b", "zeichen"},
      {"C:\\a\"b", "zeichen"},
      {"C:\\a\\\\b", "zeichen"},
      {"C:\\\\a", "zeichen"},
      {"C:\\a\\", ""},
      {"C:\\CON", "geraetename"},
      {"C:\\x\\con", "geraetename"},
      {"C:\\CON.txt", "geraetename"},
      {"C:\\CON  ", "geraetename"},
      {"C:\\CON  .txt", "geraetename"},
      {"C:\\nul.tar.gz", "geraetename"},
      {"C:\\COM1", "geraetename"},
      {"C:\\LPT9.log", "geraetename"},
      {"C:\\COM0", ""},
      {"C:\\LPT0", ""},
      {"C:\\COM10", ""},
      {"C:\\ CON", ""},
      {"C:\\a*b\\CON", "zeichen"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_verdict(c.path, PathRules::Windows), c.verdict) << c.path;
  }
}

TEST(PathShapeTest, PosixShapes) {
  const Case cases[] = {
      {"", "leer"},
      {"/", ""},
      {"/home/anna/.config", ""},
      {"/home/anna/", ""},
      {"/home/a:b<c>", ""},
      {"/home/CON", ""},
      {"home/anna", "nicht-absolut"},
      {"C:\\Users\\anna", "nicht-absolut"},
      {"/home//anna", "zeichen"},
      {"/home/an\nna", "zeichen"},
      {of_length("/", 260), ""},
      {of_length("/", 261), "zu-lang"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_verdict(c.path, PathRules::Posix), c.verdict) << c.path;
  }
  EXPECT_EQ(path_verdict("/x"), path_verdict("/x", NATIVE_PATH_RULES));
}

TEST(Vergleichsform, WindowsMachtAbsolutUndFaltetDieSchreibung) {
  struct Fall {
    const char* pfad;
    const char* form;
  };
  const Fall faelle[] = {
      {"c:/users//nutzer/./", "c:\\users\\nutzer"},
      {"C:/", "c:\\"},
      {"C:\\Users\\Nutzer\\A.MP4", "c:\\users\\nutzer\\a.mp4"},
      {"C:\\a\\..\\..\\b", "c:\\b"},
      {"aus.mp4", "d:\\arbeit\\aus.mp4"},
      {"..\\x\\ÄRGER.txt", "d:\\x\\ärger.txt"},
      {"\\wurzel", "d:\\wurzel"},
      {"//Server/Freigabe/../Ordner", "\\\\server\\freigabe\\ordner"},
  };
  for (const Fall& f : faelle) EXPECT_EQ(vergleichsform(f.pfad, PathRules::Windows, "D:\\Arbeit"), f.form) << f.pfad;
}

TEST(Vergleichsform, PosixBehaeltDieSchreibung) {
  EXPECT_EQ(vergleichsform("/home//anna/./Film.MP4", PathRules::Posix), "/home/anna/Film.MP4");
  EXPECT_NE(vergleichsform("/tmp/a.mp4", PathRules::Posix), vergleichsform("/tmp/A.mp4", PathRules::Posix));
  EXPECT_EQ(vergleichsform("x/../y/", PathRules::Posix, "/arbeit"), "/arbeit/y");
  EXPECT_EQ(vergleichsform("/../..", PathRules::Posix), "/");
}

TEST(Vergleichsform, VolleFormBehaeltDieSchreibung) {
  EXPECT_EQ(volle_form("c:/Users//Nutzer/./", PathRules::Windows), "c:\\Users\\Nutzer");
  EXPECT_EQ(volle_form("\\\\srv\\daten\\", PathRules::Windows), "\\\\srv\\daten\\");
  EXPECT_EQ(volle_form("/", PathRules::Posix), "/");
}

}  // namespace
}  // namespace quorvel::platform
