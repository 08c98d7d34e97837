// The user-name panel: the availability test (a search of "Players" by UserName) and the claim
// (a merge write of the player's own document). The service refuses a claim of a name another
// player got first in the same step as the write, so two players who test the same free name at
// the same moment cannot both get it: the loser sees the name as not available.
#include <optional>

#include "accounts/cloud_profile.h"
#include "accounts/login_manager.h"
#include "platform/cloud/cloud_host.h"
#include "platform/core/world.h"
#include "protocol/cloud/cloud_paths.h"

namespace velkaro {

namespace {
constexpr const char* kNotAvailable = "This UserName is not Available.";
}  // namespace

void LoginManager::SetUserName() {
  if (FieldText(signUpFields.UserName).empty()) {
    SetLine(signUpFields.txtUsrNmeInfo, "Please Enter a UserName");
    return;
  }
  SetLine(signUpFields.txtUsrNmeInfo, "Loading ...");
  SetUserNameAsync(false);
}

void LoginManager::UpdateUserName() {
  SetLine(signUpFields.txtUsrNmeInfo, "Loading ...");
  SetUserNameAsync(true);
}

void LoginManager::SetUserNameAsync(bool isUpdating) {
  CloudClient& cloud = Cloud(world());
  const std::string name = FieldText(signUpFields.UserName);
  const Handle<LoginManager> self(this);
  cloud.SearchCollection(std::string(cloud::kPlayers), std::string(cloud::kUserNameField), name)
      .OnComplete([self, isUpdating, name](const Operation<std::vector<std::string>>& search) {
        LoginManager* me = self.get();
        if (!me || search.failed()) return;  // the line keeps "Loading ..."
        const std::vector<std::string>& matches = search.result();
        const auto& account = Cloud(me->world()).currentAccount();
        const bool own = matches.size() == 1 && account && matches[0] == account->uid;
        if (matches.empty() || (isUpdating && own)) {
          me->StartCoroutine(me->SetUserNameProccess(name));
        } else if (!isUpdating || matches.size() == 1) {
          SetLine(me->signUpFields.txtUsrNmeInfo, kNotAvailable);
        }
      });
}

Task LoginManager::SetUserNameProccess(std::string name) {
  const std::optional<std::string> previous = LocalPlayerData.UserName;
  LocalPlayerData.UserName = name;
  CloudClient& cloud = Cloud(world());
  if (!cloud.currentAccount()) {
    SetLine(signUpFields.txtUsrNmeInfo, "Error : Not signed in");
    co_return;
  }
  const Operation<std::int64_t> write = cloud.WriteDocument(
      PlayerDocumentPath(cloud.currentAccount()->uid), ToStored(LocalPlayerData), CloudWriteMode::kMerge);
  WaitUntil writeDone{[write] { return write.completed(); }};
  co_await writeDone;
  if (write.failed()) {
    if (write.error() == kUserNameTakenError) {
      // Another player claimed the name between the test and this write. The record goes back to
      // the name it had, or every later upload would try to claim that player's name again.
      LocalPlayerData.UserName = previous;
      SetLine(signUpFields.txtUsrNmeInfo, kNotAvailable);
    } else {
      SetLine(signUpFields.txtUsrNmeInfo, "Error : " + write.error());
    }
    co_return;
  }
  SetLine(signUpFields.txtUsrNmeInfo, "UserName has been changed");
  LoadPlayerDataOnLocal();
  WaitUntil loaded{[this] { return !isLoadingLocalPlayerData; }};
  co_await loaded;
  if (HasUserName(LocalPlayerData))
    ContinueToStartScene();
  else
    ShowUserNamePanel();
}

}  // namespace velkaro
