#pragma once

// The download layer: resumable download, its errors and reasons, progress,
// checksum and space check, network diagnosis.
#include "models/downloader/download.h"
#include "models/downloader/fehler.h"
#include "models/downloader/fortschritt.h"
#include "models/downloader/netz.h"
