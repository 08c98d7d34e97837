#pragma once

#include <filesystem>
#include <memory>

#include "store.h"

namespace velkaro::cloud {

// WAL with a busy timeout, so several connections (and several processes, two games on one machine)
// share the file. Account writes sync fully; document writes use WAL's normal sync, which keeps
// every committed write through a crash of the process and loses at most the last ones on a power
// cut, never the file.
std::unique_ptr<Store> OpenSqliteStore(const std::filesystem::path& file, int connections);

}  // namespace velkaro::cloud
