#include "dictation/engines/qwen_engine/pid.h"

#include "dictation/engines/dienste.h"

namespace quorvel::qwen_engine {

std::filesystem::path pid_file() { return engines::appdata_dir() / "llama-server.pid"; }

}  // namespace quorvel::qwen_engine
