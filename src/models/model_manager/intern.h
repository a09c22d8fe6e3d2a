#pragma once

#include <filesystem>
#include <string>

#include "models/model_manager.h"

// Shared by the model manager's own files.
namespace quorvel::model_manager {

// The own folder joined with the parts of `rel`.
std::string _eigener_ggml_pfad(Lang lang, std::string_view profile = PROFIL_FULL_V3);

// This user's receipts, also for files in the shared folder: a shared file
// is ready for a user only after that user's own check.
std::filesystem::path _receipt_root();

// Whether a receipt shows the file at `path` to be the entry's file.
bool _ggml_ready(const std::string& path, const models_catalog::Eintrag& entry);

}  // namespace quorvel::model_manager
