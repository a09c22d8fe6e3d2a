#pragma once

#include <string>
#include <vector>

// The C library's environment is one array that setenv may move and free
// while another thread walks it in getenv: a write of the environment once
// threads that read it run (the accessibility library connecting on its
// own thread, GLib's) can crash this process at random. Once the desktop's
// threads run, what a start hands to a program goes into the child's
// environment alone; this watch notes every write made meanwhile.
namespace quorvel::testing::e2e::umgebungswache {

// From now on every write of this process's environment is noted.
void scharf();
// Ends the watch: the names written since `scharf`, in order.
std::vector<std::string> abschalten();

}  // namespace quorvel::testing::e2e::umgebungswache
