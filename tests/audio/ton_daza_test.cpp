#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

#include "audio/ducking/daza.h"
#include "audio/winaudio/com.h"
#include "audio/winaudio/geraete.h"
#include "audio/winaudio/lautstaerke.h"
#include "audio/winaudio/medien.h"
#include "audio/winaudio/sitzungen.h"
#include "sim_desktop.h"

namespace quorvel::ton_daza {
namespace {

namespace com = platform::com;
using platform::sim::CoreEndpointSpec;
using platform::sim::CoreSessionSpec;
using platform::sim::CoreMediaSpec;
using platform::sim::MediaOutcome;

// Runs `work` on a thread of its own, as every user of the layer but the
// interface thread does.
void auf_eigenem_faden(const std::function<void()>& work) { std::thread(work).join(); }

class TonDaza : public ::quorvel::testing::SimDesktopTest {
 protected:
  void TearDown() override {
    const auto l = audio.ledger();
    EXPECT_EQ(l.references, 0) << "a reference was left behind";
    EXPECT_EQ(l.blocks, 0) << "a string of Windows was not freed";
    EXPECT_EQ(l.hstrings, 0) << "a Windows Runtime string was not deleted";
    EXPECT_EQ(l.wrong_thread, 0);
    EXPECT_EQ(l.unbalanced_uninit, 0);
  }

  // Two playback endpoints, one disabled, two microphones.
  void pc() {
    audio.add_endpoint({"{out.speakers}", "Lautsprecher", com::eRender, com::DEVICE_STATE_ACTIVE, 1U, "HDAUDIO"});
    audio.add_endpoint({"{out.old}", "Alt", com::eRender, com::DEVICE_STATE_DISABLED, 1U, "HDAUDIO"});
    audio.add_endpoint({"{out.cable}", "Kabel", com::eRender, com::DEVICE_STATE_ACTIVE, std::nullopt, "ROOT", false});
    audio.add_endpoint({"{in.mic}", "Mikrofon", com::eCapture, com::DEVICE_STATE_ACTIVE, 4U, "USB"});
    audio.add_endpoint({"{in.unplugged}", "Weg", com::eCapture, com::DEVICE_STATE_UNPLUGGED, 4U, "USB"});
    audio.add_endpoint({"{in.headset}", "Headset", com::eCapture, com::DEVICE_STATE_ACTIVE, 5U, "USB"});
    audio.set_default(com::eRender, "{out.speakers}");
    audio.set_default(com::eCapture, "{in.headset}");
  }

  static std::vector<std::string> ids(const std::vector<Ref<IMMDevice>>& liste) {
    std::vector<std::string> v;
    for (const auto& d : liste) v.push_back(geraet_id(d.get()));
    return v;
  }

  static CoreEndpointSpec ausgang(std::string id, std::string name, std::string enumerator = "HDAUDIO") {
    CoreEndpointSpec e;
    e.id = std::move(id);
    e.name = std::move(name);
    e.enumerator = std::move(enumerator);
    return e;
  }
  static CoreSessionSpec sitzung(std::string endpoint, platform::Pid pid, int state, float volume = 1.0F) {
    CoreSessionSpec s;
    s.endpoint = std::move(endpoint);
    s.pid = pid;
    s.state = state;
    s.volume = volume;
    return s;
  }
  platform::Pid prozess(std::string image, bool can_open = true) {
    platform::sim::ProcessSpec p;
    p.image = std::move(image);
    p.can_open = can_open;
    return desk.add_process(p);
  }

  platform::sim::SimCoreAudio& audio = *desk.core_audio();
};

TEST_F(TonDaza, GuidsAreBuiltFromTheirTextAndBadTextFailsNamingIt) {
  const Guid g = guid("{BCDE0395-E52F-467C-8E3D-C4579291692E}");
  EXPECT_EQ(g.Data1, 0xBCDE0395U);
  EXPECT_EQ(g.Data2, 0xE52F);
  EXPECT_EQ(g.Data3, 0x467C);
  EXPECT_EQ(g.Data4, (std::array<std::uint8_t, 8>{0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}));
  EXPECT_EQ(guid("{bcde0395-e52f-467c-8e3d-c4579291692e}"), CLSID_MMDeviceEnumerator);
  for (const char* schlecht : {"kein guid", "BCDE0395-E52F-467C-8E3D-C4579291692E", "{BCDE0395-E52F-467C-8E3D-C4579291692G}",
                               "{BCDE0395E52F-467C-8E3D-C4579291692E0}", ""}) {
    try {
      guid(schlecht);
      ADD_FAILURE() << schlecht;
    } catch (const ComFehler& e) {
      EXPECT_EQ(std::string(e.what()), "CLSIDFromString " + std::string(schlecht) + ": 0x800401F3");
      EXPECT_EQ(static_cast<std::uint32_t>(e.code().value()), 0x800401F3U);
    }
  }
}

TEST_F(TonDaza, ApartmentAnswersAndOnlyAnOwnInitialisationIsUndone) {
  auf_eigenem_faden([] {
    EXPECT_EQ(co_init(), com::COM_S_OK);
    EXPECT_EQ(co_init(), com::COM_S_FALSE);
    EXPECT_TRUE(verpflichtet_zu_uninit(com::COM_S_FALSE));
    co_uninit();
    co_uninit();
  });
  // The interface thread is a single-threaded apartment already: it is
  // refused and must not be undone, which would take the toolkit's own.
  audio.set_interface_thread(std::this_thread::get_id());
  {
    Apartment hier;
    EXPECT_EQ(hier.antwort(), com::COM_RPC_E_CHANGED_MODE);
  }
  auf_eigenem_faden([] {
    Apartment a;
    EXPECT_EQ(a.antwort(), com::COM_S_OK);
    EXPECT_TRUE(enumerator());
  });
}

TEST_F(TonDaza, TheEnumeratorFailsWithItsResult) {
  auf_eigenem_faden([this] {
    const auto text_von = [] {
      try {
        enumerator();
      } catch (const ComFehler& e) {
        return std::string(e.what());
      }
      return std::string("created");
    };
    EXPECT_EQ(text_von(), "MMDeviceEnumerator: 0x800401F0");  // COM not initialised
    Apartment a;
    audio.fail_call("CoCreateInstance", com::COM_E_FAIL);
    EXPECT_EQ(text_von(), "MMDeviceEnumerator: 0x80004005");
  });
}

TEST_F(TonDaza, ReferencesAreTakenAndGivenBackExactlyOnce) {
  auf_eigenem_faden([this] {
    Apartment a;
    Ref<IMMDeviceEnumerator> en = enumerator();
    EXPECT_EQ(audio.ledger().references, 1);
    // What the object does not implement leaves no reference behind.
    EXPECT_FALSE(query(en.get(), IID_IAudioEndpointVolume));
    EXPECT_FALSE(query(nullptr, guid(com::ids::IUnknown)));
    EXPECT_EQ(audio.ledger().references, 1);
    Ref<com::IUnknown> basis = query(en.get(), guid(com::ids::IUnknown));
    Ref<IMMDeviceEnumerator> geteilt = addref(en.get());
    EXPECT_EQ(audio.ledger().references, 3);
    EXPECT_FALSE(addref<IMMDevice>(nullptr));
    Ref<IMMDevice> leer;
    release(leer);
    release(basis);
    release(basis);
    release(geteilt);
    EXPECT_FALSE(geteilt);
    EXPECT_EQ(audio.ledger().references, 1);
  });
}

TEST_F(TonDaza, APointerStaysWithTheThreadThatObtainedIt) {
  // A system of its own, so the refusals here stay out of the fixture's ledger.
  platform::sim::SimCoreAudio eigen(desk.state()->clock);
  eigen.add_endpoint(ausgang("{out}", "Lautsprecher"));
  eigen.set_default(com::eRender, "{out}");
  com::IMMDeviceEnumerator* en = nullptr;
  std::promise<void> bereit;
  std::promise<void> weiter;
  // The owner stays alive throughout, so no later thread can take its id.
  std::thread besitzer([&] {
    EXPECT_EQ(eigen.CoInitializeEx(nullptr, com::COINIT_MULTITHREADED), com::COM_S_OK);
    EXPECT_EQ(eigen.CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                     reinterpret_cast<void**>(&en)),
              com::COM_S_OK);
    bereit.set_value();
    weiter.get_future().wait();
    if (en != nullptr) en->Release();
    eigen.CoUninitialize();
  });
  bereit.get_future().wait();
  if (en == nullptr) {
    weiter.set_value();
    besitzer.join();
    FAIL() << "no enumerator";
  }
  com::IMMDevice* dev = nullptr;
  EXPECT_EQ(en->GetDefaultAudioEndpoint(com::eRender, com::eMultimedia, &dev), com::COM_RPC_E_WRONG_THREAD);
  EXPECT_EQ(dev, nullptr);
  en->Release();
  EXPECT_EQ(eigen.ledger().wrong_thread, 2);
  EXPECT_EQ(eigen.ledger().references, 1);  // refused, so still held
  weiter.set_value();
  besitzer.join();
  EXPECT_EQ(eigen.ledger().references, 0);
}

TEST_F(TonDaza, EndpointsAreListedByFlowOpenedByIdAndNamed) {
  pc();
  auf_eigenem_faden([this] {
    Apartment a;
    auto en = enumerator();
    EXPECT_EQ(ids(alle_geraete(en.get())), (std::vector<std::string>{"{out.speakers}", "{out.cable}"}));
    EXPECT_EQ(ids(alle_geraete(en.get(), eCapture)), (std::vector<std::string>{"{in.mic}", "{in.headset}"}));
    EXPECT_EQ(geraet_id(standard_geraet(en.get()).get()), "{out.speakers}");
    EXPECT_EQ(geraet_id(standard_geraet(en.get(), eConsole, eCapture).get()), "{in.headset}");

    struct Fall {
      const char* id;
      const char* name;
      long long bauform;
      const char* enumerator;
      bool regler;
    };
    for (const Fall& f : {Fall{"{out.speakers}", "Lautsprecher", 1, "HDAUDIO", true},
                          Fall{"{out.cable}", "Kabel", -1, "ROOT", false},
                          Fall{"{in.headset}", "Headset", BAUFORM_HEADSET, "USB", true}}) {
      auto dev = geraet_von_id(en.get(), f.id);
      ASSERT_TRUE(dev) << f.id;
      EXPECT_EQ(geraet_name(dev.get()), f.name);
      EXPECT_EQ(geraet_bauform(dev.get()), f.bauform) << f.id;
      EXPECT_EQ(geraet_enumerator(dev.get()), f.enumerator);
      EXPECT_EQ(static_cast<bool>(endpunkt_regler(dev.get())), f.regler) << f.id;
      // The endpoint stays with its holder whatever the activation gave.
      EXPECT_EQ(geraet_id(dev.get()), f.id);
      // A property of the other kind is no value, and is cleared all the same.
      const int geleert = audio.calls("PropVariantClear");
      EXPECT_EQ(_ps_string(dev.get(), PKEY_FormFactor), "");
      EXPECT_EQ(_ps_uint(dev.get(), PKEY_FriendlyName, 7), 7);
      EXPECT_EQ(audio.calls("PropVariantClear"), geleert + 2);
    }
    EXPECT_FALSE(geraet_von_id(en.get(), "{gibt.es.nicht}"));
    const int gefragt = audio.calls("GetDevice");
    EXPECT_FALSE(geraet_von_id(en.get(), ""));
    EXPECT_EQ(audio.calls("GetDevice"), gefragt);
  });
}

TEST_F(TonDaza, RefusalsGiveTheNeutralAnswers) {
  pc();
  auf_eigenem_faden([this] {
    Apartment a;
    auto en = enumerator();
    auto dev = standard_geraet(en.get());
    ASSERT_TRUE(dev);
    audio.fail_index("Item", 1);
    EXPECT_EQ(ids(alle_geraete(en.get(), eCapture)), (std::vector<std::string>{"{in.mic}"}));
    // Each refusal on its own: the answer every caller can test for.
    const std::vector<std::pair<const char*, std::function<bool()>>> faelle = {
        {"GetId", [&] { return geraet_id(dev.get()).empty(); }},
        {"OpenPropertyStore", [&] { return geraet_bauform(dev.get()) == -1 && geraet_name(dev.get()).empty(); }},
        {"GetValue", [&] { return geraet_enumerator(dev.get()).empty() && geraet_bauform(dev.get()) == -1; }},
        {"Activate", [&] { return !endpunkt_regler(dev.get()); }},
        {"GetCount", [&] { return alle_geraete(en.get()).empty(); }},
        {"EnumAudioEndpoints", [&] { return alle_geraete(en.get()).empty(); }},
        {"GetDefaultAudioEndpoint", [&] { return !standard_geraet(en.get()); }},
        {"GetDevice", [&] { return !geraet_von_id(en.get(), "{out.speakers}"); }}};
    for (const auto& [methode, neutral] : faelle) {
      audio.fail_call(methode, com::COM_E_FAIL);
      EXPECT_TRUE(neutral()) << methode;
      audio.fail_call(methode, com::COM_S_OK);
    }
    EXPECT_EQ(geraet_name(dev.get()), "Lautsprecher");
  });
}

TEST_F(TonDaza, NoActivePlaybackEndpointGivesNothing) {
  audio.add_endpoint({"{out.old}", "Alt", com::eRender, com::DEVICE_STATE_DISABLED, 1U, "HDAUDIO"});
  audio.set_default(com::eRender, "{out.old}");
  auf_eigenem_faden([] {
    Apartment a;
    auto en = enumerator();
    EXPECT_FALSE(standard_geraet(en.get()));
    EXPECT_TRUE(alle_geraete(en.get()).empty());
  });
}

TEST_F(TonDaza, LevelsAndMuteStatesAreReadAndSetAsWindowsAnswers) {
  CoreEndpointSpec aus = ausgang("{out}", "Lautsprecher");
  aus.volume = 0.5F;
  aus.mute = true;
  audio.add_endpoint(aus);
  audio.add_session(sitzung("{out}", 0, com::AudioSessionStateActive, 0.75F));
  audio.set_default(com::eRender, "{out}");
  auf_eigenem_faden([this] {
    Apartment a;
    auto en = enumerator();
    auto dev = standard_geraet(en.get());
    auto ev = endpunkt_regler(dev.get());
    auto mgr = _sitzungs_manager(dev.get());
    auto ctl = std::move(_sitzungen(mgr.get()).at(0));
    auto vol = query<ISimpleAudioVolume>(ctl.get(), IID_ISimpleAudioVolume);
    ASSERT_TRUE(ev && vol);
    EXPECT_EQ(ep_get(ev.get()), 0.5F);
    EXPECT_EQ(ep_get_mute(ev.get()), 1);
    EXPECT_EQ(v_get(vol.get()), 0.75F);
    EXPECT_EQ(v_get_mute(vol.get()), 0);
    // Out of range is passed on as it is, and refused by Windows.
    EXPECT_EQ(ep_set(ev.get(), 1.5F), com::COM_E_INVALIDARG);
    EXPECT_EQ(v_set(vol.get(), -0.1F), com::COM_E_INVALIDARG);
    EXPECT_EQ(ep_set(ev.get(), 0.25F), com::COM_S_OK);
    EXPECT_EQ(ep_set_mute(ev.get(), false), com::COM_S_OK);
    EXPECT_EQ(v_set(vol.get(), 0.125F), com::COM_S_OK);
    EXPECT_EQ(v_set_mute(vol.get(), true), com::COM_S_OK);
    EXPECT_EQ(audio.endpoint_volume("{out}"), 0.25F);
    EXPECT_FALSE(audio.endpoint_muted("{out}"));
    EXPECT_EQ(audio.session_volume(0), 0.125F);
    EXPECT_TRUE(audio.session_muted(0));
    // A failed reading that wrote nothing is the marker.
    for (const char* m : {"GetMasterVolumeLevelScalar", "GetMute", "GetMasterVolume", "GetSessionMute", "GetState"}) {
      audio.fail_call(m, com::COM_E_FAIL);
    }
    EXPECT_EQ(ep_get(ev.get()), -1.0F);
    EXPECT_EQ(ep_get_mute(ev.get()), -1);
    EXPECT_EQ(v_get(vol.get()), -1.0F);
    EXPECT_EQ(v_get_mute(vol.get()), -1);
    EXPECT_EQ(_zustand(ctl.get()), -1);
  });
}

TEST_F(TonDaza, ProgramPathsComeFromTheProcessOrNotAtAll) {
  const auto player = prozess("C:\\Musik\\Spieler.exe");
  const auto verschlossen = prozess("C:\\Dienst\\dienst.exe", false);
  const auto beendet = prozess("C:\\Alt\\alt.exe");
  desk.end_process(beendet);
  const auto passt = prozess("C:\\" + std::string(1020, 'a'));
  const auto zu_lang = prozess("C:\\" + std::string(1021, 'a'));
  EXPECT_EQ(prozessname(player), "C:\\Musik\\Spieler.exe");
  EXPECT_EQ(prozessname(passt).size(), 1023U);
  for (const platform::Pid pid : {platform::Pid{0}, verschlossen, beendet, zu_lang}) EXPECT_EQ(prozessname(pid), "") << pid;
}

// Two endpoints, each with a manager; a third without one.
class TonDazaSitzungen : public TonDaza {
 protected:
  void SetUp() override {
    audio.add_endpoint(ausgang("{out.speakers}", "Lautsprecher"));
    audio.add_endpoint(ausgang("{out.cable}", "Kabel", "ROOT"));
    CoreEndpointSpec ohne_manager = ausgang("{out.hdmi}", "Monitor");
    ohne_manager.has_sessions = false;
    audio.add_endpoint(ohne_manager);
    spieler = prozess("C:\\Musik\\Spieler.exe");
    chat = prozess("C:\\Chat\\chat.exe");
    misch = prozess("C:\\VB\\voicemeeter8x64.exe");
    verschlossen = prozess("C:\\Dienst\\dienst.exe", false);
    const auto active = com::AudioSessionStateActive;
    audio.add_session(sitzung("{out.speakers}", spieler, active, 0.8F));
    audio.add_session(sitzung("{out.speakers}", chat, com::AudioSessionStateInactive));
    audio.add_session(sitzung("{out.speakers}", 0, active));  // the system sounds
    audio.add_session(sitzung("{out.speakers}", spieler, active, 0.6F));
    CoreSessionSpec ohne_regler = sitzung("{out.speakers}", chat, active);
    ohne_regler.has_volume = false;
    audio.add_session(ohne_regler);
    audio.add_session(sitzung("{out.cable}", misch, active));
    CoreSessionSpec ohne_pid = sitzung("{out.cable}", chat, com::AudioSessionStateExpired);
    ohne_pid.has_control2 = false;
    audio.add_session(ohne_pid);
    audio.add_session(sitzung("{out.cable}", verschlossen, active));
  }
  platform::Pid spieler = 0, chat = 0, misch = 0, verschlossen = 0;
};

TEST_F(TonDazaSitzungen, EverySessionWithAVolumeIsCollectedAndGivenBackWithoutLeftovers) {
  auf_eigenem_faden([this] {
    Apartment a;
    auto en = enumerator();
    std::vector<Sitzung> s = sammle_sitzungen(en.get());
    std::vector<std::tuple<long long, std::string, int>> gesehen;
    for (const Sitzung& x : s) {
      const auto d = x.als_dict();
      gesehen.emplace_back(d.pid, d.exe, d.zustand.value_or(-9));
    }
    EXPECT_EQ(gesehen, (std::vector<std::tuple<long long, std::string, int>>{
                           {spieler, "C:\\Musik\\Spieler.exe", 1},
                           {chat, "C:\\Chat\\chat.exe", 0},
                           {0, "", 1},
                           {spieler, "C:\\Musik\\Spieler.exe", 1},
                           {misch, "C:\\VB\\voicemeeter8x64.exe", 1},
                           {0, "", 2},  // no process id to ask for
                           {verschlossen, "", 1}}));
    // Records of one endpoint share its manager and device, each with a
    // reference of its own: freeing one leaves the others working.
    s[0].frei();
    s[0].frei();
    EXPECT_FALSE(s[0].vol);
    EXPECT_EQ(s[0].als_dict().exe, "C:\\Musik\\Spieler.exe");
    EXPECT_EQ(v_set(s[3].vol.get(), 0.3F), com::COM_S_OK);
    EXPECT_EQ(audio.session_volume(3), 0.3F);
    frei_alle(s);
    EXPECT_EQ(audio.ledger().references, 1);  // the enumerator
  });
}

TEST_F(TonDazaSitzungen, TheOverviewNamesWhoPlaysWhere) {
  auf_eigenem_faden([this] {
    Apartment a;
    auto en = enumerator();
    const auto zeilen = endpunkt_uebersicht(en.get());
    ASSERT_EQ(zeilen.size(), 3U);
    EXPECT_EQ(zeilen[0].id, "{out.speakers}");
    EXPECT_EQ(zeilen[0].name, "Lautsprecher");
    // Twice the player, and the chat whose session has no volume of its own;
    // not the system sounds, nor the inactive chat session.
    EXPECT_EQ(zeilen[0].exes, (std::vector<std::string>{"C:\\Musik\\Spieler.exe", "C:\\Musik\\Spieler.exe",
                                                        "C:\\Chat\\chat.exe"}));
    EXPECT_EQ(zeilen[1].enumerator, "ROOT");
    EXPECT_EQ(zeilen[1].exes, (std::vector<std::string>{"C:\\VB\\voicemeeter8x64.exe"}));
    EXPECT_EQ(zeilen[2].id, "{out.hdmi}");
    EXPECT_TRUE(zeilen[2].exes.empty());
    EXPECT_EQ(ton_regeln::waehle_ohren_endpunkt(zeilen, "{out.speakers}")->id, "{out.cable}");
  });
}

TEST_F(TonDazaSitzungen, ASessionNotHandedOutIsMissingAndTheRestStay) {
  auf_eigenem_faden([this] {
    Apartment a;
    auto en = enumerator();
    audio.fail_index("GetSession", 0);
    auto s = sammle_sitzungen(en.get());
    ASSERT_EQ(s.size(), 5U);
    EXPECT_EQ(s[0].pid, chat);
    frei_alle(s);
    audio.fail_call("GetSessionEnumerator", com::COM_E_FAIL);
    EXPECT_TRUE(sammle_sitzungen(en.get()).empty());
    EXPECT_EQ(endpunkt_uebersicht(en.get()).size(), 3U);
  });
}

TEST_F(TonDaza, NoActiveRenderEndpointGivesNoSessionsAndNoRows) {
  auf_eigenem_faden([] {
    Apartment a;
    auto en = enumerator();
    EXPECT_TRUE(sammle_sitzungen(en.get()).empty());
    EXPECT_TRUE(endpunkt_uebersicht(en.get()).empty());
  });
}

// The text of what a call raised, or "-" when it raised nothing.
template <class F>
std::string fehler_von(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "-";
}

CoreMediaSpec spieler(std::string quelle, std::int32_t status = com::PlaybackStatusPlaying) {
  CoreMediaSpec m;
  m.source = std::move(quelle);
  m.status = status;
  return m;
}

TEST_F(TonDaza, ThePlayersAreListedWithSourceStatusAndPause) {
  audio.add_media(spieler("Spotify.exe"));
  audio.add_media(spieler("Chrome"));
  audio.add_media(spieler("Chrome", com::PlaybackStatusPaused));
  audio.add_media(spieler(""));
  CoreMediaSpec ohne_info = spieler("Kaputt.exe");
  ohne_info.info_readable = false;
  audio.add_media(ohne_info);
  CoreMediaSpec ohne_status = spieler("Stumm.exe");
  ohne_status.status_readable = false;
  ohne_status.controls_readable = false;
  audio.add_media(ohne_status);
  CoreMediaSpec ohne_pause = spieler("Radio.exe");
  ohne_pause.can_pause = false;
  audio.add_media(ohne_pause);
  auf_eigenem_faden([] {
    Apartment a;
    ro_init();
    {
      auto mgr = medien_manager();
      std::vector<std::tuple<std::string, int, bool>> gesehen;
      int ohne = 0;
      for (auto& sess : medien_sitzungen(mgr.get())) {
        const auto info = medien_info(sess.get());
        if (!info) {
          ++ohne;
          continue;
        }
        gesehen.emplace_back(medien_quelle(sess.get()), info->status_nr, info->pause);
      }
      EXPECT_EQ(ohne, 1);
      EXPECT_EQ(gesehen, (std::vector<std::tuple<std::string, int, bool>>{{"Spotify.exe", 4, true},
                                                                          {"Chrome", 4, true},
                                                                          {"Chrome", 5, true},
                                                                          {"", 4, true},
                                                                          {"Stumm.exe", -1, false},
                                                                          {"Radio.exe", 4, false}}));
    }
    ro_uninit();
  });
}

TEST_F(TonDaza, PauseAndPlayEndAsTheirOperationsEnd) {
  struct Fall {
    MediaOutcome wie;
    platform::Micros verzoegerung;
    std::string pause;  // what the pause request gave: "1", "0" or the failure
    std::int32_t danach;
    platform::Micros dauer;  // virtual time the request took
  };
  const platform::Micros ms{1000};
  for (const Fall& f : {Fall{MediaOutcome::completes, 0 * ms, "1", com::PlaybackStatusPaused, 0 * ms},
                        Fall{MediaOutcome::completes, 50 * ms, "1", com::PlaybackStatusPaused, 50 * ms},
                        Fall{MediaOutcome::canceled, 0 * ms, "Async endete mit Status 2", 4, 0 * ms},
                        Fall{MediaOutcome::error, 0 * ms, "Async endete mit Status 3", 4, 0 * ms},
                        Fall{MediaOutcome::gone, 0 * ms, "0", 4, 0 * ms},
                        // Still running after 2.0 s: released, not cancelled.
                        Fall{MediaOutcome::hangs, 0 * ms, "AsyncOperation haengt", 4, 2000500 * platform::Micros(1)}}) {
    CoreMediaSpec m = spieler("Player.exe");
    m.outcome = f.wie;
    m.delay = f.verzoegerung;
    const int key = audio.add_media(m);
    auf_eigenem_faden([&] {
      Apartment a;
      ro_init();
      {
        auto mgr = medien_manager();
        auto sess = std::move(medien_sitzungen(mgr.get()).at(static_cast<std::size_t>(key)));
        const auto start = desk.clock().now();
        std::string ergebnis;
        const std::string fehler = fehler_von([&] { ergebnis = medien_pause(sess.get()) ? "1" : "0"; });
        EXPECT_EQ(fehler == "-" ? ergebnis : fehler, f.pause);
        EXPECT_EQ(elapsed_since(start), f.dauer) << f.pause;
        EXPECT_EQ(audio.media_status(key), f.danach);
        if (f.wie == MediaOutcome::completes) {
          // Windows says yes also to a player that is paused already.
          EXPECT_TRUE(medien_pause(sess.get()));
          EXPECT_TRUE(medien_play(sess.get()));
          EXPECT_EQ(audio.media_status(key), com::PlaybackStatusPlaying);
        }
        if (f.wie == MediaOutcome::gone) {
          EXPECT_FALSE(medien_play(sess.get()));
        }
      }
      ro_uninit();
    });
  }
}

TEST_F(TonDaza, TheRuntimeJoinsAndTheManagerFailsWithItsStep) {
  audio.set_interface_thread(std::this_thread::get_id());
  EXPECT_EQ(fehler_von(ro_init), "-");  // a single-threaded apartment stays as it is
  auf_eigenem_faden([this] {
    EXPECT_EQ(fehler_von(ro_init), "-");
    EXPECT_EQ(fehler_von(ro_init), "-");
    ro_uninit();
    ro_uninit();
    Apartment a;
    ro_init();
    const std::vector<std::pair<const char*, std::string>> faelle = {
        {"GetSessions", "-"},
        {"RequestAsync", "RequestAsync: 0x80004005"},
        {"RoGetActivationFactory", "RoGetActivationFactory: 0x80004005"},
        {"WindowsCreateString", "WindowsCreateString"}};
    for (const auto& [methode, text] : faelle) {
      audio.fail_call(methode, com::COM_E_FAIL);
      EXPECT_EQ(fehler_von([] { EXPECT_TRUE(medien_sitzungen(medien_manager().get()).empty()); }), text) << methode;
    }
    audio.fail_call("WindowsCreateString", com::COM_S_OK);
    audio.fail_call("RoGetActivationFactory", com::COM_S_OK);
    audio.fail_call("RequestAsync", com::COM_S_OK);
    audio.set_manager_outcome(MediaOutcome::hangs);
    EXPECT_THROW(medien_manager(), MedienHaengt);
    audio.fail_call("RoInitialize", com::COM_E_FAIL);
    EXPECT_EQ(fehler_von(ro_init), "RoInitialize: 0x80004005");
    ro_uninit();
  });
}

TEST_F(TonDaza, TheCoreUndoesExactlyWhatItsOpeningDid) {
  struct Fall {
    const char* was;
    bool schon_mta;       // the thread had joined the multithreaded apartment before
    bool sta;             // the thread is a single-threaded apartment
    bool mit_medien;
    bool ro_scheitert;
    int co_uninit;        // CoUninitialize calls by the core
    int ro_uninit;
  };
  audio.add_media(spieler("P.exe"));
  for (const Fall& f : {Fall{"plain", false, false, true, false, 1, 1}, Fall{"already mta", true, false, true, false, 1, 1},
                        Fall{"sta", false, true, false, false, 0, 0}, Fall{"no media", false, false, false, false, 1, 0},
                        // A refused initialisation is not undone.
                        Fall{"runtime refuses", false, false, true, true, 1, 0}}) {
    audio.fail_call("RoInitialize", f.ro_scheitert ? com::COM_E_FAIL : com::COM_S_OK);
    auf_eigenem_faden([&] {
      if (f.sta) audio.set_interface_thread(std::this_thread::get_id());
      if (f.schon_mta) co_init();
      const int co = audio.calls("CoUninitialize");
      const int ro = audio.calls("RoUninitialize");
      daempfung::Daza daza;
      daza.oeffnen(f.mit_medien);
      EXPECT_EQ(daza.medien().empty(), !f.mit_medien || f.ro_scheitert) << f.was;
      daza.schliessen();
      EXPECT_EQ(audio.calls("CoUninitialize") - co, f.co_uninit) << f.was;
      EXPECT_EQ(audio.calls("RoUninitialize") - ro, f.ro_uninit) << f.was;
      if (f.schon_mta) co_uninit();
    });
    audio.set_interface_thread({});
  }
}

TEST_F(TonDaza, TheCoreHandsOutPlainRecordsAndKeepsThePointers) {
  audio.add_endpoint(ausgang("{out}", "Lautsprecher"));
  audio.set_default(com::eRender, "{out}");
  CoreSessionSpec stumm = sitzung("{out}", prozess("C:\\Musik\\Spieler.exe"), com::AudioSessionStateActive, 0.5F);
  stumm.mute = true;
  audio.add_session(stumm);
  audio.add_media(spieler("Spieler.exe"));
  CoreMediaSpec ohne_info = spieler("Kaputt.exe");
  ohne_info.info_readable = false;
  audio.add_media(ohne_info);
  auf_eigenem_faden([this] {
    daempfung::Daza daza;
    daza.oeffnen();
    const auto sitzungen = daza.sitzungen();
    ASSERT_EQ(sitzungen.size(), 1U);
    const auto lesung = daza.lies(sitzungen[0]);
    EXPECT_EQ(lesung.pegel, 0.5);
    EXPECT_TRUE(lesung.stumm);
    const auto medien = daza.medien();
    ASSERT_EQ(medien.size(), 1U);  // the one without info went back at once
    EXPECT_EQ(medien[0].quelle, "Spieler.exe");
    EXPECT_EQ(daza.standard_id(), "{out}");
    EXPECT_FALSE(daza.regler("{weg}"));
    auto regler = daza.regler("{out}");
    ASSERT_TRUE(regler);
    daza.ep_setze(regler->h, 0.25);
    EXPECT_EQ(audio.endpoint_volume("{out}"), 0.25F);
    regler->weg();
    daza.frei(sitzungen);
    daza.medien_frei(medien);
    EXPECT_EQ(audio.ledger().references, audio.ledger().kept);
    daza.schliessen();
  });
}

}  // namespace
}  // namespace quorvel::ton_daza
