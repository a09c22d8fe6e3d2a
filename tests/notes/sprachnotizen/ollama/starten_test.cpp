#include "notes/sprachnotizen/ollama/laden.h"

#include "../fake_ollama.h"
#include "data_folders.h"
#include "port_vorrat.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quorvel::sprachnotizen::ollama {
namespace {

namespace fs = std::filesystem;

class Starten : public testing::DataFolderTest {
 protected:
  // A stand-in for the server's program: notes how it was called, then
  // ends with the given code.
  fs::path programm(int code) {
    const fs::path p = work() / "ollama";
    testing::write_file(p, "#!/bin/sh\nprintf '%s|%s|%s' \"$1\" \"${OLLAMA_HOST-unset}\" \"$QUORVEL_ERBE\" > \"" +
                               (work() / "aufruf").string() + "\"\nexit " + std::to_string(code) + "\n");
    ::chmod(p.c_str(), 0755);
    return p;
  }
  std::string aufruf(const std::shared_ptr<platform::Child>& kind) {
    EXPECT_TRUE(kind->wait(std::chrono::seconds(60)));
    return testing::read_file(work() / "aufruf");
  }
};

TEST_F(Starten, ServeWithTheAddressPortAndTheProgramsEnvironment) {
  ::setenv("QUORVEL_ERBE", "da", 1);
  ::setenv("OLLAMA_HOST", "0.0.0.0:1", 1);
  EXPECT_EQ(aufruf(starten(programm(0), "http://192.168.1.9:11434/v1")), "serve|127.0.0.1:11434|da");
  EXPECT_EQ(aufruf(starten(programm(0), "http://localhost/v1")), "serve|0.0.0.0:1|da");
  ::unsetenv("OLLAMA_HOST");
  ::unsetenv("QUORVEL_ERBE");
  try {
    starten(work() / "fehlt", "http://127.0.0.1:1");
    FAIL();
  } catch (const core::OsFehler& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Ollama lässt sich nicht starten: ", 0), 0u) << e.what();
  }
}

// The clock moves only when the wait sleeps.
struct Virtuell {
  double jetzt = 0;
  WarteOptionen optionen(double frist = START_FRIST_S) {
    WarteOptionen o;
    o.frist_s = frist;
    o.uhr = [this] { return jetzt; };
    o.schlafen = [this](double s) { jetzt += s; };
    o.sekunden = [this](long long s) { gemeldet.push_back(s); };
    return o;
  }
  std::vector<long long> gemeldet;
};

std::string fehler(const std::function<void()>& f) {
  try {
    f();
    return "ok";
  } catch (const core::OsFehler& e) {
    return e.what();
  }
}

TEST_F(Starten, WaitingEndsOnAnswerExitOrLimit) {
  testing::FakeOllama ollama;
  Virtuell v;
  EXPECT_EQ(fehler([&] { warten_bis_bereit(ollama.adresse(), nullptr, v.optionen()); }), "ok");
  EXPECT_TRUE(v.gemeldet.empty());

  const auto vorrat = testing::Portvorrat::nehmen({0});
  ASSERT_TRUE(vorrat);
  const std::string still = "http://127.0.0.1:" + std::to_string(vorrat->basis());
  auto kind = starten(programm(3), still);
  ASSERT_TRUE(kind->wait(std::chrono::seconds(60)));
  Virtuell w;
  EXPECT_EQ(fehler([&] { warten_bis_bereit(still, kind, w.optionen()); }), "Ollama hat sich beim Start beendet (Code 3)");
  EXPECT_DOUBLE_EQ(w.jetzt, NACH_ENDE_S);
  EXPECT_EQ(w.gemeldet.front(), 1);

  Virtuell x;
  EXPECT_EQ(fehler([&] { warten_bis_bereit(still, nullptr, x.optionen(2.5)); }), "Ollama antwortet nach 2 s noch nicht");
  EXPECT_EQ(x.gemeldet, (std::vector<long long>{1, 2}));
}

}  // namespace
}  // namespace quorvel::sprachnotizen::ollama
