#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notes/bruecke/oeffner.h"
#include "platform/shell_open.h"

namespace quorvel::sprachnotizen_bruecke {
namespace {

// A note's name with shell characters stays one path: it is handed on,
// never run.
TEST(Oeffner, FoldersAddressesAndMarkedFilesReachTheShellAsThemselves) {
  platform::sim_shell_leeren();
  oeffnen_im_explorer("/home/a/Quorvel Notizen");
  oeffnen_im_explorer("https://ollama.com/download");
  oeffnen_im_explorer("/select,\"/home/a/N/x; rm -rf ~ & $(echo).md\"", true);
  oeffnen_im_explorer("/select,kein_roh", false);
  EXPECT_EQ(platform::sim_shell_geoeffnet(),
            (std::vector<std::string>{"/home/a/Quorvel Notizen", "https://ollama.com/download",
                                      "select:/home/a/N/x; rm -rf ~ & $(echo).md", "/select,kein_roh"}));
}

}  // namespace
}  // namespace quorvel::sprachnotizen_bruecke
