/*
 * Picks the database back-end from the URL's prefix; SQLite gets the bare path, while PostgreSQL
 * gets the whole URL, which libpq parses itself.
 */
#include "store.h"
#include "store_postgres.h"
#include "store_sqlite.h"

namespace velkaro::cloud {

std::unique_ptr<Store> OpenStore(const std::string& url, int connections) {
  if (url.rfind("sqlite:", 0) == 0) {
    const std::string path = url.substr(7);
    if (path.empty()) throw StoreError("sqlite: needs a file path, as in sqlite:/var/lib/velkaro/cloud.db");
    return OpenSqliteStore(path, connections);
  }
  if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
    return OpenPostgresStore(url, connections);
  // Quotes only the text before the first colon, so a password further on is not repeated.
  throw StoreError("unknown database \"" + url.substr(0, url.find(':')) +
                   "\": use sqlite:PATH or postgresql://USER@HOST/DB");
}

}  // namespace velkaro::cloud
