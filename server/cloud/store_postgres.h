#pragma once

#include <memory>
#include <string>

#include "store.h"

namespace velkaro::cloud {

// `conninfo` is a libpq connection string or URI. Keeps nothing between calls but the connections,
// so any number of service instances may share one database.
std::unique_ptr<Store> OpenPostgresStore(const std::string& conninfo, int connections);

}  // namespace velkaro::cloud
