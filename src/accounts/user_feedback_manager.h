// The feedback panel: the signed-in player's one thread with the developers. It downloads the
// thread, draws a row per message (the player's own in yellow with a read marker, the developers'
// answers in red under the game's name) and sends a new message by writing the thread back.
//
// A send appends the messages typed since the last download to the thread as it is stored at
// that moment (read, append, write on the version read), so an answer the developers added in
// between is kept rather than replaced by the panel's older copy.
#pragma once

#include <vector>

#include "base/handle.h"
#include "base/math.h"
#include "platform/core/object.h"
#include "platform/core/task.h"
#include "platform/ui/widgets.h"
#include "protocol/cloud/cloud_documents.h"

namespace velkaro {

// The message list's layout and colours.
inline constexpr float kFeedbackFirstRowY = -80;
inline constexpr float kFeedbackRowStep = 150;
inline constexpr Vec4 kFeedbackOwnColor{1, 235.0f / 255, 4.0f / 255, 1};
inline constexpr Vec4 kFeedbackAdminColor{1, 0, 0, 1};
// The developers' answers show under the game's name.
inline constexpr const char* kFeedbackAdminName = "Velkaro";

class UserFeedbackManager : public Component {
 public:
  UserFeedbackdata localFeedbackData;
  Handle<GameObject> objMessagePrefab;  // the row: an Image, and children "MSG", "Author", "Read"
  Handle<GameObject> objMessageParent;  // the list; rows are created in it
  Handle<InputField> inputField_Message;
  Handle<GameObject> objMessageFailed;
  Handle<GameObject> objMessageSuccess;

  void RefreshData();
  void SendFeedback();
  void RefreshDataUI();
  Task SendMessageProccess();

 private:
  std::vector<Message> unsent_;  // typed since the last download, not yet confirmed stored
};

}  // namespace velkaro
