// The access rules as data: every actor tries every operation on every kind of path, and each cell
// must be allowed or denied exactly as the table says. Denied cells must change nothing.
#include <gtest/gtest.h>

#include "support/cloud/test_cloud.h"

namespace velkaro::cloud::testing {
namespace {

// Actors: "-" nobody signed in, "A" and "B" two players, "D" the developers' key. Paths name "A"
// and "B" for those players' user ids.
struct Cell {
  const char* path;
  const char* op;       // read, replace, merge, search
  const char* allowed;  // the actors allowed, e.g. "AB"; everyone else is denied
  const char* why;
};

constexpr Cell kTable[] = {
    {"Players/A", "read", "AB", "every signed-in player reads every profile (user-name search, friends)"},
    {"Players/A", "replace", "A", "only the owner writes a profile"},
    {"Players/A", "merge", "A", ""},
    {"Players", "search", "AB", "user-name search by any signed-in player"},
    {"Guests/Random", "read", "", "the probe is written, never read"},
    {"Guests/Random", "replace", "-ABD", "anyone proves the store is reachable"},
    {"Guests/Random", "merge", "-ABD", ""},
    {"Guests/Other", "merge", "", "only the one probe document"},
    {"Guests", "search", "", ""},
    {"Feedbacks/A", "read", "AD", "the own thread, and the developers"},
    {"Feedbacks/A", "replace", "AD", ""},
    {"Feedbacks/A", "merge", "AD", ""},
    {"Feedbacks", "search", "", "threads are listed only through the developers' side"},
    {"Elsewhere/A", "read", "", "deny by default"},
    {"Elsewhere/A", "merge", "", ""},
    {"Elsewhere", "search", "", ""},
};

TEST(AccessTable, EveryCellIsAllowedOrDeniedAsListed) {
  TestCloud cloud;
  const auto a = cloud.SignUp();
  const auto b = cloud.SignUp();
  const std::map<char, std::string> tokens{
      {'-', ""}, {'A', a.token}, {'B', b.token}, {'D', cloud.admin_key()}};
  const auto expand = [&](std::string path) {
    for (auto [name, uid] : {std::pair{"/A", a.uid}, std::pair{"/B", b.uid}})
      if (path.size() > 2 && path.compare(path.size() - 2, 2, name) == 0)
        path = path.substr(0, path.size() - 1) + uid;
    return path;
  };
  int tried = 0, denied = 0;
  for (const Cell& cell : kTable) {
    for (const auto& [actor, token] : tokens) {
      const bool allow = std::string(cell.allowed).find(actor) != std::string::npos;
      const std::string path = expand(cell.path);
      const std::string op = cell.op;
      const DocumentRow before =
          path.find('/') != std::string::npos
              ? cloud.store().GetDocument(path.substr(0, path.find('/')), path.substr(path.find('/') + 1))
              : DocumentRow{};
      Reply r;
      if (op == "read") r = cloud.Call("GET", "/v1/documents/" + path, {}, token);
      if (op == "replace") r = cloud.Call("PUT", "/v1/documents/" + path, Json{{"w", actor}}, token);
      if (op == "merge") r = cloud.Call("PATCH", "/v1/documents/" + path, Json{{"w", actor}}, token);
      if (op == "search")
        r = cloud.Call("GET", "/v1/documents/" + path + "?field=UserName&equals=x", {}, token);
      ++tried;
      SCOPED_TRACE(std::string(cell.path) + " " + op + " by " + actor + " (" + cell.why + ")");
      if (allow) {
        EXPECT_EQ(r.status, 200) << r.text;
        continue;
      }
      ++denied;
      EXPECT_EQ(r.status, actor == '-' ? 401 : 403) << r.text;
      EXPECT_EQ(r.body["error"]["code"], actor == '-' ? "unauthenticated" : "forbidden");
      if (path.find('/') != std::string::npos) {
        const DocumentRow after =
            cloud.store().GetDocument(path.substr(0, path.find('/')), path.substr(path.find('/') + 1));
        EXPECT_EQ(after.version, before.version) << "a denied write changed the document";
      }
    }
  }
  EXPECT_EQ(tried, 64);
  EXPECT_EQ(denied, 44);
}

TEST(AccessTable, ABadOrExpiredTokenIsNeverTakenForAnonymous) {
  TestCloud cloud;
  const auto a = cloud.SignUp();
  // A broken token must not fall back to the anonymous rights (which may write the probe).
  EXPECT_EQ(cloud.Call("PATCH", "/v1/documents/Guests/Random", Json{{"Hash", "X"}}, "not-a-token").status,
            401);
  EXPECT_EQ(cloud.Call("GET", "/v1/admin/threads", {}, a.token).status, 401)
      << "a player's token is no admin key";
  EXPECT_EQ(cloud.Call("GET", "/v1/admin/threads", {}, cloud.admin_key() + "x").status, 401);
  EXPECT_EQ(cloud.Call("GET", "/v1/admin/threads", {}, cloud.admin_key()).status, 200);
  // Path parts that are not names never reach the rules or the store.
  EXPECT_EQ(cloud.Call("GET", "/v1/documents/Players/..", {}, a.token).status, 400);
  EXPECT_EQ(cloud.Call("GET", "/v1/documents/Players/a%20b", {}, a.token).status, 400);
  EXPECT_EQ(cloud.Call("GET", "/v1/documents/Players?field=User%20Name&equals=x", {}, a.token).status, 400);
}

TEST(AccessTable, WithoutAKeyFileTheDevelopersSideIsClosed) {
  TestCloudOptions o;
  o.admin_key = "";
  TestCloud cloud(o);
  EXPECT_EQ(cloud.Call("GET", "/v1/admin/threads", {}, "").status, 401);
  EXPECT_EQ(cloud.Call("GET", "/v1/admin/threads", {}, "Bearer").status, 401);
}

}  // namespace
}  // namespace velkaro::cloud::testing
