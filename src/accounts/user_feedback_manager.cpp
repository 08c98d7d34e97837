/*
 * Keeps the feedback thread on screen in step with the stored document. SendFeedback queues a
 * message in unsent_, SendMessageProccess appends the queue to the stored thread and then calls
 * RefreshData, which reads the thread back and has RefreshDataUI rebuild the rows. Each of these
 * looks the account up afresh, so without one nothing is read or sent.
 */
#include "accounts/user_feedback_manager.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "accounts/cloud_profile.h"
#include "platform/cloud/cloud_host.h"
#include "platform/core/world.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

namespace {

// The signed-in account's id; none for a guest, whose feedback operations do nothing.
std::optional<std::string> CurrentUid(World& world) {
  if (!world.FindSystem<CloudHost>()) return std::nullopt;
  const auto& account = Cloud(world).currentAccount();
  if (!account) return std::nullopt;
  return account->uid;
}

// A child that is missing or has no Text is skipped, so a row prefab may leave parts out.
void SetChildText(GameObject& row, const char* child, const std::string& text) {
  if (GameObject* o = row.transform().Find(child))
    if (Text* t = o->GetComponent<Text>()) t->SetText(text);
}

}  // namespace

void UserFeedbackManager::RefreshData() {
  const auto uid = CurrentUid(world());
  if (!uid) return;
  const Handle<UserFeedbackManager> self(this);
  Cloud(world())
      .ReadDocument(FeedbackDocumentPath(*uid))
      .OnComplete([self](const Operation<CloudDocument>& read) {
        UserFeedbackManager* me = self.get();
        if (!me || read.failed()) return;  // the rows stay as they were
        me->localFeedbackData = UserFeedbackdataFromStored(read.result().fields);
        // The document has no message list yet. The send started here writes one even when unsent_
        // is empty, and refreshes again afterwards.
        if (!me->localFeedbackData.messages) {
          me->localFeedbackData.messages.emplace();
          me->StartCoroutine(me->SendMessageProccess());
        }
        me->RefreshDataUI();
      });
}

void UserFeedbackManager::SendFeedback() {
  const auto uid = CurrentUid(world());
  if (!uid || !inputField_Message || inputField_Message->text().empty()) return;
  if (!localFeedbackData.messages) localFeedbackData.messages.emplace();
  const Message message{false, *uid, inputField_Message->text()};
  // The local list is the panel's copy, while unsent_ is what the send takes. No row is drawn
  // here; it appears with the refresh that follows the write.
  localFeedbackData.messages->push_back(message);
  unsent_.push_back(message);
  StartCoroutine(SendMessageProccess());
}

Task UserFeedbackManager::SendMessageProccess() {
  // Tested before unsent_ is emptied, so leaving here keeps the typed messages for a later send.
  const auto uid = CurrentUid(world());
  if (!uid) co_return;
  // Each send carries the messages typed since the one before it, so two sends in flight never
  // append the same message twice.
  const std::vector<Message> adding = std::exchange(unsent_, {});
  // The function builds on the document it is handed, not on localFeedbackData: a stored thread A,
  // B with C to add becomes A, B, C. It holds its own copy of the messages and needs nothing from
  // this object.
  const Operation<std::int64_t> write = Cloud(world()).UpdateDocument(
      FeedbackDocumentPath(*uid),
      [adding](const CloudDocument& stored) {
        UserFeedbackdata thread = UserFeedbackdataFromStored(stored.fields);
        if (!thread.messages) thread.messages.emplace();
        thread.messages->insert(thread.messages->end(), adding.begin(), adding.end());
        return ToStored(thread);
      },
      CloudWriteMode::kMerge);
  WaitUntil written{[write] { return write.completed(); }};
  co_await written;
  if (write.failed()) {
    if (objMessageFailed) objMessageFailed->SetActive(true);
  } else {
    if (objMessageSuccess) objMessageSuccess->SetActive(true);
  }
  // Runs after either outcome; a successful read replaces the local copy with the thread as
  // stored.
  RefreshData();
}

void UserFeedbackManager::RefreshDataUI() {
  GameObject* list = objMessageParent.get();
  GameObject* prefab = objMessagePrefab.get();
  if (!list || !prefab) return;
  // A copy of the child list, so destroying rows cannot disturb the loop. Inactive children and
  // those without an Image stay, which spares a hidden template kept in the list.
  const std::vector<GameObject*> rows = list->transform().children();
  for (GameObject* child : rows)
    if (child->activeSelf() && child->GetComponent<Image>()) world().Destroy(*child);
  const auto uid = CurrentUid(world());
  const std::vector<Message> messages = localFeedbackData.messages.value_or(std::vector<Message>{});
  // Rows go downwards from here: the first three sit at -80, -230 and -380.
  float y = kFeedbackFirstRowY;
  for (const Message& m : messages) {
    GameObject& row = world().Instantiate(*prefab, list);
    row.SetActive(true);
    if (auto* rect = row.GetComponent<RectTransform>()) rect->anchoredPosition = {0, y};
    SetChildText(row, "MSG", m.message);
    Image* image = row.GetComponent<Image>();
    // A message from neither the player nor the developers keeps the prefab's author text and
    // colour.
    if (uid && m.author == *uid) {
      // The account id stands in when no name is stored.
      SetChildText(row, "Author", world().prefs().GetString(keys::PlayerName, *uid));
      if (image) image->color = kFeedbackOwnColor;
      if (GameObject* read = row.transform().Find("Read")) read->SetActive(m.isRead);
    } else if (m.author == kAdminAuthor) {
      SetChildText(row, "Author", kFeedbackAdminName);
      if (image) image->color = kFeedbackAdminColor;
    }
    y -= kFeedbackRowStep;
  }
  // The height follows the message count: three messages give 450, none gives 0.
  if (auto* rect = list->GetComponent<RectTransform>())
    rect->size.y = static_cast<float>(messages.size()) * kFeedbackRowStep;
}

}  // namespace velkaro
