/*
 * Searches the player documents by the name typed in the search box and logs the id of each match.
 * The request is started and left to its completion.
 */
#include "accounts/player_firends_manager.h"

#include <string>
#include <vector>

#include "platform/cloud/cloud_host.h"
#include "platform/core/world.h"
#include "protocol/cloud/cloud_paths.h"

namespace velkaro {

void PlayerFirendsManager::FindPlayer() { FindPlayerAsync(); }

void PlayerFirendsManager::FindPlayerAsync() {
  if (!world().FindSystem<CloudHost>()) return;
  const std::string name = inputField_Search ? inputField_Search->text() : std::string();
  // Capturing the log instead of this lets the completion run after the component is gone.
  Log* log = &world().log();  // completions run while the World drains its queue
  Cloud(world())
      .SearchCollection(std::string(cloud::kPlayers), std::string(cloud::kUserNameField), name)
      .OnComplete([log](const Operation<std::vector<std::string>>& search) {
        if (!search.succeeded()) return;
        for (const std::string& id : search.result())
          log->Write("Document " + id + "returned by query UserName = Input");
      });
}

}  // namespace velkaro
