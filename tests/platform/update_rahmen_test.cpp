#include "platform/update_rahmen.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "data_folders.h"
#include "test_files.h"

namespace quorvel::platform {
namespace {

namespace fs = std::filesystem;

std::string sha(const std::string& bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

class UpdateRahmenTest : public testing::DataFolderTest {
 protected:
  std::unique_ptr<UpdateManager> manager(const std::string& installiert, bool aeltere = true,
                                         fs::path programm = {}) {
    UpdateTransport t;
    t.holen = [this](const std::string& url) {
      urls.push_back(url);
      if (feed.empty()) throw std::runtime_error("404");
      return feed;
    };
    t.laden = [this](const std::string& url, const fs::path& ziel, const std::string& summe, std::int64_t groesse,
                     const std::function<void(std::int64_t, std::int64_t)>& f) {
      urls.push_back(url);
      EXPECT_EQ(summe, sha(bytes));
      EXPECT_EQ(groesse, static_cast<std::int64_t>(bytes.size()));
      testing::write_file(ziel, geliefert);
      if (f) f(5, 10);
    };
    return update_manager("http://feed.test/", work(), installiert, UpdateOptionen{aeltere, 10}, t,
                          std::move(programm));
  }
  void bietet(const std::string& version) {
    feed = nlohmann::json{{"version", version}, {"datei", "p.tar"}, {"groesse", bytes.size()}, {"sha256", sha(bytes)}}
               .dump();
  }

  std::string feed, bytes = "paket-bytes", geliefert = "paket-bytes";
  std::vector<std::string> urls;
};

TEST_F(UpdateRahmenTest, TheCheckOffersAnyOtherVersionAndOlderOnesOnlyWhenAllowed) {
  bietet("1.0.71");
  auto m = manager("1.0.70");
  const auto f = m->check();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->version, "1.0.71");
  EXPECT_EQ(f->datei, "p.tar");
  EXPECT_EQ(f->groesse, 11);
  EXPECT_EQ(urls.at(0), "http://feed.test/feed.json");
  EXPECT_FALSE(manager("1.0.71")->check());
  EXPECT_TRUE(manager("1.0.72")->check());
  EXPECT_FALSE(manager("1.0.72", false)->check());

  const char* schlecht[] = {"", "[]", "{\"version\":\"1.0.71\"}", "{\"version\":1,\"datei\":\"a\",\"sha256\":\"b\"}",
                            "nicht json"};
  for (const char* text : schlecht) {
    feed = text;
    EXPECT_THROW(m->check(), std::runtime_error) << text;
  }
}

TEST_F(UpdateRahmenTest, TheDownloadTakesAVerifiedFileAndChecksWhatTheTransportBrought) {
  bietet("1.0.71");
  auto m = manager("1.0.70");
  const auto f = *m->check();
  std::vector<double> anteile;
  m->download(f, [&](double a) { anteile.push_back(a); });
  EXPECT_EQ(testing::read_file(work() / "packages" / "p.tar"), bytes);
  EXPECT_EQ(anteile, std::vector<double>{0.5});
  urls.clear();
  m->download(f, [&](double a) { anteile.push_back(a); });
  EXPECT_TRUE(urls.empty()) << "a complete verified package is not loaded again";
  EXPECT_EQ(anteile.back(), 1.0);

  fs::remove(work() / "packages" / "p.tar");
  geliefert = "andere";
  EXPECT_THROW(m->download(f, {}), std::runtime_error);
  EXPECT_FALSE(fs::exists(work() / "packages" / "p.tar")) << "a package unlike the feed is removed";
  auto boese = f;
  boese.datei = "../p.tar";
  EXPECT_THROW(m->download(boese, {}), std::runtime_error);
  EXPECT_THROW(m->wait_exit_then_apply(boese, true, true), std::runtime_error);
}

TEST_F(UpdateRahmenTest, TheHandOverStartsTheUpdateProgramWithTheSwitches) {
  const fs::path programm = work() / "update-programm";
  testing::write_file(programm, "#!/bin/sh\necho \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n");
  fs::permissions(programm, fs::perms::owner_all);
  bietet("1.0.71");
  for (const bool neustart : {false, true}) {
    fs::remove(work() / "update-programm.args");
    auto m = manager("1.0.70", true, programm);
    m->wait_exit_then_apply(*m->check(), true, neustart);
    // The program runs on its own; its note appears once it is done.
    for (int i = 0; i < 3000 && !fs::exists(work() / "update-programm.args"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string args = testing::read_file(work() / "update-programm.args");
    EXPECT_NE(args.find("--warte " + std::to_string(::getpid())), std::string::npos) << args;
    EXPECT_NE(args.find("--paket " + (work() / "packages" / "p.tar").string()), std::string::npos) << args;
    EXPECT_NE(args.find("--sha256 " + sha(bytes)), std::string::npos) << args;
    EXPECT_NE(args.find("--still"), std::string::npos);
    EXPECT_EQ(args.find("--neustart") != std::string::npos, neustart) << args;
  }
  // The program ended: reap it, it is ours.
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

TEST_F(UpdateRahmenTest, TheUpdateProgramWaitsChecksAndSwapsTheInstallation) {
  const fs::path quelle = work() / "quelle";
  testing::write_file(quelle / "neu.txt", "neu");
  testing::write_file(work() / "inst" / "current" / "alt.txt", "alt");
  const fs::path paket = work() / "inst" / "packages" / "p.tar";
  fs::create_directories(paket.parent_path());
  ASSERT_EQ(std::system(("tar -cf '" + paket.string() + "' -C '" + quelle.string() + "' neu.txt").c_str()), 0);
  const std::string summe = sha(testing::read_file(paket));
  const fs::path wurzel = work() / "inst";

  EXPECT_EQ(update_programm_lauf({"--wurzel", wurzel.string(), "--paket", paket.string(), "--sha256",
                                  std::string(64, 'a')}),
            3);
  EXPECT_TRUE(fs::exists(wurzel / "current" / "alt.txt")) << "a package unlike the feed changes nothing";
  EXPECT_EQ(update_programm_lauf({"--wurzel", wurzel.string(), "--unbekannt"}), 2);
  EXPECT_EQ(update_programm_lauf({"--wurzel", wurzel.string(), "--paket", paket.string(), "--sha256", summe,
                                  "--neustart", "../boese"}),
            2);

  // It waits for the old process to end.
  int ende[2];
  ASSERT_EQ(::pipe(ende), 0);
  const pid_t alt = ::fork();
  if (alt == 0) {
    char x;
    (void)!::read(ende[0], &x, 1);
    ::_exit(0);
  }
  auto lauf = std::async(std::launch::async, [&] {
    return update_programm_lauf({"--warte", std::to_string(alt), "--wurzel", wurzel.string(), "--paket",
                                 paket.string(), "--sha256", summe, "--still"});
  });
  EXPECT_EQ(lauf.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  EXPECT_TRUE(fs::exists(wurzel / "current" / "alt.txt"));
  (void)!::write(ende[1], "x", 1);
  ::waitpid(alt, nullptr, 0);
  EXPECT_EQ(lauf.get(), 0);
  ::close(ende[0]);
  ::close(ende[1]);
  EXPECT_EQ(testing::read_file(wurzel / "current" / "neu.txt"), "neu");
  EXPECT_FALSE(fs::exists(wurzel / "current" / "alt.txt"));
  EXPECT_FALSE(fs::exists(wurzel / "current.neu"));
  EXPECT_FALSE(fs::exists(wurzel / "current.alt"));
}

TEST(UpdateRahmen, VersionNumbers) {
  EXPECT_EQ(update_version_zahlen("1.2.3"), (std::vector<long long>{1, 2, 3}));
  EXPECT_EQ(update_version_zahlen("1.0.70-vorab.1"), (std::vector<long long>{1, 0, 70}));
  EXPECT_EQ(update_version_zahlen("2"), (std::vector<long long>{2, 0, 0}));
  EXPECT_EQ(update_version_zahlen(""), (std::vector<long long>{0, 0, 0}));
}

}  // namespace
}  // namespace quorvel::platform
