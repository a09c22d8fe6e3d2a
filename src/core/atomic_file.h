#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>

// The one way this program replaces a persistent file: the new bytes go into
// a fresh temporary file beside the target, are forced to disk, and a rename
// puts them in place in one step. On any failure the target keeps its old
// content and no temporary file is left behind.
namespace quorvel::atomic_file {

// The steps a replacement goes through, for the fault seam below.
enum class Step { Create, Write, Flush, Rename };

// Writes `bytes` as the new content of `target`. The folder must exist.
// A new file gets the usual permissions; an existing one keeps its mode.
// Returns the operating-system error, or an empty code on success; raises
// only schreibsperre::SperreVerletzt, before anything is touched.
std::error_code replace(const std::filesystem::path& target, std::string_view bytes);

// How one replacement differs from the usual.
struct Options {
  // The partial file to write instead of a fresh unique name, for stores
  // whose clean-up finds interrupted writes by their name. An old file of
  // that name is overwritten; only its caller may use the name.
  std::filesystem::path partial;
  // The mode of the new file, whatever the target had.
  std::optional<mode_t> mode;
  // Runs once the bytes are on disk, just before the rename; a non-empty
  // code stops the replacement there, as a failed step would, and what it
  // throws passes on once the partial file is gone.
  std::function<std::error_code()> before_rename;
  // Publishes only where nothing stands yet: an existing target (or one that
  // appears meanwhile) is left alone and the call answers file_exists.
  bool no_replace = false;
  // The partial file must not exist yet: it is created exclusively, and an
  // existing one is left alone and answers file_exists.
  bool partial_exclusive = false;
};
std::error_code replace(const std::filesystem::path& target, std::string_view bytes, const Options& options);

// Files published beside others under a free name, never replacing one (a
// conversion's output beside its source, an export): the bytes go into a
// part file of the caller's naming in the target folder, which is then
// published under the first free name of the caller's sequence.

// Creates `teil` empty and exclusively: file_exists when the name is taken.
// The seam sees Step::Create with `teil`.
std::error_code create_exclusive(const std::filesystem::path& teil);

// Publishes the finished part file `teil`: forces it to disk (Step::Flush),
// then for nr = `von` .. `bis` takes `name(nr)` (an empty path skips the
// number), passes over a name under which anything stands (links not
// followed, so a broken link counts as taken), and renames without
// replacing (file_ops::rename_no_replace, whose seam each attempt passes),
// going on with the next number when another writer took the name in
// between; the folder is forced to disk after. `veroeffentlicht` gets the
// published path. file_exists when every number is taken; any other error
// as it came. On failure `teil` stays where it is, for its caller to remove.
std::error_code publish_first_free(const std::filesystem::path& teil, int von, int bis,
                                   const std::function<std::filesystem::path(int nr)>& name,
                                   std::filesystem::path& veroeffentlicht);

// The same, raising std::system_error on failure.
void replace_or_throw(const std::filesystem::path& target, std::string_view bytes);

// Test seam: called before each step; a non-empty code makes that step fail
// with it, exactly as if the system had refused. Tests run as root, where a
// read-only folder stops nothing, so disk faults are injected here.
using FaultInjector = std::function<std::error_code(Step, const std::filesystem::path& target)>;
void set_fault_injector(FaultInjector injector);

}  // namespace quorvel::atomic_file
