/*
 * Turns button presses into requests to the room service, and the service's later callbacks into
 * what the lobby panels show. Start has to run first, because it registers this object for the
 * callbacks and for the two remote calls, the map and the chat line. The chosen map travels both
 * as a room property and as a call, so newcomers and present members each learn it. The game type
 * for the next scene is left in the saved profile, and the roster is rebuilt whole from the
 * service's member list.
 */
#include "online/network_manager.h"

#include <optional>
#include <string_view>

#include "content/map_list.h"
#include "garage/vehicle_selector.h"
#include "garage/widgets/avatars_static.h"
#include "platform/core/world.h"
#include "platform/rooms/room_service_host.h"
#include "race/vehicle_personalization.h"
#include "vocabulary/profile_keys.h"
#include "vocabulary/room_traffic.h"

namespace velkaro {

namespace {

namespace traffic = room_traffic;

// Room and member tables are filled by other clients too, so a value of another type counts as
// missing instead of throwing, as std::get would.
std::optional<std::int32_t> IntProperty(const RoomProperties& table, std::string_view key) {
  auto it = table.find(key);
  if (it == table.end()) return std::nullopt;
  if (const auto* v = std::get_if<std::int32_t>(&it->second)) return *v;
  return std::nullopt;
}

// The result points into `members`, so the caller must keep that vector alive while using it;
// WriteMessageFromPlayer holds its own copy for this.
const RoomMember* MemberNumbered(const std::vector<RoomMember>& members, int number) {
  for (const RoomMember& m : members)
    if (m.number == number) return &m;
  return nullptr;
}

// A missing child, or one without a Text, is skipped, so a prefab may leave out parts.
void SetChildText(GameObject& parent, std::string_view child, std::string_view text) {
  if (GameObject* o = parent.transform().Find(child))
    if (Text* t = o->GetComponent<Text>()) t->SetText(text);
}

void SetChildPicture(GameObject& parent, std::string_view child, const std::string& picture) {
  if (GameObject* o = parent.transform().Find(child))
    if (Image* i = o->GetComponent<Image>()) i->picture = picture;
}

// A member's avatar picture; the catalogue's placeholder when the member published none.
std::string AvatarOf(World& world, const RoomMember* member) {
  const auto avatar = member ? IntProperty(member->properties, traffic::PlayerAvatar) : std::nullopt;
  return avatar ? AvatarPicture(world, *avatar) : std::string(kPlaceholderPicture);
}

}  // namespace

std::string MakeRoomCode(Random& random) {
  static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string code;
  // The letters have indices 0 to 25, so this relies on Range leaving out its upper bound.
  for (int i = 0; i < 6; ++i) code += kLetters[static_cast<size_t>(random.Range(0, 26))];
  return code;
}

RoomService& NetworkManager::room() { return Rooms(world()); }

// --- start and rooms ---------------------------------------------------------------------------

void NetworkManager::Start() {
  // Taken before Hook(), which registers the receivers under this view's id.
  netView = GetComponent<NetworkIdentity>();
  Handle<NetworkManager>& instance = world().Instance<NetworkManager>();
  if (NetworkManager* older = instance.get(); older && older != this) {
    // Unhooked now, not at the end of the frame, so no call reaches both controllers.
    older->Unhook();
    world().Destroy(older->gameObject());
  }
  instance = this;
  // Comes before Connect(), so the callbacks of that connection find this object registered.
  Hook();

  RoomService& rooms = room();
  PrefsStore& prefs = world().prefs();
  std::string name = prefs.GetString(keys::PlayerName, "");
  // The made-up name is not written to the profile, so a nameless player may get another number at
  // the next start.
  if (name.empty()) name = "Player:" + std::to_string(world().random().Range(1000, 5000));
  rooms.SetNickName(name);
  // The room service speaks one wire form, so there is no serialisation to choose.
  rooms.SetAutomaticallySyncScene(true);
  Connect();
  world().DontDestroyOnLoad(gameObject());
  // Back in the start scene while still in a room (from a race): show the room, not an entry
  // panel that cannot create or join while in one.
  if (rooms.InRoom()) OnJoinedRoom();
}

void NetworkManager::OnDestroy() { Unhook(); }

void NetworkManager::Hook() {
  // A second registration would deliver each call twice, and every chat line would show twice.
  if (hooked_) return;
  hooked_ = true;
  RoomService& rooms = room();
  rooms.AddCallbacks(*this);
  const int view = netView ? netView->viewId : kNetworkManagerViewId;
  // The receivers capture a handle rather than `this`, so a call that arrives after this object is
  // gone finds it null and returns.
  Handle<NetworkManager> self(this);
  rpcHandlers_.push_back(
      rooms.AddRpcHandler(view, std::string(traffic::SetMap), [self](const RpcArg& arg, int sender) {
        if (!self) return;
        RoomService& rooms = self->room();
        // ChangeMap sends this call only from the master, so inside a room any other sender is
        // refused.
        if (rooms.InRoom() && sender != rooms.MasterClientNumber()) {
          self->world().log().Write("SetMap from member " + std::to_string(sender) +
                                    " ignored: only the room's master sets the map");
          return;
        }
        // Goes to SetMap and not ChangeMap, which on the master would publish and send the map all
        // over again.
        if (const auto* map = std::get_if<std::int32_t>(&arg))
          self->SetMap(*map);
        else
          self->world().log().Write("SetMap ignored: the map is not an integer");
      }));
  rpcHandlers_.push_back(rooms.AddRpcHandler(
      view, std::string(traffic::WriteMessageFromPlayer), [self](const RpcArg& arg, int sender) {
        if (!self) return;
        if (const auto* text = std::get_if<std::string>(&arg))
          self->WriteMessageFromPlayer(*text, sender);
        else
          self->world().log().Write("WriteMessageFromPlayer ignored: the message is not text");
      }));
}

void NetworkManager::Unhook() {
  if (!hooked_) return;
  hooked_ = false;
  // Looks the host up instead of using room(), because OnDestroy may run when the host is already
  // gone; then there is nothing left to unregister from.
  if (RoomServiceHost* host = world().FindSystem<RoomServiceHost>()) {
    host->service().RemoveCallbacks(*this);
    for (int id : rpcHandlers_) host->service().RemoveRpcHandler(id);
  }
  rpcHandlers_.clear();
}

void NetworkManager::Connect() { room().ConnectUsingSettings(); }

void NetworkManager::CreateRoom() {
  // Each press gets the full number of retries. The retries call RequestRoom directly, so they do
  // not reset the count.
  codeRetries_ = 0;
  RequestRoom();
}

bool NetworkManager::RequestRoom() {
  requestedCode_ = MakeRoomCode(world().random());
  RoomOptions options;
  options.maxPlayers = kRoomMaxPlayers;
  options.isOpen = true;
  options.isVisible = true;
  // The result tells only whether the request went out; a refusal by the service comes later,
  // through OnCreateRoomFailed.
  return room().CreateRoom(requestedCode_, options);
}

void NetworkManager::JoinRoom() {
  const std::string code = lobbyFields.inputField_Code ? lobbyFields.inputField_Code->text() : std::string();
  room().JoinRoom(code);
  PrefsStore& prefs = world().prefs();
  prefs.SetString(keys::CurrentGameType, game_mode::OnlinePrivateRace);
  prefs.Save();
}

void NetworkManager::LeaveRoom() { room().LeaveRoom(true); }

void NetworkManager::StartTheRace() {
  RoomService& rooms = room();
  if (!rooms.IsMasterClient()) return;
  PrefsStore& prefs = world().prefs();
  prefs.SetString(keys::CurrentGameType, game_mode::OnlinePrivateRace);
  prefs.Save();
  // The other members follow through the automatic scene sync turned on in Start. selectedMap is
  // already a scene build number, so nothing is added here.
  rooms.LoadLevel(lobbyFields.selectedMap);
}

void NetworkManager::StartPractice() {
  PrefsStore& prefs = world().prefs();
  prefs.SetString(keys::CurrentGameType, game_mode::Practice);
  prefs.Save();
  // Loaded through the world and not the room service, so no other member is taken along.
  world().LoadScene(lobbyPracticeFields.selectedMap);
}

// --- maps --------------------------------------------------------------------------------------

void NetworkManager::ChangeMap(int map) {
  SetMap(map);
  RoomService& rooms = room();
  if (!rooms.IsMasterClient()) return;
  // The property is for members who join later and read it in OnJoinedRoom; the call is for those
  // already in the room, since no callback here reacts to a changed property.
  rooms.PublishRoomProperties({{std::string(traffic::Map), std::int32_t{map}}});
  rooms.SendRpc(netView ? netView->viewId : kNetworkManagerViewId, traffic::SetMap, std::int32_t{map});
}

void NetworkManager::SetMap(int map) {
  if (const MapEntry* entry = FindMap(map); entry && lobbyFields.txtMap)
    lobbyFields.txtMap->SetText(entry->name);
  // Stored as a scene build number, not as the map id: id 0 gives 2, id 3 gives 5.
  lobbyFields.selectedMap = SceneForMap(map);
}

void NetworkManager::SetPracticeMap(int map) {
  if (const MapEntry* entry = FindMap(map); entry && lobbyPracticeFields.txtMap)
    lobbyPracticeFields.txtMap->SetText(entry->name);
  lobbyPracticeFields.selectedMap = SceneForMap(map);
}

// --- roster and chat ---------------------------------------------------------------------------

void NetworkManager::UpdatePlayerData() {
  PrefsStore& prefs = world().prefs();
  // Picks the car whose paint is published. It stays 0 without a selector or with a position
  // outside the list, becomes the position for a listed car, and then that car's ID if it has a
  // VehiclePersonalization.
  int carOnShow = 0;
  if (VehicleSelector* selector = vehicleSelector.get()) {
    const int at = selector->selectedCar;
    if (at >= 0 && static_cast<size_t>(at) < selector->cars.size()) {
      carOnShow = at;
      if (GameObject* car = selector->cars[static_cast<size_t>(at)].get())
        if (const auto* personalization = car->GetComponent<VehiclePersonalization>())
          carOnShow = personalization->ID;
    }
  }
  // PlayerLevel goes out as the stored points, not as a level; RefreshOnlinePlayers converts them
  // with LevelOf. A key the profile lacks is published as 0.
  room().PublishLocalProperties({
      {std::string(traffic::PlayerLevel), prefs.GetInt(keys::PlayerLevel, 0)},
      {std::string(traffic::PlayerAvatar), prefs.GetInt(keys::PlayerAvatar, 0)},
      {std::string(traffic::PlayerCar), prefs.GetInt(keys::SelectedCar, 0)},
      {std::string(traffic::BodyCamo), prefs.GetInt(CarCamoKey(carOnShow), 0)},
  });
}

void NetworkManager::RefreshOnlinePlayers() {
  RoomService& rooms = room();
  const std::vector<RoomMember> members = rooms.Members();
  if (RectTransform* parent = lobbyFields.objOnlineUserParent.get()) {
    // The rows and their pictures carry images; the container itself carries none.
    std::vector<Image*> images;
    // Old rows are found only through their images, so a row prefab needs an Image on its root;
    // otherwise the row itself would stay behind. Destruction waits for the end of the frame, so
    // the collected pointers hold while the loop reaches children of rows already marked.
    parent->gameObject().GetComponentsInChildren<Image>(images, true);
    for (Image* image : images)
      if (&image->gameObject() != &parent->gameObject()) world().Destroy(image->gameObject());

    const RectTransform* prefab = lobbyFields.objOnlineUserPrefab.get();
    // Everyone's points are divided by the divisor in this player's own profile.
    const int divisor = world().prefs().GetInt(keys::PlayerLevelDevition, kDefaultLevelDivisor);
    const int master = rooms.MasterClientNumber();
    // Without a prefab the loop ends at once and the roster stays empty.
    for (size_t i = 0; prefab && i < members.size(); ++i) {
      const RoomMember& member = members[i];
      GameObject& row = world().Instantiate(prefab->gameObject(), &parent->gameObject());
      row.SetActive(true);
      // Row 0 sits at -30, row 1 at -90, row 2 at -150.
      row.GetComponent<RectTransform>()->anchoredPosition = {
          0, kRosterFirstRowY - kRosterRowStep * static_cast<float>(i)};
      SetChildText(row, "txtName", member.nickname);
      const int points = IntProperty(member.properties, traffic::PlayerLevel).value_or(0);
      SetChildText(row, "txtTag", std::to_string(LevelOf(points, divisor)));
      if (GameObject* badge = row.transform().Find("Master")) badge->SetActive(member.number == master);
      SetChildPicture(row, "Profile", AvatarOf(world(), &member));
      // The car the member has chosen, where the row has a place for it.
      const auto car = IntProperty(member.properties, traffic::PlayerCar);
      SetChildPicture(row, "Car", car ? CarIconPicture(world(), *car) : std::string(kPlaceholderPicture));
    }
  }
  // Worked out again on each rebuild, because both the member count and the master can change when
  // someone enters or leaves. It does not depend on the roster container being there.
  if (GameObject* start = lobbyFields.btnStartRace.get())
    start->SetActive(members.size() > 1 && rooms.IsMasterClient());
}

void NetworkManager::SendMessageToPlayers() {
  InputField* field = chatFields.inputField_MSG.get();
  if (!field) return;
  // No line is drawn here: the player's own message also comes back through
  // WriteMessageFromPlayer, which recognises it by the sender's number.
  if (!field->text().empty())
    room().SendRpc(netView ? netView->viewId : kNetworkManagerViewId, traffic::WriteMessageFromPlayer,
                   field->text());
  field->SetText("");
}

void NetworkManager::WriteMessageFromPlayer(const std::string& message, int sender) {
  RectTransform* parent = chatFields.objMessageParent.get();
  const RectTransform* prefab = chatFields.objMessagePrefab.get();
  // Outside the start scene there is no chat to show the line in; it is not kept.
  if (!parent || !prefab) return;
  RoomService& rooms = room();
  const std::vector<RoomMember> members = rooms.Members();
  const RoomMember* from = MemberNumbered(members, sender);

  // Counted before placing, so the first line sits at -80 and the second at -160. Lines are not
  // removed here, so the number also gives the length of the chat.
  messageCounts += 1;
  const float n = static_cast<float>(messageCounts);
  GameObject& line = world().Instantiate(prefab->gameObject(), &parent->gameObject());
  line.SetActive(true);
  line.GetComponent<RectTransform>()->anchoredPosition = {0, -kChatLineStep * n};
  SetChildPicture(line, "Profile", AvatarOf(world(), from));
  // A sender no longer in the room (gone before its line arrived) has no name to show; outside a
  // room the only sender is this player.
  const bool own = sender == rooms.LocalMemberNumber();
  SetChildText(line, "txtName", from ? from->nickname : own ? rooms.NickName() : std::string());
  SetChildText(line, "txtText", message);
  if (Image* background = line.GetComponent<Image>())
    background->color = own ? kOwnChatColor : kOtherChatColor;
  // The height leaves one spare step: 160 after one line, 240 after two. The container moves up by
  // exactly the newest line's depth (80, then 160), so that line stays at the same height on
  // screen while older ones scroll up.
  parent->size.y = kChatLineStep * n + kChatLineStep;
  parent->anchoredPosition = {0, kChatLineStep * n};
}

// --- notifications -----------------------------------------------------------------------------

void NetworkManager::OnConnected() {
  world().log().Write("Connected to the room service");
  room().JoinLobby();
}

void NetworkManager::OnConnectedToMaster() {
  world().log().Write("Connected To Master Server");
  room().JoinLobby();
}

void NetworkManager::OnCreatedRoom() {
  world().log().Write("Created Room");
  room().PublishRoomProperties({{std::string(traffic::Map), std::int32_t{0}}});
  if (GameObject* panel = lobbyFields.panelLobby.get()) panel->SetActive(true);
  // Publishing the property does not touch this client's own panel; ChangeMap also sets the map
  // name and the scene here.
  ChangeMap(0);
}

void NetworkManager::OnCreateRoomFailed(std::int16_t code, const std::string& message) {
  // Six letters give 300 million codes, so a taken one is bad luck: draw again.
  if (code == room_refusal::kRoomCodeInUse && codeRetries_ < kCodeRetries) {
    // Counted from CreateRoom, so the first code and five retries make at most six attempts.
    ++codeRetries_;
    // Copied first, because RequestRoom overwrites requestedCode_.
    const std::string taken = requestedCode_;
    // A retry that cannot even be sent falls through and is reported like any other refusal.
    if (RequestRoom()) {
      world().log().Write("Room code " + taken + " is taken; trying " + requestedCode_);
      return;
    }
  }
  world().log().Write("\nCreate Room Failed (" + std::to_string(code) + "): " + message);
  // Reloading puts the panels back to their initial state; in the start scene the controller
  // loaded with it then replaces this one.
  world().LoadScene(world().activeScene());
}

// Start also calls this when the player returns from a race still in the room, so it must work
// from the service's current state alone and not assume a fresh join.
void NetworkManager::OnJoinedRoom() {
  world().log().Write("Joined Room");
  RoomService& rooms = room();
  if (GameObject* panel = lobbyFields.panelLobby.get()) panel->SetActive(true);
  if (Text* code = lobbyFields.txtRoomCode.get()) code->SetText(rooms.RoomName());
  RefreshOnlinePlayers();
  // The creator's own "Map" comes back later; its map was set when the room was created.
  if (const auto map = IntProperty(rooms.RoomTable(), traffic::Map)) SetMap(*map);
}

void NetworkManager::OnJoinRoomFailed(std::int16_t code, const std::string& message) {
  world().log().Write("\nJoin Room Failed (" + std::to_string(code) + "): " + message);
  world().LoadScene(world().activeScene());
}

// This object outlives the start scene, so these notifications also arrive during a race, when
// there is no roster to fill. The rows are rebuilt on return, through Start and OnJoinedRoom.
void NetworkManager::OnPlayerEnteredRoom(const RoomMember&) {
  if (world().activeScene() == kStartScene) RefreshOnlinePlayers();
}

// The one who left may have been the master; the rebuild asks for the master again, which moves
// the badge and the start button.
void NetworkManager::OnPlayerLeftRoom(const RoomMember&) {
  if (world().activeScene() == kStartScene) RefreshOnlinePlayers();
}

// The roster rows stay in the hidden panel until RefreshOnlinePlayers clears them at the next
// join.
void NetworkManager::OnLeftRoom() {
  // Out of the room the lobby panel has nothing to show; the way back in is the online panel.
  if (GameObject* panel = lobbyFields.panelLobby.get()) panel->SetActive(false);
}

}  // namespace velkaro
