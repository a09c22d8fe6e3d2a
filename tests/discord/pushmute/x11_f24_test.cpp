// Discord's mute key on a real X server: the guard holds F24 until it lets
// it go, and the guardian of a program killed while holding it lets it go.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "data_folders.h"
#include "discord/push_mute.h"
#include "platform/process.h"
#include "platform/x11/x11_desktop.h"
#include "x_session.h"

// Last: Xlib's macros (None, Bool, Status) would rename names above.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

extern char** environ;

namespace quorvel::discord_pushmute {
namespace {

namespace fs = std::filesystem;
using quorvel::testing::wait_until;
using quorvel::testing::XSession;

class F24AufX : public ::testing::Test {
 protected:
  void SetUp() override {
    session = XSession::start(false, why_not);
    QUORVEL_SKIP_WITHOUT_X(session, why_not);
    user = XOpenDisplay(session->display().c_str());
    ASSERT_NE(user, nullptr);
  }
  void TearDown() override {
    if (user) XCloseDisplay(user);
    platform::x11::remove_desktop();
  }
  // The code the server's keymap names F24 now, asked afresh (Xlib's own
  // copy of the keymap lags behind a change); 0 for none.
  int f24_code() {
    int min = 0, max = 0, breite = 0;
    XDisplayKeycodes(user, &min, &max);
    KeySym* syms = XGetKeyboardMapping(user, static_cast<KeyCode>(min), max - min + 1, &breite);
    int gefunden = 0;
    for (int code = min; syms && code <= max && !gefunden; ++code) {
      for (int i = 0; i < breite; ++i) {
        if (syms[(code - min) * breite + i] == XK_F24) gefunden = code;
      }
    }
    if (syms) XFree(syms);
    return gefunden;
  }
  // Whether the server holds the key named F24 down now, whoever pressed it.
  bool f24_unten() {
    const int code = f24_code();
    if (code == 0) return false;
    char bits[32] = {};
    XQueryKeymap(user, bits);
    return (bits[code / 8] >> (code % 8)) & 1;
  }

  std::unique_ptr<XSession> session;
  std::string why_not;
  Display* user = nullptr;
  fs::path journal = quorvel::testing::fresh_directory("f24x") / "discord_f24_journal.json";
};

// Another X client on the same server, hearing every key press and release
// as the server delivers them (XInput 2 raw events).
class Zuhoerer {
 public:
  explicit Zuhoerer(const std::string& anzeige) : d_(XOpenDisplay(anzeige.c_str())) {
    int event = 0, fehler = 0;
    if (!d_ || !XQueryExtension(d_, "XInputExtension", &opcode_, &event, &fehler)) return;
    unsigned char maske[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(maske, XI_RawKeyPress);
    XISetMask(maske, XI_RawKeyRelease);
    XIEventMask m{XIAllMasterDevices, sizeof maske, maske};
    XISelectEvents(d_, DefaultRootWindow(d_), &m, 1);
    XSync(d_, False);
  }
  ~Zuhoerer() {
    if (d_) XCloseDisplay(d_);
  }
  bool bereit() const { return d_ && opcode_; }
  // Every press (true) and release (false) of `code` heard so far.
  std::vector<bool> von(int code) {
    XSync(d_, False);
    while (XPending(d_)) {
      XEvent e;
      XNextEvent(d_, &e);
      if (e.xcookie.type != GenericEvent || e.xcookie.extension != opcode_ || !XGetEventData(d_, &e.xcookie)) continue;
      const auto* roh = static_cast<const XIRawEvent*>(e.xcookie.data);
      gehoert_.emplace_back(roh->detail, e.xcookie.evtype == XI_RawKeyPress);
      XFreeEventData(d_, &e.xcookie);
    }
    std::vector<bool> out;
    for (const auto& [c, unten] : gehoert_) {
      if (c == code) out.push_back(unten);
    }
    return out;
  }

 private:
  Display* d_ = nullptr;
  int opcode_ = 0;
  std::vector<std::pair<int, bool>> gehoert_;
};

TEST_F(F24AufX, TheGuardHoldsTheKeyFromAcquireToRelease) {
  // This server is the test's own: its key repeat would add presses of a
  // held key, however slowly the machine runs.
  XAutoRepeatOff(user);
  XSync(user, False);
  Zuhoerer zuhoerer(session->display());
  ASSERT_TRUE(zuhoerer.bereit());
  ASSERT_TRUE(platform::x11::install_desktop(session->display()));
  GuardOptions o;
  o.path = journal;
  const int selbst = static_cast<int>(platform::current_process_id());
  o.process_probe = [selbst] { return ProcessMap{{selbst, 1.0}}; };
  o.watcher = [selbst](const std::string&) { return static_cast<long long>(selbst); };
  o.alive = [](long long, long long) { return true; };
  F24Guard guard(std::move(o));
  ASSERT_FALSE(f24_unten());
  guard.acquire();
  EXPECT_TRUE(f24_unten());
  EXPECT_TRUE(fs::exists(journal));
  guard.kontrollieren();
  EXPECT_TRUE(f24_unten()) << "still down while the dictation runs";
  guard.release();
  EXPECT_FALSE(f24_unten());
  EXPECT_FALSE(guard.held());
  EXPECT_FALSE(fs::exists(journal));
  const int code = f24_code();
  ASSERT_NE(code, 0) << "the key carries the name F24";
  std::vector<bool> gehoert;
  EXPECT_TRUE(wait_until([&] { return (gehoert = zuhoerer.von(code)).size() >= 2; }));
  EXPECT_EQ(gehoert, (std::vector<bool>{true, false})) << "exactly one press and one release";
}

TEST_F(F24AufX, AKilledProgramsGuardianLetsTheKeyGo) {
  int rohr[2];
  ASSERT_EQ(::pipe(rohr), 0);
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_adddup2(&aktionen, rohr[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&aktionen, rohr[0]);
  std::string programm = QUORVEL_DISCORD_HALTER;
  std::string pfad = journal.string();
  char* argv[] = {programm.data(), pfad.data(), nullptr};
  pid_t kind = -1;
  ASSERT_EQ(::posix_spawn(&kind, programm.c_str(), &aktionen, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&aktionen);
  ::close(rohr[1]);

  std::string zeile;
  pollfd p{rohr[0], POLLIN, 0};
  while (zeile.find('\n') == std::string::npos && ::poll(&p, 1, 20000) > 0) {
    char puffer[256];
    const ssize_t n = ::read(rohr[0], puffer, sizeof puffer);
    if (n <= 0) break;
    zeile.append(puffer, static_cast<std::size_t>(n));
  }
  ::close(rohr[0]);
  ASSERT_EQ(zeile, "gehalten\n");
  EXPECT_TRUE(f24_unten());
  EXPECT_TRUE(fs::exists(journal));

  ASSERT_EQ(::kill(kind, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(kind, &status, 0), kind);
  EXPECT_TRUE(wait_until([&] { return !f24_unten(); })) << "the guardian let the key go";
  EXPECT_TRUE(wait_until([&] { return !fs::exists(journal); }));
}

}  // namespace
}  // namespace quorvel::discord_pushmute
