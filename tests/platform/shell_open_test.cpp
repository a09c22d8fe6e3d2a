#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/shell_open.h"

namespace quorvel::platform {
namespace {

// Whatever the name, Explorer gets one quoted path after "/select,": a name
// that could close the quotes early is never handed on.
TEST(ExplorerAuswahl, QuotesTheWholePathOrRefusesANameNoWindowsPathHolds) {
  const std::pair<std::string, std::optional<std::string>> faelle[] = {
      {R"(C:\Users\a\Notizen\Einkauf.md)", R"(/select,"C:\Users\a\Notizen\Einkauf.md")"},
      {R"(C:\Meine Notizen\Milch, Brot.md)", R"(/select,"C:\Meine Notizen\Milch, Brot.md")"},
      {"/home/a/N/x; rm -rf ~ & $(echo).md", "/select,\"/home/a/N/x; rm -rf ~ & $(echo).md\""},
      {"C:\\Ä\\Straße.md", "/select,\"C:\\Ä\\Straße.md\""},
      {R"(C:\a\x" /e,C:\Windows.md)", std::nullopt},
      {"C:\\a\nb.md", std::nullopt},
      {"C:\\a\tb.md", std::nullopt},
      {std::string("C:\\a\0b.md", 9), std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [datei, erwartet] : faelle) EXPECT_EQ(explorer_auswahl(datei), erwartet) << datei;
}

}  // namespace
}  // namespace quorvel::platform
