#include "update/updatesperre.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/paths.h"
#include "platform/named_mutex.h"
#include "update/aktualisierer.h"

namespace quorvel::update {
namespace {

std::string eigener_name(const char* wozu) {
  return sperrname(std::string("/test/") + wozu + "/" + std::to_string(::getpid()));
}

TEST(Updatesperre, NamesHashTheRootAndTheInstallationRootIsLowerCasedForItAlone) {
  EXPECT_EQ(sperrname(""), "Quorvel-Update-e3b0c44298fc1c14");
  EXPECT_EQ(sperrname("C:\\Apps\\Quorvel").size(), 31u);
  EXPECT_NE(sperrname("C:\\Apps\\Quorvel"), sperrname("c:\\apps\\quorvel")) << "an explicit root is hashed unchanged";
  setze_programmordner(std::filesystem::path("/Opt/Quorvel/Current"));
  EXPECT_EQ(sperrname(), sperrname("/opt/quorvel"));
  EXPECT_EQ(installations_wurzel(), "/Opt/Quorvel") << "the path itself keeps its case";
  setze_programmordner(std::nullopt);
}

TEST(Updatesperre, HoldsOfOneProcessAreCountedAndTheLastReleaseFreesTheName) {
  const std::string name = eigener_name("zaehlen");
  Updatesperre a(name), b(name);
  ASSERT_TRUE(a.nehmen());
  EXPECT_EQ(a.raum, "Global\\");
  EXPECT_TRUE(a.nehmen()) << "a second take of the same object";
  ASSERT_TRUE(b.nehmen());
  EXPECT_EQ(b.raum, "eigener Prozess");
  a.freigeben();
  EXPECT_EQ(a.raum, "");
  // Still held: another process is refused. (A forked child shares this
  // process's table, so it asks for the named object itself.)
  const auto fremd_nimmt = [&] {
    const pid_t kind = ::fork();
    if (kind == 0) ::_exit(platform::CreateMutexW("Global\\" + name).ok() ? 0 : 1);
    int status = -1;
    ::waitpid(kind, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  EXPECT_FALSE(fremd_nimmt());
  b.freigeben();
  b.freigeben();  // holds nothing: nothing happens
  EXPECT_TRUE(fremd_nimmt());
}

TEST(Updatesperre, ASecondProcessHoldingTheLockRefusesUntilItEnds) {
  const std::string name = eigener_name("rennen");
  int genommen[2], ende[2];
  ASSERT_EQ(::pipe(genommen), 0);
  ASSERT_EQ(::pipe(ende), 0);
  const pid_t kind = ::fork();
  if (kind == 0) {
    Updatesperre s(name);
    const char ja = s.nehmen() ? '1' : '0';
    (void)!::write(genommen[1], &ja, 1);
    char x;
    (void)!::read(ende[0], &x, 1);
    ::_exit(0);  // the kernel frees the name with the process
  }
  char ja = 0;
  ASSERT_EQ(::read(genommen[0], &ja, 1), 1);
  ASSERT_EQ(ja, '1');
  Updatesperre meine(name);
  EXPECT_FALSE(meine.nehmen());
  EXPECT_FALSE(meine.gehalten());
  (void)!::write(ende[1], "x", 1);
  int status = -1;
  ASSERT_EQ(::waitpid(kind, &status, 0), kind);
  EXPECT_TRUE(meine.nehmen());
  meine.freigeben();
  for (int fd : {genommen[0], genommen[1], ende[0], ende[1]}) ::close(fd);
}

}  // namespace
}  // namespace quorvel::update
