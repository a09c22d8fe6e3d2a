#include "notes/sprachnotizen/groq/anmeldeinformationen.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "ci_pflicht.h"
#include "platform/anmeldedaten.h"
#include "platform/child_process.h"
#include "platform/linux/schluesselbund.h"
#include "platform/utf16.h"
#include "test_bus.h"

namespace quorvel::sprachnotizen::groq {
namespace {

namespace cred = platform::cred;

const char* NICHT_VERFUEGBAR = "Anmeldeinformationen nicht verfügbar";
const char* NICHT_GELESEN = "Schlüssel konnte nicht aus den Anmeldeinformationen gelesen werden";
const char* NICHT_GESPEICHERT = "Schlüssel konnte nicht in den Anmeldeinformationen gespeichert werden";
const char* NICHT_GELOESCHT = "Schlüssel konnte nicht gelöscht werden";
const std::u16string ZIEL = u"groq-api-key.Quorvel Notizen";

GeheimnisPtr schluessel(std::string_view s) { return std::make_shared<const Geheimnis>(s); }

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

std::vector<std::uint8_t> utf16le(std::u16string_view s) {
  std::vector<std::uint8_t> b;
  for (char16_t c : s) {
    b.push_back(static_cast<std::uint8_t>(c & 0xFF));
    b.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return b;
}

template <class F>
std::string fehler_von(F&& f) {
  try {
    f();
    return "ok";
  } catch (const SpeicherFehler& e) {
    return e.what();
  }
}

class Anmeldeinformationen : public ::testing::Test {
 protected:
  std::shared_ptr<cred::SimStore> store = std::make_shared<cred::SimStore>();
  cred::SimScope scope{store};
};

TEST_F(Anmeldeinformationen, WritesTheEntryTheOlderAppReadsAndReadsItBack) {
  AnmeldeinformationenSpeicher s;
  EXPECT_EQ(s.ziel(), "groq-api-key.Quorvel Notizen");
  EXPECT_EQ(s.konto(), "groq-api-key");
  // A key outside the basic plane: the blob counts UTF-16 units, not characters.
  const std::string key = "gsk_\xF0\x9F\x94\x91\xC3\xA4z";
  s.speichern(schluessel("  " + key + "\n"));
  const auto e = store->entry(ZIEL);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->flags, 0u);
  EXPECT_EQ(e->type, cred::CRED_TYPE_GENERIC);
  EXPECT_EQ(e->persist, cred::CRED_PERSIST_ENTERPRISE);
  EXPECT_EQ(e->user_name, u"groq-api-key");
  EXPECT_FALSE(e->comment);
  EXPECT_EQ(e->blob, utf16le(u"gsk_\U0001F511\u00E4z"));
  EXPECT_EQ(e->blob.size(), 2u * 8u);
  const auto g = s.lesen();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->offen(), key);

  // A new key replaces the old one in the same entry.
  s.speichern(schluessel("gsk_neu"));
  EXPECT_EQ(store->size(), 1u);
  EXPECT_EQ(s.lesen()->offen(), "gsk_neu");

  // Other names give another entry.
  AnmeldeinformationenSpeicher anders("Anderes", "konto");
  EXPECT_EQ(anders.ziel(), "konto.Anderes");
  EXPECT_EQ(anders.lesen(), nullptr);
}

TEST_F(Anmeldeinformationen, NoEntryIsNoKeyAndDeletingNothingSucceeds) {
  AnmeldeinformationenSpeicher s;
  EXPECT_EQ(s.lesen(), nullptr);
  EXPECT_EQ(fehler_von([&] { s.loeschen(); }), "ok");
  s.speichern(schluessel("gsk_x"));
  EXPECT_EQ(fehler_von([&] { s.loeschen(); }), "ok");
  EXPECT_EQ(fehler_von([&] { s.loeschen(); }), "ok");
  EXPECT_EQ(s.lesen(), nullptr);
  EXPECT_EQ(store->size(), 0u);
}

TEST_F(Anmeldeinformationen, ReadsWhatAnotherProgramLeftInTheEntry) {
  struct Fall {
    const char* name;
    std::vector<std::uint8_t> blob;
    std::optional<std::string> schluessel;
  };
  std::vector<std::uint8_t> einsam = utf16le(u"gsk_");
  einsam.push_back(0x00);
  einsam.push_back(0xD8);  // a high surrogate with nothing after it
  const std::vector<Fall> faelle = {
      {"odd length reads as UTF-8", bytes("gsk_\xC3\xA4x"), "gsk_\xC3\xA4x"},
      {"even length reads as UTF-16", utf16le(u"gsk_abc"), "gsk_abc"},
      {"empty blob", {}, std::nullopt},
      {"blank inside", utf16le(u"gsk a"), std::nullopt},
      {"only blanks", utf16le(u"  "), std::nullopt},
      {"513 characters", utf16le(std::u16string(513, u'k')), std::nullopt},
      // The zero bytes are characters of their own in UTF-8, the lone 0xD8 is not.
      {"broken UTF-16 falls back to UTF-8 with replacements", einsam,
       std::string("g\0s\0k\0_\0\0\xEF\xBF\xBD", 12)},
      {"broken odd UTF-8 keeps U+FFFD", bytes("gs\xFFkk"), "gs\xEF\xBF\xBDkk"},
  };
  AnmeldeinformationenSpeicher s;
  for (const auto& f : faelle) {
    store->put_raw(ZIEL, f.blob);
    const auto g = s.lesen();
    if (!f.schluessel) {
      EXPECT_EQ(g, nullptr) << f.name;
    } else {
      ASSERT_TRUE(g) << f.name;
      EXPECT_EQ(g->offen(), *f.schluessel) << f.name;
    }
  }
}

TEST_F(Anmeldeinformationen, StoreFailuresCarryTheirOwnTextAndChangeNothing) {
  AnmeldeinformationenSpeicher s;
  s.speichern(schluessel("gsk_alt1234"));
  struct Fall {
    cred::SimStore::Mode mode;
    const char* lesen;
    const char* speichern;
    const char* loeschen;
  };
  const Fall faelle[] = {
      {cred::SimStore::Mode::Unavailable, NICHT_VERFUEGBAR, NICHT_GESPEICHERT, NICHT_VERFUEGBAR},
      {cred::SimStore::Mode::ReadFails, NICHT_GELESEN, "ok", "ok"},
      {cred::SimStore::Mode::WriteFails, "ok", NICHT_GESPEICHERT, "ok"},
      {cred::SimStore::Mode::RemoveFails, "ok", "ok", NICHT_GELOESCHT},
  };
  for (const auto& f : faelle) {
    store->set_mode(f.mode);
    const std::string gelesen = fehler_von([&] { (void)s.lesen(); });
    EXPECT_EQ(gelesen, f.lesen);
    if (std::string(f.speichern) != "ok") {
      EXPECT_EQ(fehler_von([&] { s.speichern(schluessel("gsk_neu5678")); }), f.speichern);
    }
    if (std::string(f.loeschen) != "ok") {
      EXPECT_EQ(fehler_von([&] { s.loeschen(); }), f.loeschen);
    }
    store->set_mode(cred::SimStore::Mode::Works);
    // Nothing of a failed call reached the entry.
    ASSERT_TRUE(s.lesen());
    EXPECT_EQ(s.lesen()->offen(), "gsk_alt1234");
  }
  for (const char* t : {NICHT_VERFUEGBAR, NICHT_GELESEN, NICHT_GESPEICHERT, NICHT_GELOESCHT}) {
    EXPECT_EQ(std::string(t).find_first_of("0123456789"), std::string::npos) << t;
  }
}

// The desktop keyring itself: a keyring daemon on the tests' own bus, with
// its files in a folder of this test.
bool name_da(const std::string& adresse, const char* name) {
  DBusError fehler;
  dbus_error_init(&fehler);
  DBusConnection* c = dbus_connection_open_private(adresse.c_str(), &fehler);
  if (!c) {
    dbus_error_free(&fehler);
    return false;
  }
  bool da = false;
  if (dbus_bus_register(c, &fehler)) da = dbus_bus_name_has_owner(c, name, &fehler);
  dbus_error_free(&fehler);
  dbus_connection_close(c);
  dbus_connection_unref(c);
  return da;
}

TEST(Schluesselbund, TheKeyLivesInTheDesktopKeyring) {
  std::string warum;
  auto bus = testing::TestBus::start(warum);
  QUORVEL_SKIP_WITHOUT_TEST_BUS(bus, warum);
  const std::filesystem::path daemon = "/usr/bin/gnome-keyring-daemon";
  if (!std::filesystem::exists(daemon)) QUORVEL_SKIP_OR_FAIL_IN_CI("gnome-keyring-daemon is not installed");
  const auto heim = bus->folder() / "heim";
  std::filesystem::create_directories(heim / "daten");
  platform::ChildRequest anfrage;
  anfrage.program = "/bin/sh";
  // The daemon unlocks (and on first start creates) the login keyring with
  // the password on its input.
  anfrage.arguments = {"-c", "printf quorvel | exec " + daemon.string() +
                                 " --foreground --unlock --components=secrets"};
  anfrage.die_with_parent = true;
  anfrage.set_environment = {{"DBUS_SESSION_BUS_ADDRESS", bus->address()},
                             {"HOME", heim.string()},
                             {"XDG_DATA_HOME", (heim / "daten").string()},
                             {"XDG_RUNTIME_DIR", heim.string()}};
  auto kind = platform::start_child(anfrage);
  ASSERT_TRUE(kind.ok()) << kind.error_text;
  const auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!name_da(bus->address(), "org.freedesktop.secrets") && std::chrono::steady_clock::now() < bis) {
    ASSERT_FALSE(kind.value->exit_code()) << "the keyring daemon ended at once";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(name_da(bus->address(), "org.freedesktop.secrets"));

  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
  {
    AnmeldeinformationenSpeicher s;
    EXPECT_EQ(s.lesen(), nullptr);
    EXPECT_EQ(fehler_von([&] { s.loeschen(); }), "ok");
    s.speichern(schluessel("gsk_\xC3\xA4\xF0\x9F\x94\x91"));
    ASSERT_TRUE(s.lesen());
    EXPECT_EQ(s.lesen()->offen(), "gsk_\xC3\xA4\xF0\x9F\x94\x91");
    s.speichern(schluessel("gsk_zwei"));
    EXPECT_EQ(s.lesen()->offen(), "gsk_zwei");

    // One entry per name and type, with the user name and the blob as written.
    auto api = cred::bind();
    ASSERT_TRUE(api);
    const auto e = api->read(ZIEL, cred::CRED_TYPE_GENERIC, 0);
    ASSERT_TRUE(e.ok()) << e.error_text;
    EXPECT_EQ(e.value.user_name, u"groq-api-key");
    EXPECT_EQ(e.value.blob, utf16le(u"gsk_zwei"));
    cred::Credential fremd = e.value;
    fremd.user_name = u"jemand";
    fremd.blob = bytes("gsk_ungerad");  // odd: UTF-8
    ASSERT_TRUE(api->write(fremd, 0).ok());
    EXPECT_EQ(s.lesen()->offen(), "gsk_ungerad");

    s.loeschen();
    EXPECT_EQ(s.lesen(), nullptr);
    EXPECT_EQ(api->remove(ZIEL, cred::CRED_TYPE_GENERIC, 0).last_error, cred::ERROR_NOT_FOUND);
  }
  cred::linux_keyring::disconnect();
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  kind.value->kill();
}

}  // namespace
}  // namespace quorvel::sprachnotizen::groq
