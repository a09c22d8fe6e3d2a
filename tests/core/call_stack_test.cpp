#include "core/call_stack.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace quorvel::call_stack {
namespace probe {
struct Eigener : std::runtime_error {
  Eigener() : std::runtime_error("x") {}
};
template <class T>
struct Huelle : std::runtime_error {
  Huelle() : std::runtime_error("x") {}
};
}  // namespace probe
namespace {

struct Verborgener : std::logic_error {
  Verborgener() : std::logic_error("x") {}
};

// What a log line names an error by: its class as written, without the
// namespaces around it, never the compiler's mangled form.
TEST(CallStack, AnErrorIsNamedByItsClass) {
  struct Fall {
    std::exception_ptr fehler;
    std::string name;
  };
  const std::vector<Fall> faelle{
      {std::make_exception_ptr(std::runtime_error("x")), "runtime_error"},
      {std::make_exception_ptr(probe::Eigener()), "Eigener"},
      {std::make_exception_ptr(Verborgener()), "Verborgener"},
      {std::make_exception_ptr(probe::Huelle<probe::Eigener>()), "Huelle<quorvel::call_stack::probe::Eigener>"},
  };
  for (const auto& f : faelle) {
    try {
      std::rethrow_exception(f.fehler);
    } catch (const std::exception& e) {
      EXPECT_EQ(type_name(e), f.name);
    }
  }
}

TEST(CallStack, WalksFromTheCallerOutwardAndStopsWhenAsked) {
  int gesehen = 0;
  Frame erster;
  walk([&](const Frame& f) {
    if (gesehen++ == 0) erster = f;
    return false;
  });
  EXPECT_EQ(gesehen, 1);
  EXPECT_TRUE(erster.file.ends_with("/call_stack_test.cpp")) << erster.file;
  EXPECT_GT(erster.line, 0);
  EXPECT_EQ(describe({"/a/b.cpp", 3, "f()"}), "File \"/a/b.cpp\", line 3, in f()");
}

[[gnu::noinline]] int adressen_hier(std::uintptr_t (&pcs)[64]) {
  const int n = program_counters(pcs);
  asm volatile("");
  return n;
}

// The debug information is read elsewhere: a process that looked up a stack
// keeps its pages and tables for the rest of its run.
TEST(CallStack, FramesAreFoundWithoutThisProcessReadingTheDebugInformation) {
  ASSERT_FALSE(symbolised()) << "something before this test read the debug information";
  std::uintptr_t pcs[64];
  const int n = adressen_hier(pcs);
  ASSERT_GT(n, 1);
  const auto je = frames_each(std::span<const std::uintptr_t>(pcs, static_cast<std::size_t>(n)));
  ASSERT_EQ(je.size(), static_cast<std::size_t>(n));
  const auto eigene = std::find_if(je.begin(), je.end(), [](const std::vector<Frame>& liste) {
    return !liste.empty() && liste.front().file.ends_with("/call_stack_test.cpp");
  });
  ASSERT_NE(eigene, je.end());
  EXPECT_NE(eigene->front().function.find("adressen_hier"), std::string::npos) << eigene->front().function;
  std::size_t gesamt = 0;
  for (const auto& liste : je) gesamt += liste.size();
  EXPECT_EQ(frames_of(std::span<const std::uintptr_t>(pcs, static_cast<std::size_t>(n))).size(), gesamt);
  bool gelaufen = false;
  walk([&](const Frame& f) { return !(gelaufen = f.file.ends_with("/call_stack_test.cpp")); });
  EXPECT_TRUE(gelaufen);
  EXPECT_FALSE(symbolised());
}

// The symbol helper among this process's children, by its name; 0 when
// there is none. A helper ended and not reaped shows as state "Z".
std::pair<pid_t, char> stapel_helfer() {
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(e.path() / "stat");
    std::string zeile;
    if (!std::getline(in, zeile)) continue;
    const auto auf = zeile.find('(');
    const auto zu = zeile.rfind(')');
    if (auf == std::string::npos || zu == std::string::npos || zeile.substr(auf + 1, zu - auf - 1) != "quorvel-stapel") {
      continue;
    }
    std::istringstream rest(zeile.substr(zu + 2));
    char zustand = 0;
    pid_t eltern = 0;
    rest >> zustand >> eltern;
    if (eltern == ::getpid()) return {static_cast<pid_t>(std::stol(e.path().filename().string())), zustand};
  }
  return {0, 0};
}

TEST(CallStack, AHelperThatEndsIsReapedWithoutWaitingForTheNextLookup) {
  std::uintptr_t pcs[8];
  const int n = program_counters(pcs);
  ASSERT_GT(n, 0);
  (void)frames_each(std::span<const std::uintptr_t>(pcs, static_cast<std::size_t>(n)));
  const auto [helfer, zustand] = stapel_helfer();
  ASSERT_GT(helfer, 0);
  ASSERT_NE(zustand, 'Z');
  // Its end at its rest, only sooner.
  ASSERT_EQ(::kill(helfer, SIGTERM), 0);
  // A bound against the fault only: reaped, it is gone from the table.
  const auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (stapel_helfer().first != 0 && std::chrono::steady_clock::now() < bis) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(stapel_helfer().first, 0) << "state " << stapel_helfer().second;
  // The next lookup starts a fresh one and still answers.
  const auto je = frames_each(std::span<const std::uintptr_t>(pcs, static_cast<std::size_t>(n)));
  EXPECT_EQ(je.size(), static_cast<std::size_t>(n));
}

// A listening socket on a free loopback port; -1 when none could be made.
int lauscher(std::uint16_t& port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t laenge = sizeof adresse;
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 || ::listen(s, 4) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&adresse), &laenge) != 0) {
    if (s >= 0) ::close(s);
    return -1;
  }
  port = ntohs(adresse.sin_port);
  return s;
}

// The helper is a fork of the program: a port the program listened on is
// free again once the program closed it, although the helper still waits
// for its next lookup, so a next start of the program can take it.
TEST(CallStack, TheHelperKeepsNoneOfTheProgramsDescriptors) {
  // A helper forked before the socket existed would pass for the wrong
  // reason: the lookup below starts a fresh one.
  if (const pid_t alter = stapel_helfer().first) {
    ASSERT_EQ(::kill(alter, SIGTERM), 0);
    const auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (stapel_helfer().first != 0 && std::chrono::steady_clock::now() < bis) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(stapel_helfer().first, 0);
  }
  std::uint16_t port = 0;
  const int s = lauscher(port);
  ASSERT_GE(s, 0) << std::strerror(errno);
  std::uintptr_t pcs[8];
  const int n = program_counters(pcs);
  ASSERT_GT(n, 0);
  (void)frames_each(std::span<const std::uintptr_t>(pcs, static_cast<std::size_t>(n)));
  const auto [helfer, zustand] = stapel_helfer();
  ASSERT_GT(helfer, 0);
  ASSERT_NE(zustand, 'Z');
  ::close(s);

  const int wieder = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(wieder, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  adresse.sin_port = htons(port);
  const int gebunden = ::bind(wieder, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse);
  const int fehler = errno;
  ::close(wieder);
  EXPECT_EQ(gebunden, 0) << "the helper still holds the port: " << std::strerror(fehler);
  EXPECT_EQ(stapel_helfer().first, helfer) << "the helper ended before the port was tried";
}

}  // namespace
}  // namespace quorvel::call_stack
