#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The processor facts GetLogicalProcessorInformation and
// IsProcessorFeaturePresent report, read from the kernel's processor table.
// None of them raises: a table that cannot be read answers 0 or false.
namespace quorvel::platform {

// Everything the table says, from one reading of it.
struct CpuFacts {
  int physical_cores = 0;   // as `physical_cores`
  int logical_cores = 0;    // as `logical_cores`
  bool avx = false;         // as `cpu_has_avx`
  bool avx2 = false;        // as `cpu_has_avx2`
  std::string model_name;   // the first processor's; empty when unnamed
};
CpuFacts cpu_facts();

// Distinct cores over all packages; 0 when the table names no core ids
// (some virtual machines leave them out).
int physical_cores();
// Processors the table lists; 0 when it lists none.
int logical_cores();
// The performance cores of a hybrid processor (the cores of the faster of
// two kinds, as the kernel lists them), 0 for a processor of one kind or
// when the kernel does not tell.
int performance_cores();
// What GetLogicalProcessorInformationEx answers for RelationProcessorCore:
// one record per physical core, each 0 (the relationship) and its size as
// little-endian 32-bit words, then a flags byte and the core's efficiency
// class (1 for the faster kind of a hybrid processor, else 0). Empty when the
// kernel lists no cores.
std::vector<std::uint8_t> processor_core_records();

// The load of all processors together in percent over `intervall` (the
// caller's thread sleeps that long); none when the kernel does not tell.
std::optional<double> system_load_percent(std::chrono::milliseconds intervall);
// The AVX2 flag as the kernel reports it: it leaves the flag out when the
// system does not save the wide registers, so the flag means usable.
bool cpu_has_avx2();
bool cpu_has_avx();

// Test seam: the table is read from `table` instead; an empty path restores
// the kernel's.
void set_cpu_table(std::filesystem::path table);

}  // namespace quorvel::platform
