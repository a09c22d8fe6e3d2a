#pragma once

#include <compare>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/path_shape.h"

// Where the program and the user's data folders are, and whether a path is
// usable at all by its shape.
namespace quorvel::paths {

// Longest accepted path, in code points.
inline constexpr std::size_t PFAD_MAX_LAENGE = platform::PATH_MAX_CHARS;

// Set by the test runner, per test, to the running test's name: no message
// box may pop up during a test run. The runner keeps the variable for its
// whole life and empties it between tests (adding or removing a variable
// reallocates the environment under threads that read it), so only a value
// that is not empty marks a test.
inline constexpr std::string_view TESTLAUF_MARKE = "QUORVEL_TESTLAUF";

// Whether TESTLAUF_MARKE marks a running test: set and not empty.
bool im_testlauf();

// The environment variable `name` of a test run: its value while
// TESTLAUF_MARKE is set and the build is not the packaged one, none
// otherwise, so no installed copy can be pointed at another account server
// or microphone by its environment.
std::optional<std::string> testlauf_einstellung(std::string_view name);

// No place at all where the program can store its data. A file error, so
// every handler of file errors catches it too; raised only after the user
// was told (notmeldung).
class KeinOrdner : public std::system_error {
 public:
  KeinOrdner(std::error_code ec, const std::string& what) : std::system_error(ec, what), text_(what) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// The program folder: the folder of the running executable in the packaged
// build, the project folder in a development run.
std::filesystem::path app_root();

// True in the packaged build.
bool is_frozen();

// A developer's run from the sources with QUORVEL_LIVE exactly "1"; the
// packaged build never is one. Reads the environment on every call.
bool ist_livemodus() noexcept;

// Test seam: the packaged-build answer of is_frozen; nullopt restores the
// build's own. (The write lock decides at start and is not affected.)
void set_frozen_for_tests(std::optional<bool> frozen);

// The shape verdict of this platform: the empty text when usable, else one
// verdict word (see platform/path_shape.h). Never touches the disk.
std::string pfad_form(std::optional<std::string_view> pfad);

// The folder `unterordner` below the folder named by the environment
// variable `variable` ("APPDATA", "LOCALAPPDATA"), created and really present,
// found through a fallback chain of candidates; `vorher` is called with each
// candidate before it is created. On total failure the emergency message is
// shown, then KeinOrdner is raised.
std::filesystem::path nutzerordner(std::string_view variable, std::string_view unterordner,
                                   const std::function<void(const std::string&)>& vorher = {});

// The environment values that decide a choice; unset differs from empty.
struct Umgebungsstand {
  std::optional<std::string> variable;
  std::optional<std::string> userprofile;
  std::optional<std::string> oeffentlich;  // PUBLIC
  std::optional<std::string> systemlaufwerk;  // SystemDrive
  std::optional<std::string> home;  // this platform's home lookup
  auto operator<=>(const Umgebungsstand&) const = default;
};

struct Verworfen {
  std::string quelle;  // source label
  std::string pfad;
  std::string grund;
  bool operator==(const Verworfen&) const = default;
};

struct Wahl {
  std::string variable;  // upper case
  std::string unterordner;
  Umgebungsstand stand;
  std::string quelle;
  std::filesystem::path pfad;
};

// For the log and for probes.
struct Stand {
  std::vector<Wahl> gewaehlt;
  std::vector<Verworfen> verworfen;
};

Stand nutzerordner_stand();

// Forgets every choice and rejection.
void nutzerordner_vergessen();

// Whether a message box may appear on the screen.
bool kasten_zeigen();

// The last-resort message: on stderr, and in a message box unless
// kasten_zeigen forbids it. Never fails.
void notmeldung(std::string_view titel, std::string_view text) noexcept;

}  // namespace quorvel::paths
