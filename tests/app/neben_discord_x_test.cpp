// A dictation with voice-chat mute on, on a real X server: the controller's
// guard holds Discord's key F24 from the press to the end of the recording,
// as another client of the same server hears it.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/fenster/hauptbruecke.h"
#include "app/fenster/hauptfenster.h"
#include "data_folders.h"
#include "discord/discord_einrichtung.h"
#include "dictation/audio/audio_recorder.h"
#include "discord/push_mute.h"
#include "neben_fixture.h"
#include "platform/process.h"
#include "platform/x11/x11_desktop.h"
#include "x_session.h"

// Last: Xlib's macros (None, Bool, Status) would rename names above.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

namespace quorvel::start {
namespace {

namespace fs = std::filesystem;

// Another X client hearing every key press and release as the server
// delivers them (XInput 2 raw events), and the server's key state.
class Mithoerer {
 public:
  explicit Mithoerer(const std::string& anzeige) : d_(XOpenDisplay(anzeige.c_str())) {
    int event = 0, fehler = 0;
    if (!d_ || !XQueryExtension(d_, "XInputExtension", &opcode_, &event, &fehler)) return;
    // The server is the test's own: its key repeat would add presses of a
    // held key, however slowly the machine runs.
    XAutoRepeatOff(d_);
    unsigned char maske[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(maske, XI_RawKeyPress);
    XISetMask(maske, XI_RawKeyRelease);
    XIEventMask m{XIAllMasterDevices, sizeof maske, maske};
    XISelectEvents(d_, DefaultRootWindow(d_), &m, 1);
    XSync(d_, False);
  }
  ~Mithoerer() {
    if (d_) XCloseDisplay(d_);
  }
  Mithoerer(const Mithoerer&) = delete;
  Mithoerer& operator=(const Mithoerer&) = delete;
  bool bereit() const { return d_ && opcode_; }

  // The code the server's keymap names F24 now, asked afresh; 0 for none.
  int f24_code() {
    int min = 0, max = 0, breite = 0;
    XDisplayKeycodes(d_, &min, &max);
    KeySym* syms = XGetKeyboardMapping(d_, static_cast<KeyCode>(min), max - min + 1, &breite);
    int gefunden = 0;
    for (int code = min; syms && code <= max && !gefunden; ++code) {
      for (int i = 0; i < breite; ++i) {
        if (syms[(code - min) * breite + i] == XK_F24) gefunden = code;
      }
    }
    if (syms) XFree(syms);
    return gefunden;
  }
  bool f24_unten() {
    const int code = f24_code();
    if (code == 0) return false;
    char bits[32] = {};
    XQueryKeymap(d_, bits);
    return (bits[code / 8] >> (code % 8)) & 1;
  }
  // Every press (true) and release (false) of F24 heard so far.
  std::vector<bool> f24_gehoert() {
    XSync(d_, False);
    while (XPending(d_)) {
      XEvent e;
      XNextEvent(d_, &e);
      if (e.xcookie.type != GenericEvent || e.xcookie.extension != opcode_ || !XGetEventData(d_, &e.xcookie)) continue;
      const auto* roh = static_cast<const XIRawEvent*>(e.xcookie.data);
      gehoert_.emplace_back(roh->detail, e.xcookie.evtype == XI_RawKeyPress);
      XFreeEventData(d_, &e.xcookie);
    }
    const int code = f24_code();
    std::vector<bool> out;
    for (const auto& [c, unten] : gehoert_) {
      if (code != 0 && c == code) out.push_back(unten);
    }
    return out;
  }

 private:
  Display* d_ = nullptr;
  int opcode_ = 0;
  std::vector<std::pair<int, bool>> gehoert_;
};

class DiscordAufX : public testing_neben::NebenFixture {
 protected:
  void SetUp() override {
    NebenFixture::SetUp();
    session = quorvel::testing::XSession::start(false, why_not);
    QUORVEL_SKIP_WITHOUT_X(session, why_not);
    hoerer = std::make_unique<Mithoerer>(session->display());
    ASSERT_TRUE(hoerer->bereit());
    // The set-up's proof stands: this test is about the key.
    discord_einrichtung::_setze_nachweis_fuer_tests([](const nlohmann::ordered_json&) { return true; });
    b.aufnahme.start_recording = [this](controller::Controller& ctl) {
      if (json_wert::wahr(ctl.config().get("discord_automute", false)) && !ctl.discord_armed() &&
          !ctl.discord_ohne_schutz()) {
        ctl._discord_schutz_starten();
        return;
      }
      ++starts;
      ctl.set_recorder(std::make_shared<audio::AudioRecorder>());
    };
    auto cfg = std::make_unique<config::Config>();
    cfg->set("discord_automute", true);
    starten(std::move(cfg));
    // The key goes to the X server from here on; the controller was built
    // on the simulated desktop as in every other test.
    ASSERT_TRUE(platform::x11::install_desktop(session->display()));
    // The real guard and key sender; only Discord and the guardian are this
    // process, as no Discord runs here and the guardian is the program's.
    discord_pushmute::GuardOptions o;
    o.path = journal;
    const auto selbst = static_cast<long long>(platform::current_process_id());
    o.process_probe = [selbst] { return discord_pushmute::ProcessMap{{static_cast<int>(selbst), 1.0}}; };
    o.watcher = [selbst](const std::string&) { return selbst; };
    o.alive = [](long long, long long) { return true; };
    c->set_discord_schutz(std::make_shared<discord_pushmute::F24Guard>(std::move(o)));
    Q_EMIT c->window()->backend()->welcomeFinished();
  }
  void TearDown() override {
    c.reset();
    discord_einrichtung::_setze_nachweis_fuer_tests({});
    hoerer.reset();
    platform::x11::remove_desktop();
    NebenFixture::TearDown();
  }
  void abwarten() {
    c->nebenfaeden().abwarten(60);
    QCoreApplication::processEvents();
  }

  std::unique_ptr<quorvel::testing::XSession> session;
  std::string why_not;
  std::unique_ptr<Mithoerer> hoerer;
  fs::path journal = quorvel::testing::fresh_directory("discord_x") / "discord_f24_journal.json";
  int starts = 0;
};

TEST_F(DiscordAufX, TheKeyIsDownFromThePressToTheEndOfTheDictationAndGoesUpOnce) {
  ASSERT_FALSE(hoerer->f24_unten());
  c->on_ptt_pressed();
  abwarten();
  ASSERT_TRUE(c->discord_armed());
  EXPECT_EQ(starts, 1) << "the recording started behind the held key";
  EXPECT_TRUE(hoerer->f24_unten());
  EXPECT_TRUE(fs::exists(journal));

  // The recording runs: the guard's checks keep the key down.
  for (int i = 0; i < 4; ++i) {
    vor(250);
    abwarten();
  }
  EXPECT_TRUE(hoerer->f24_unten()) << "still down while the dictation runs";
  EXPECT_TRUE(c->discord_armed());

  c->on_ptt_released();
  abwarten();
  EXPECT_FALSE(c->discord_armed());
  EXPECT_FALSE(c->discord_release_failed());
  EXPECT_FALSE(hoerer->f24_unten());
  EXPECT_FALSE(fs::exists(journal));
  std::vector<bool> gehoert;
  EXPECT_TRUE(quorvel::testing::wait_until([&] { return (gehoert = hoerer->f24_gehoert()).size() >= 2; }));
  EXPECT_EQ(gehoert, (std::vector<bool>{true, false})) << "exactly one press and one release";
}

}  // namespace
}  // namespace quorvel::start
