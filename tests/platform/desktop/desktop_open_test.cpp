#include "platform/linux/desktop_open.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "scoped_env.h"
#include "test_bus.h"

namespace quorvel::platform::linux_desktop {
namespace {

namespace fs = std::filesystem;
using testing::TestBus;
using testing::TestService;

// A handler of the tests' own in place of xdg-open: it writes each
// argument it got, NUL-terminated, into `ausgabe`.
fs::path handler(const fs::path& ordner, const fs::path& ausgabe) {
  const fs::path skript = ordner / "oeffner";
  std::ofstream(skript) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << ausgabe.string() << ".teil'\nmv '"
                        << ausgabe.string() << ".teil' '" << ausgabe.string() << "'\n";
  ::chmod(skript.c_str(), 0700);
  return skript;
}

// What the handler got, once it has run (a generous bound; nothing timed).
std::vector<std::string> bekommen(const fs::path& ausgabe) {
  const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(ausgabe) && std::chrono::steady_clock::now() < ende) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::ifstream in(ausgabe, std::ios::binary);
  std::vector<std::string> teile;
  std::string teil;
  while (std::getline(in, teil, '\0')) teile.push_back(teil);
  fs::remove(ausgabe);
  return teile;
}

class DesktopOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string warum;
    bus = TestBus::start(warum);
    QUORVEL_SKIP_WITHOUT_TEST_BUS(bus, warum);
    ausgabe = bus->folder() / "argumente";
    skript = handler(bus->folder(), ausgabe);
  }
  std::unique_ptr<TestBus> bus;
  fs::path ausgabe;
  fs::path skript;
};

TEST_F(DesktopOpenTest, TheTargetReachesTheHandlerUnchangedAndNothingInItRuns) {
  const fs::path spur = bus->folder() / "ausgefuehrt";
  struct Fall {
    std::string ziel, argument;
  };
  const Fall faelle[] = {
      {"https://example.org/a?b=c&d=e", "https://example.org/a?b=c&d=e"},
      {"/tmp/mit Leerzeichen/und \"Anfuehrung\" 'einfach'", "/tmp/mit Leerzeichen/und \"Anfuehrung\" 'einfach'"},
      {"/tmp/$(touch " + spur.string() + ")`touch " + spur.string() + "`$HOME;|&",
       "/tmp/$(touch " + spur.string() + ")`touch " + spur.string() + "`$HOME;|&"},
      {"/tmp/zeile\nzwei", "/tmp/zeile\nzwei"},
      // The handler would take it for an option of its own.
      {"-h", "./-h"},
      {"--manual", "./--manual"},
  };
  DesktopOpener oeffner(skript, bus->address());
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.ziel);
    ASSERT_TRUE(oeffner.open(f.ziel));
    EXPECT_EQ(bekommen(ausgabe), std::vector<std::string>{f.argument});
  }
  EXPECT_FALSE(fs::exists(spur)) << "a part of a target was run";
  EXPECT_FALSE(oeffner.open(""));
  EXPECT_FALSE(oeffner.open(std::string("/tmp/a\0b", 8)));
}

TEST_F(DesktopOpenTest, TheOpenedProgramGetsTheUsersEnvironmentNotOurs) {
  const fs::path umgebung = bus->folder() / "umgebung";
  const fs::path zeiger = bus->folder() / "umgebung_zeiger";
  std::ofstream(zeiger) << "#!/bin/sh\nenv > '" << umgebung.string() << ".teil'\nmv '" << umgebung.string()
                        << ".teil' '" << umgebung.string() << "'\n";
  ::chmod(zeiger.c_str(), 0700);
  testing::EnvRestore zurueck({"QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME", "LD_LIBRARY_PATH", "QUORVEL_PROBE",
                               "QUORVELX", "LANG"});
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("QT_QPA_PLATFORMTHEME", "gtk3", 1);
  ::setenv("LD_LIBRARY_PATH", "/opt/quorvel/lib", 1);
  ::setenv("QUORVEL_PROBE", "1", 1);
  ::setenv("QUORVELX", "bleibt", 1);
  ::setenv("LANG", "de_DE.UTF-8", 1);
  ASSERT_TRUE(DesktopOpener(zeiger, bus->address()).open("https://example.org/"));
  const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(umgebung) && std::chrono::steady_clock::now() < ende) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::ifstream in(umgebung);
  std::vector<std::string> zeilen;
  for (std::string z; std::getline(in, z);) zeilen.push_back(z);
  const auto hat = [&](const std::string& z) { return std::find(zeilen.begin(), zeilen.end(), z) != zeilen.end(); };
  EXPECT_TRUE(hat("LANG=de_DE.UTF-8")) << ::testing::PrintToString(zeilen);
  EXPECT_TRUE(hat("QT_QPA_PLATFORMTHEME=gtk3"));
  EXPECT_TRUE(hat("QUORVELX=bleibt"));
  for (const char* anfang : {"QT_QPA_PLATFORM=", "LD_LIBRARY_PATH=", "QUORVEL_"}) {
    EXPECT_TRUE(std::none_of(zeilen.begin(), zeilen.end(), [&](const std::string& z) { return z.starts_with(anfang); }))
        << anfang;
  }
}

TEST_F(DesktopOpenTest, ShowInFolderAsksTheFileManagerElseOpensTheFolder) {
  std::mutex mutex;
  std::vector<std::string> gezeigt;
  auto dateimanager = TestService::start(bus->address(), "org.freedesktop.FileManager1", [&](DBusMessage* m) {
    DBusMessageIter it, liste;
    dbus_message_iter_init(m, &it);
    dbus_message_iter_recurse(&it, &liste);
    const char* uri = nullptr;
    dbus_message_iter_get_basic(&liste, &uri);
    std::lock_guard l(mutex);
    gezeigt.emplace_back(uri);
    return dbus_message_new_method_return(m);
  });
  ASSERT_TRUE(dateimanager);
  DesktopOpener oeffner(skript, bus->address());
  ASSERT_TRUE(oeffner.show_in_folder("/home/ich/Export 1 & 2/konto.zip"));
  {
    std::lock_guard l(mutex);
    EXPECT_EQ(gezeigt, std::vector<std::string>{"file:///home/ich/Export%201%20%26%202/konto.zip"});
  }
  EXPECT_FALSE(fs::exists(ausgabe)) << "the handler was started as well";

  dateimanager.reset();
  ASSERT_TRUE(oeffner.show_in_folder("/home/ich/Export 1 & 2/konto.zip"));
  EXPECT_EQ(bekommen(ausgabe), std::vector<std::string>{"/home/ich/Export 1 & 2"});
}

TEST_F(DesktopOpenTest, WithoutAHandlerThePortalOpensIt) {
  std::mutex mutex;
  std::vector<std::string> uris;
  auto portal = TestService::start(bus->address(), "org.freedesktop.portal.Desktop", [&](DBusMessage* m) {
    const char* eltern = nullptr;
    const char* uri = nullptr;
    DBusMessageIter it;
    dbus_message_iter_init(m, &it);
    dbus_message_iter_get_basic(&it, &eltern);
    dbus_message_iter_next(&it);
    dbus_message_iter_get_basic(&it, &uri);
    std::lock_guard l(mutex);
    uris.emplace_back(uri);
    DBusMessage* a = dbus_message_new_method_return(m);
    const char* handle = "/org/freedesktop/portal/desktop/request/1_1/t";
    dbus_message_append_args(a, DBUS_TYPE_OBJECT_PATH, &handle, DBUS_TYPE_INVALID);
    return a;
  });
  ASSERT_TRUE(portal);
  DesktopOpener oeffner(bus->folder() / "kein-oeffner", bus->address());
  EXPECT_TRUE(oeffner.open("https://example.org/x"));
  EXPECT_TRUE(oeffner.open("/tmp/ein Ordner"));
  std::lock_guard l(mutex);
  EXPECT_EQ(uris, (std::vector<std::string>{"https://example.org/x", "file:///tmp/ein%20Ordner"}));
  DesktopOpener ohne_alles(bus->folder() / "kein-oeffner", "");
  EXPECT_FALSE(ohne_alles.open("https://example.org/x"));
}

}  // namespace
}  // namespace quorvel::platform::linux_desktop
