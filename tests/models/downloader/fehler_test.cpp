#include "models/downloader/fehler.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <cerrno>

#include "core/schreibsperre.h"
#include "download_fixture.h"
#include "models/downloader/intern.h"

namespace quorvel::downloader {
namespace {

using namespace intern;

// An error of the caller's that carries a cause.
struct Fremd : std::runtime_error, MitUrsache {
  explicit Fremd(std::exception_ptr u = nullptr) : std::runtime_error("fremd") { ursache = std::move(u); }
};

std::system_error os(int e) { return std::system_error(e, std::system_category(), "os"); }

TEST(DownloadGruende, HttpStatusesByClass) {
  for (long s : {404, 410}) EXPECT_EQ(http_grund(s), "nicht_da") << s;
  for (long s : {408, 429, 500, 503, 599, 302, 399, 600}) {
    EXPECT_EQ(http_grund(s), "server") << s;
    EXPECT_TRUE(voruebergehend(s)) << s;
  }
  for (long s : {400, 401, 403, 407, 499}) {
    EXPECT_EQ(http_grund(s), "abgelehnt") << s;
    EXPECT_FALSE(voruebergehend(s)) << s;
  }
  EXPECT_FALSE(voruebergehend(404));
  EXPECT_EQ(grund_von(HttpStatusFehler(410)), "nicht_da");
}

TEST(DownloadGruende, AResetConnectionIsNetworkAndOtherSystemErrorsByTheirNumber) {
  EXPECT_EQ(grund_von(Netzstoerung(Netzstoerung::Art::Verbindung, "reset")), "netz");
  EXPECT_EQ(grund_von(transport_fehler(CURLE_COULDNT_CONNECT, "")), "netz");
  EXPECT_EQ(grund_von(os(ENOSPC)), "platte_voll");
  EXPECT_EQ(grund_von(os(EACCES)), "gesperrt");
  EXPECT_EQ(grund_von(os(EPERM)), "gesperrt");
  EXPECT_EQ(grund_von(os(EIO)), "schreibfehler");
  EXPECT_EQ(grund_von(std::system_error(std::make_error_code(std::io_errc::stream))), "schreibfehler");
}

TEST(DownloadGruende, TheChainIsWalkedAndEndsAtAnErrorItHasSeen) {
  EXPECT_EQ(grund_von(Fremd(std::make_exception_ptr(os(ENOSPC)))), "platte_voll");
  EXPECT_EQ(grund_von(Fremd()), "unbekannt");
  EXPECT_EQ(grund_von(schreibsperre::SperreVerletzt("x")), "unbekannt");
  DownloadError mit_fremder_ursache("x", GRUND_SERVER, 0, 0, std::make_exception_ptr(os(ENOSPC)));
  EXPECT_EQ(grund_von(mit_fremder_ursache), "server");

  auto selbst = std::make_exception_ptr(Fremd());
  Fremd* objekt = nullptr;
  try {
    std::rethrow_exception(selbst);
  } catch (Fremd& f) {
    f.ursache = selbst;  // its own cause
    objekt = &f;
  }
  EXPECT_EQ(grund_von(selbst), "unbekannt");
  EXPECT_FALSE(ist_namensfehler(*objekt));
  EXPECT_FALSE(proxy_verlangt_anmeldung(*objekt));
  EXPECT_EQ(platzbedarf(*objekt), std::make_pair(std::int64_t{0}, std::int64_t{0}));
  objekt->ursache = nullptr;  // breaks the cycle
}

TEST(DownloadGruende, WhatIsWorthASecondAttempt) {
  EXPECT_TRUE(lohnt_wiederholung(DownloadError("x", GRUND_NETZ)));  // a failed name resolution
  EXPECT_TRUE(lohnt_wiederholung(HttpStatusFehler(503)));
  EXPECT_TRUE(lohnt_wiederholung(DownloadError("x", GRUND_UNVOLLSTAENDIG)));
  EXPECT_FALSE(lohnt_wiederholung(HttpStatusFehler(404)));
  EXPECT_FALSE(lohnt_wiederholung(HttpStatusFehler(407)));
  EXPECT_FALSE(lohnt_wiederholung(DownloadError("x", GRUND_BESCHAEDIGT)));
  EXPECT_FALSE(lohnt_wiederholung(os(ENOSPC)));
}

TEST(DownloadGruende, SpaceFiguresAndTheProxyAlongTheChain) {
  DownloadError voll("voll", GRUND_PLATTE_VOLL, 300, 100);
  EXPECT_EQ(platzbedarf(Fremd(std::make_exception_ptr(voll))), std::make_pair(std::int64_t{300}, std::int64_t{100}));
  EXPECT_EQ(platzbedarf(DownloadError("w", GRUND_PLATTE_VOLL, 0, 0, std::make_exception_ptr(os(ENOSPC)))),
            std::make_pair(std::int64_t{0}, std::int64_t{0}));
  EXPECT_EQ(platzbedarf(os(ENOSPC)), std::make_pair(std::int64_t{0}, std::int64_t{0}));
  EXPECT_TRUE(proxy_verlangt_anmeldung(DownloadError("p", GRUND_ABGELEHNT, 0, 0,
                                                     std::make_exception_ptr(HttpStatusFehler(407)))));
  EXPECT_FALSE(proxy_verlangt_anmeldung(HttpStatusFehler(403)));
}

TEST(DownloadGruende, AResolutionFailureIsFoundBelowATransferFailureInTheCauseOfAnError) {
  auto transport = std::make_exception_ptr(transport_fehler(CURLE_COULDNT_RESOLVE_HOST, "x"));
  EXPECT_TRUE(ist_namensfehler(DownloadError("x", GRUND_NETZ, 0, 0, transport)));
  EXPECT_FALSE(ist_namensfehler(DownloadError("x", GRUND_NETZ, 0, 0, std::make_exception_ptr(transport_fehler(CURLE_COULDNT_CONNECT, "")))));
  EXPECT_TRUE(ist_netzfehler(transport_fehler(CURLE_OPERATION_TIMEDOUT, "")));
  EXPECT_FALSE(ist_netzfehler(HttpStatusFehler(500)));
  EXPECT_FALSE(ist_netzfehler(os(ENOSPC)));
}

struct NamensfehlerTest : DownloadTest {};

TEST_F(NamensfehlerTest, TheSentenceFollowsTheProbe) {
  struct Fall {
    bool ziel, kontrolle;
    std::string url, text;
  } faelle[] = {
      {false, false, "https://modelle.example/m.bin", "Es besteht gerade keine Internetverbindung."},
      {true, true, "https://modelle.example/m.bin",
       "Der Name modelle.example ließ sich gerade nicht auflösen (vorübergehende Störung beim Namensdienst)."},
      {false, true, "https://modelle.example/m.bin",
       "Der Zielserver modelle.example ist nicht erreichbar: die Leitung steht, aber dieser Name wird nicht "
       "aufgelöst (DNS-Sperre, Filter oder Firewall im Netz)."},
      {false, true, "ohne-host",
       "Der Zielserver ohne-host ist nicht erreichbar: die Leitung steht, aber dieser Name wird nicht "
       "aufgelöst (DNS-Sperre, Filter oder Firewall im Netz)."},
  };
  for (const auto& f : faelle) {
    std::vector<double> fristen;
    set_probe([&](const std::string& host, int, double t) {
      fristen.push_back(t);
      return host == "modelle.example" ? f.ziel : f.kontrolle;
    });
    auto e = namensfehler(f.url);
    EXPECT_EQ(std::string(e.what()), f.text);
    EXPECT_EQ(e.grund, "netz");
    for (double t : fristen) EXPECT_EQ(t, 1.5);
  }
  set_probe([](const std::string&, int, double) -> bool { throw std::runtime_error("kaputt"); });
  EXPECT_STREQ(namensfehler("https://modelle.example/m.bin").what(), "Es besteht gerade keine Internetverbindung.");
}

}  // namespace
}  // namespace quorvel::downloader
