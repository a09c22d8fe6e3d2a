#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

// The desktop's autostart entries: a desktop entry file in
// $XDG_CONFIG_HOME/autostart (default ~/.config/autostart) that the session
// starts at login. The program's own entry is named after its desktop id.
namespace quorvel::platform::xdg {

// Where the session looks for autostart entries.
std::filesystem::path autostart_folder();
// The program's entry in it: "<desktop id>.desktop".
std::filesystem::path autostart_file(const std::string& desktop_id);

// A command line as a desktop entry's Exec value: every argument that needs
// it in double quotes with `"`, `` ` ``, `$` and `\` escaped, "%" doubled,
// then escaped as a string value of the file (backslash, newline, tab).
std::string exec_value(const std::vector<std::string>& argv);
// The arguments of an Exec value as the session reads them; none when the
// value is malformed (an open quote, an unknown escape).
std::optional<std::vector<std::string>> exec_arguments(std::string_view value);

// The whole entry for the program `name` started by `argv`.
std::string autostart_entry(const std::string& name, const std::string& icon, const std::vector<std::string>& argv);

// Writes the entry atomically (a partial file renamed over it): either the
// old entry or the whole new one stands. The error text names the folder.
Result<bool> write_autostart_entry(const std::string& desktop_id, const std::string& name, const std::string& icon,
                                   const std::vector<std::string>& argv);
// The entry's command line; none without an entry, an empty list for an
// entry without a readable Exec.
std::optional<std::vector<std::string>> read_autostart_entry(const std::string& desktop_id);
// True when no entry stands afterwards.
bool remove_autostart_entry(const std::string& desktop_id);

// Whether the program's autostart goes through this entry: outside test and
// measurement runs, or where a test asks for it.
bool autostart_entry_in_use();
void set_autostart_entry_in_use_for_tests(std::optional<bool> in_use);

}  // namespace quorvel::platform::xdg
