#pragma once

#include <sys/stat.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "data_folders.h"
#include "scoped_env.h"
#include "test_files.h"
#include "watch/absturz.h"

// Fixtures of the crash module's tests: event-log output as the tools write
// it, and fake tools on the search path that print it.
namespace quorvel::absturz {

inline double utc(int jahr, int monat, int tag, int h, int m, int s) {
  std::tm tm{};
  tm.tm_year = jahr - 1900;
  tm.tm_mon = monat - 1;
  tm.tm_mday = tag;
  tm.tm_hour = h;
  tm.tm_min = m;
  tm.tm_sec = s;
  return static_cast<double>(timegm(&tm));
}

// One crash event as wevtutil's text output writes it.
inline std::string absturz_text(const std::string& datum, const std::string& app, const std::string& pfad,
                         const std::string& code = "0xc0000005") {
  return "Event[0]:\n  Log Name: Application\n  Source: Application Error\n  Date: " + datum +
         "\n  Event ID: 1000\n  Description:\nFaulting application name: " + app +
         ", version: 2.1.0.0, time stamp: 0x6543a1b2\nFaulting module name: nvwgf2umx.dll, version: 31.0.15.3623, "
         "time stamp: 0x65000000\nException code: " +
         code + "\nFault offset: 0x0000000000a1b2c3\nFaulting application path: " + pfad +
         "\nFaulting module path: C:\\Windows\\System32\\nvwgf2umx.dll\n\n";
}

inline std::string haenger_xml(const std::string& zeit, const std::string& daten) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System><Provider Name='Application "
         "Hang'/><EventID Qualifiers='0'>1002</EventID><TimeCreated SystemTime='" +
         zeit + "'/></System><EventData>" + daten + "</EventData></Event>\n";
}

inline const std::vector<std::string> NAMEN{"Quorvel-Daza.exe", "Quorvel.exe"};

// Fake wevtutil and powershell on the search path: each prints the fixture
// file named after the event id it was asked for, sleeps first when a
// "schlaf" file stands beside it, and fails with exit code 1 when an
// "exit" file does.
class EreignisTest : public testing::DataFolderTest {
 protected:
  void SetUp() override {
    testing::DataFolderTest::SetUp();
    bin_ = work() / "bin";
    const std::string skript =
        "#!/bin/sh\nd=$(dirname \"$0\"); n=$(basename \"$0\")\n"
        "for a in \"$@\"; do case \"$a\" in *1000*) k=1000;; *1002*) k=1002;; *2004*) k=2004;; *1074*) k=system;; "
        "esac; done\n"
        "[ -f \"$d/schlaf_${n}_$k\" ] && sleep 30\n"
        "cat \"$d/${n}_$k\" 2>/dev/null\n"
        "[ -f \"$d/exit_${n}_$k\" ] && exit 1\nexit 0\n";
    for (const char* name : {"wevtutil", "powershell"}) {
      testing::write_file(bin_ / name, skript);
      ::chmod((bin_ / name).c_str(), 0755);
    }
    pfad_.emplace("PATH", bin_.string() + ":/usr/bin:/bin");
    set_zeitgrenzen(Zeitgrenzen{std::chrono::seconds(60), std::chrono::seconds(60), std::chrono::seconds(60)});
  }
  void TearDown() override {
    set_zeitgrenzen(Zeitgrenzen{});
    pfad_.reset();
    testing::DataFolderTest::TearDown();
  }
  void ausgabe(const std::string& werkzeug, const std::string& id, const std::string& bytes) {
    testing::write_file(bin_ / (werkzeug + "_" + id), bytes);
  }
  void scheitert(const std::string& werkzeug, const std::string& id) {
    testing::write_file(bin_ / ("exit_" + werkzeug + "_" + id), "");
  }

  testing::UtcZone zone;
  std::filesystem::path bin_;
  std::optional<testing::ScopedEnv> pfad_;
};

inline std::string system_block(const std::string& datum, const std::string& id_zeile) {
  return "Event[0]:\n  Log Name: System\n  Date: " + datum + "\n" + id_zeile + "\n  Level: Information\n";
}

inline std::string speicher_xml(const std::string& zeit, const std::string& quelle, long long limit, long long last,
                         const std::string& prozesse) {
  return "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System><Provider Name='" + quelle +
         "'/><EventID>2004</EventID><TimeCreated SystemTime=\"" + zeit +
         "\"/></System><UserData><MemoryExhaustionInfo><SystemInfo><SystemCommitLimit>" + std::to_string(limit) +
         "</SystemCommitLimit><SystemCommitCharge>" + std::to_string(last) +
         "</SystemCommitCharge></SystemInfo><ProcessInfo>" + prozesse +
         "</ProcessInfo></MemoryExhaustionInfo></UserData></Event>\n";
}

}  // namespace quorvel::absturz
