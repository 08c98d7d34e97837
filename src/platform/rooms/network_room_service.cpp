#include "platform/rooms/network_room_service.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <stdexcept>

#include "base/format.h"
#include "platform/core/world.h"
#include "protocol/rooms/room_codec.h"
#include "server/rooms/background_room_server.h"

namespace velkaro {

using namespace velkaro::rooms;

static_assert(room_refusal::kNoSuchRoom == static_cast<std::int16_t>(Refusal::kNoSuchRoom));
static_assert(room_refusal::kRoomClosed == static_cast<std::int16_t>(Refusal::kRoomClosed));
static_assert(room_refusal::kRoomFull == static_cast<std::int16_t>(Refusal::kRoomFull));
static_assert(room_refusal::kRoomCodeInUse == static_cast<std::int16_t>(Refusal::kRoomCodeInUse));

namespace {

bool InitialiseEnet() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = enet_initialize() == 0; });
  return ok;
}

RpcArg FromWire(const CallArg& a) {
  return std::visit([](const auto& v) { return RpcArg(v); }, a);
}
CallArg ArgToWire(const RpcArg& a) {
  return std::visit([](const auto& v) { return CallArg(v); }, a);
}

}  // namespace

template <class F>
void NetworkRoomService::Notify(F&& f) {
  // A receiver may add or remove receivers (a scene reload): walk a copy, skipping removed ones.
  const std::vector<RoomCallbacks*> snapshot = callbacks_;
  for (RoomCallbacks* c : snapshot)
    if (std::find(callbacks_.begin(), callbacks_.end(), c) != callbacks_.end()) f(*c);
}

double NetworkRoomService::SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// --- the ENet connection -----------------------------------------------------------------------

struct NetworkRoomService::Transport {
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  bool up = false;
  // Events taken from ENet while waiting for an answer (AwaitAnswer), delivered by the next Poll.
  std::deque<ENetEvent> inbox;

  ~Transport() {
    for (ENetEvent& e : inbox)
      if (e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
    if (peer && up) {
      enet_peer_disconnect_now(peer, 0);
    }
    if (host) enet_host_destroy(host);
  }
  bool Connect(const std::string& hostName, std::uint16_t port) {
    if (!InitialiseEnet()) return false;
    host = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
    if (!host) return false;
    ENetAddress address{};
    if (enet_address_set_host_ip(&address, hostName.c_str()) != 0 &&
        enet_address_set_host(&address, hostName.c_str()) != 0)
      return false;
    address.port = port;
    peer = enet_host_connect(host, &address, kChannelCount, 0);
    if (!peer) return false;
    // A server that does not answer is reported within seconds, not ENet's half a minute.
    enet_peer_timeout(peer, 0, 3000, 6000);
    return true;
  }
  void Send(const Bytes& bytes, Channel channel) {
    if (!peer || !up) return;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(),
                                            channel == Channel::kReliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (enet_peer_send(peer, static_cast<enet_uint8>(channel), packet) != 0) enet_packet_destroy(packet);
  }
};

NetworkRoomService::NetworkRoomService(World& world, RoomSettings settings)
    : world_(world), settings_(std::move(settings)) {}

NetworkRoomService::~NetworkRoomService() {
  if (transport_ && transport_->host && transport_->up) {
    // What this client sent last (a finish, say) must reach the server before the goodbye: a
    // disconnect that arrives with it makes the server drop what it has not handed on yet. So
    // the goodbye goes once everything queued is acknowledged, and the client waits a moment
    // for it to be taken.
    enet_peer_disconnect_later(transport_->peer, 0);
    const auto until = std::chrono::steady_clock::now() + kGoodbyeWait;
    ENetEvent event;
    while (std::chrono::steady_clock::now() < until && enet_host_service(transport_->host, &event, 10) >= 0) {
      if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
      if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
        transport_->up = false;
        break;
      }
    }
  }
  transport_.reset();
  embedded_.reset();
}

// --- connection --------------------------------------------------------------------------------

bool NetworkRoomService::ConnectUsingSettings() {
  if (state_ != ClientState::kDisconnected) return false;
  std::string address = settings_.server;
  if (address.empty()) {
    if (!embedded_) {
      // The bind is the probe: when this machine's port is free nobody serves rooms here, so this
      // game does; when it is taken, the server holding it is the one to join. A private server
      // binds loopback on a port of the system's choosing.
      ServerOptions options;
      options.host = settings_.isPrivate() ? "127.0.0.1" : "0.0.0.0";
      options.port = settings_.port;
      options.core.advertise = "127.0.0.1:" + FormatInt(settings_.port);
      try {
        std::weak_ptr<MainThreadQueue> queue = world_.mainThread();
        World* world = &world_;
        // From the server's thread: the line reaches the game's log on the main thread. A private
        // server's lines stay out of it: some answer nothing the client waits for, so the frame
        // they would land in depends on the threads' timing.
        BackgroundRoomServer::LineSink sink;
        if (!settings_.isPrivate())
          sink = [queue, world](std::string_view line) {
            if (auto q = queue.lock())
              q->Post([world, text = std::string(line)] { world->log().Write("rooms: " + text); });
          };
        embedded_ = std::make_unique<BackgroundRoomServer>(options, std::move(sink));
        // A private server's port changes from run to run; the log does not say it, so the same
        // run gives the same log.
        world_.log().Write(settings_.isPrivate()
                               ? std::string("Room server started in this game, for it alone")
                               : "Room server started in this game on port " + FormatInt(settings_.port));
      } catch (const std::runtime_error&) {
        // Taken: another game or a velkaro-rooms on this machine.
      }
    }
    address =
        "127.0.0.1:" + FormatInt(embedded_ && settings_.isPrivate() ? embedded_->port() : settings_.port);
  }
  return StartConnect(address);
}

bool NetworkRoomService::StartConnect(const std::string& address) {
  std::string host;
  std::uint16_t port = 0;
  if (!ParseHostPort(address, host, port) || port == 0) {
    world_.log().Write("Room server address \"" + address + "\" is not HOST:PORT");
    return false;
  }
  transport_ = std::make_unique<Transport>();
  if (!transport_->Connect(host, port)) {
    transport_.reset();
    world_.log().Write("Cannot reach the room server at " + address);
    return false;
  }
  address_ = address;
  state_ = ClientState::kConnectingToMaster;
  awaiting_ = 1;  // connected, or not
  return true;
}

void NetworkRoomService::Disconnect() {
  if (!transport_) return;
  if (transport_->up) {
    state_ = ClientState::kDisconnecting;
    enet_peer_disconnect(transport_->peer, 0);
    ++awaiting_;
  } else {
    OnTransportDown("the connection was given up");
  }
}

bool NetworkRoomService::IsConnectedAndReady() const {
  return state_ == ClientState::kConnectedToMaster || state_ == ClientState::kJoinedLobby ||
         state_ == ClientState::kJoined;
}

int NetworkRoomService::Ping() const {
  return transport_ && transport_->up ? static_cast<int>(transport_->peer->roundTripTime) : 0;
}

void NetworkRoomService::SetNickName(std::string_view name) {
  if (const char* problem = NameProblem(name)) {
    world_.log().Write("Display name \"" + std::string(name) + "\" not used: " + problem);
    return;
  }
  nickname_ = std::string(name);
  if (IsConnectedAndReady() || state_ == ClientState::kJoining) Send(SetName{nickname_});
  if (RoomMember* m = InRoom() ? FindMember(me_) : nullptr) m->nickname = nickname_;
}

void NetworkRoomService::OnTransportUp() {
  transport_->up = true;
  // Room traffic is small and steady; ENet's throttle would only drop poses under load.
  enet_peer_throttle_configure(transport_->peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, 0, 0);
  state_ = ClientState::kAuthenticating;
  // After a redirect this is the same session going on at the room's shard: nothing to announce.
  if (pending_ != Pending::kJoin) Notify([](RoomCallbacks& c) { c.OnConnected(); });
  // Before a name is set the server still needs one.
  Send(Hello{kProtocolVersion, nickname_.empty() ? "Player" : nickname_});
  ++awaiting_;
}

void NetworkRoomService::OnTransportDown(const std::string& cause) {
  transport_.reset();
  awaiting_ = 0;
  ClearRoom();
  if (redirecting_) {
    // The old shard let go; the room's own shard is next.
    redirecting_ = false;
    const Redirect redirect = std::get<Redirect>(pendingRequest_);
    pendingRequest_ = rooms::JoinRoom{redirect.room, {}};
    if (StartConnect(redirect.address)) {
      pending_ = Pending::kJoin;
      return;
    }
  }
  state_ = ClientState::kDisconnected;
  pending_ = Pending::kNone;
  world_.log().Write("Disconnected from the room server: " + cause);
  Notify([&](RoomCallbacks& c) { c.OnDisconnected(cause); });
}

void NetworkRoomService::Send(const Message& m) {
  if (transport_) transport_->Send(Encode(m), ChannelOf(m));
}

void NetworkRoomService::Poll() {
  // The scene asked for last frame has loaded by now: copies may be built into it.
  const bool loadedSinceLastPoll = loadPending_;
  loadPending_ = false;
  // What AwaitAnswer took first. Each event may end the connection (and with it the transport and
  // its inbox): look it up every time.
  while (transport_ && !transport_->inbox.empty()) {
    const ENetEvent event = transport_->inbox.front();
    transport_->inbox.pop_front();
    OnEvent(event);
  }
  // Paced, only what AwaitAnswer gathered counts, so when a message arrives never decides which
  // frame hears it; otherwise whatever has come in by now.
  ENetEvent event;
  while (!paced_ && transport_ && enet_host_service(transport_->host, &event, 0) > 0) OnEvent(event);
  if (!loadedSinceLastPoll && !loadPending_) BuildCopies();
  DeliverHeld();
  MoveCopies();
  SendPoses();
  if (transport_) enet_host_flush(transport_->host);
}

void NetworkRoomService::OnEvent(const ENetEvent& event) {
  switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT:
      OnTransportUp();
      break;
    case ENET_EVENT_TYPE_RECEIVE: {
      Decoded d = Decode(std::span(event.packet->data, event.packet->dataLength));
      enet_packet_destroy(event.packet);
      if (!d.message)
        world_.log().Write("Room server message dropped: " + d.error);
      else if (IsClientKind(d.message->index()))
        world_.log().Write(std::string("Room server message dropped: a client's ") +
                           KindName(d.message->index()));
      else
        OnMessage(std::move(*d.message));
      break;
    }
    case ENET_EVENT_TYPE_DISCONNECT:
      OnTransportDown(transport_->up ? "the server closed the connection or stopped answering"
                                     : "no room server answered at " + address_);
      break;
    case ENET_EVENT_TYPE_NONE:
      break;
  }
}

void NetworkRoomService::Gather(const ENetEvent& event) {
  transport_->inbox.push_back(event);
  if (event.type == ENET_EVENT_TYPE_CONNECT) {
    if (awaiting_ > 0) --awaiting_;
    return;
  }
  if (event.type != ENET_EVENT_TYPE_RECEIVE) {
    awaiting_ = 0;  // gone: nothing more will come on this connection
    return;
  }
  const Decoded d = Decode(std::span(event.packet->data, event.packet->dataLength));
  if (!d.message || awaiting_ == 0) return;
  const std::size_t kind = d.message->index();
  bool answer = kind == KindOf<Welcome>() || kind == KindOf<Refused>() || kind == KindOf<LobbyJoined>() ||
                kind == KindOf<RoomEntered>() || kind == KindOf<Redirect>() || kind == KindOf<RoomLeft>();
  if (const auto* changed = std::get_if<PropertiesChanged>(&*d.message)) answer = changed->sender == me_;
  if (answer) --awaiting_;
}

void NetworkRoomService::AwaitAnswer(double seconds) {
  paced_ = true;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  ENetEvent event;
  while (transport_ && awaiting_ > 0 && std::chrono::steady_clock::now() < until)
    if (enet_host_service(transport_->host, &event, 5) > 0) Gather(event);
  // And whatever else has come (other members' doings) by now.
  while (transport_ && enet_host_service(transport_->host, &event, 0) > 0) Gather(event);
}

// --- messages from the server ------------------------------------------------------------------

void NetworkRoomService::OnMessage(Message&& message) {
  std::visit(
      [&](auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, Welcome>) {
          state_ = ClientState::kConnectedToMaster;
          world_.log().Write(settings_.isPrivate() ? std::string("Connected to this game's own room server")
                                                   : "Connected to the room server at " + address_);
          if (pending_ != Pending::kJoin) Notify([](RoomCallbacks& c) { c.OnConnectedToMaster(); });
          if (pending_ == Pending::kJoin) {
            // After a redirect: the join the old shard could not serve.
            state_ = ClientState::kJoining;
            auto& join = std::get<rooms::JoinRoom>(pendingRequest_);
            ToWire(ownTable_, join.own, "own properties");
            Send(join);
            ++awaiting_;
          }
        } else if constexpr (std::is_same_v<T, Refused>) {
          OnRefused(m);
        } else if constexpr (std::is_same_v<T, LobbyJoined>) {
          state_ = ClientState::kJoinedLobby;
          Notify([](RoomCallbacks& c) { c.OnJoinedLobby(); });
        } else if constexpr (std::is_same_v<T, RoomEntered>) {
          OnEntered(m);
        } else if constexpr (std::is_same_v<T, Redirect>) {
          OnRedirect(m);
        } else if constexpr (std::is_same_v<T, RoomLeft>) {
          ClearRoom();
          state_ = ClientState::kConnectedToMaster;
          Notify([](RoomCallbacks& c) { c.OnLeftRoom(); });
        } else if constexpr (std::is_same_v<T, MemberEntered>) {
          if (!InRoom()) return;
          RoomMember member{m.member.number, m.member.name, ToTable(m.member.properties)};
          auto at = std::find_if(members_.begin(), members_.end(),
                                 [&](const RoomMember& x) { return x.number > member.number; });
          members_.insert(at, member);
          Notify([&](RoomCallbacks& c) { c.OnPlayerEnteredRoom(member); });
        } else if constexpr (std::is_same_v<T, MemberLeft>) {
          if (!InRoom()) return;
          auto it = std::find_if(members_.begin(), members_.end(),
                                 [&](const RoomMember& x) { return x.number == m.number; });
          if (it == members_.end()) return;
          const RoomMember gone = *it;
          members_.erase(it);
          Notify([&](RoomCallbacks& c) { c.OnPlayerLeftRoom(gone); });
        } else if constexpr (std::is_same_v<T, MasterChanged>) {
          if (!InRoom()) return;
          master_ = m.master;
          Notify([&](RoomCallbacks& c) { c.OnMasterClientSwitched(m.master); });
        } else if constexpr (std::is_same_v<T, MemberRenamed>) {
          if (RoomMember* member = InRoom() ? FindMember(m.number) : nullptr) member->nickname = m.name;
        } else if constexpr (std::is_same_v<T, PropertiesChanged>) {
          if (!InRoom()) return;
          const RoomProperties changes = ToTable(m.changes);
          if (m.target == 0) {
            for (const auto& [k, v] : changes) roomTable_.insert_or_assign(k, v);
            Notify([&](RoomCallbacks& c) { c.OnRoomPropertiesUpdate(changes); });
          } else if (RoomMember* member = FindMember(m.target)) {
            for (const auto& [k, v] : changes) member->properties.insert_or_assign(k, v);
            Notify([&](RoomCallbacks& c) { c.OnPlayerPropertiesUpdate(m.target, changes); });
          }
        } else if constexpr (std::is_same_v<T, CallDelivered>) {
          if (InRoom()) {
            const RpcArg arg = FromWire(m.arg);
            // Older calls still waiting for their receiver go first.
            DeliverHeld();
            if (!Deliver(m.view, m.method, arg, m.sender)) Hold(m.view, m.method, arg, m.sender);
          }
        } else if constexpr (std::is_same_v<T, SceneChanged>) {
          if (InRoom() && syncScene_) {
            held_.clear();
            world_.LoadScene(m.scene);
            loadPending_ = true;
          }
        } else if constexpr (std::is_same_v<T, ObjectCreated>) {
          if (InRoom()) OnObjectCreated(m.object);
        } else if constexpr (std::is_same_v<T, ObjectDestroyed>) {
          if (InRoom()) OnObjectDestroyed(m.view);
        } else if constexpr (std::is_same_v<T, Transforms>) {
          if (InRoom()) OnTransforms(m);
        }
      },
      message);
}

void NetworkRoomService::OnRefused(const Refused& r) {
  const auto code = static_cast<std::int16_t>(r.code);
  if (r.request == KindOf<rooms::CreateRoom>() || r.request == KindOf<rooms::JoinRoom>()) {
    const bool create = r.request == KindOf<rooms::CreateRoom>();
    pending_ = Pending::kNone;
    if (state_ == ClientState::kJoining) state_ = ClientState::kConnectedToMaster;
    if (create)
      Notify([&](RoomCallbacks& c) { c.OnCreateRoomFailed(code, r.message); });
    else
      Notify([&](RoomCallbacks& c) { c.OnJoinRoomFailed(code, r.message); });
    return;
  }
  world_.log().Write(std::string("Room server refused ") + KindName(r.request) + " (" + FormatInt(code) +
                     "): " + r.message);
}

void NetworkRoomService::OnRedirect(const Redirect& r) {
  // The room is on another shard: leave this one and join there.
  world_.log().Write("Room " + r.room + " is on the room server at " + r.address);
  pendingRequest_ = r;
  redirecting_ = true;
  enet_peer_disconnect(transport_->peer, 0);
  state_ = ClientState::kConnectingToMaster;
}

void NetworkRoomService::OnEntered(RoomEntered& r) {
  pending_ = Pending::kNone;
  state_ = ClientState::kJoined;
  roomName_ = r.room;
  me_ = r.you;
  master_ = r.master;
  roomTable_ = ToTable(r.properties);
  members_.clear();
  for (const MemberInfo& m : r.members) members_.push_back({m.number, m.name, ToTable(m.properties)});
  owned_.clear();
  nextLocalView_ = 1;
  for (const ObjectInfo& o : r.objects) OnObjectCreated(o);
  if (r.created) Notify([](RoomCallbacks& c) { c.OnCreatedRoom(); });
  Notify([](RoomCallbacks& c) { c.OnJoinedRoom(); });
  // A member entering during a race goes to the race's scene.
  if (syncScene_ && r.scene >= 0 && r.scene != world_.activeScene()) {
    world_.LoadScene(r.scene);
    loadPending_ = true;
  }
}

void NetworkRoomService::ClearRoom() {
  if (RoomMember* self = me_ > 0 ? FindMember(me_) : nullptr) ownTable_ = self->properties;
  DestroyCopies();
  held_.clear();
  owned_.clear();
  members_.clear();
  roomTable_.clear();
  roomName_.clear();
  me_ = -1;
  master_ = 0;
}

// --- lobby and rooms ---------------------------------------------------------------------------

bool NetworkRoomService::JoinLobby() {
  if (state_ != ClientState::kConnectedToMaster && state_ != ClientState::kJoinedLobby) return false;
  state_ = ClientState::kJoiningLobby;
  Send(rooms::JoinLobby{});
  ++awaiting_;
  return true;
}

bool NetworkRoomService::CreateRoom(std::string_view name, const RoomOptions& options) {
  if (!IsConnectedAndReady() || InRoom()) return false;
  if (const char* problem = NameProblem(name)) {
    world_.log().Write("Room code \"" + std::string(name) + "\" not used: " + problem);
    return false;
  }
  rooms::CreateRoom m{std::string(name),
                      static_cast<std::uint8_t>(std::clamp(options.maxPlayers, 0, kMaxMembersPerRoom)),
                      options.isOpen,
                      options.isVisible,
                      {}};
  if (!ToWire(ownTable_, m.own, "own properties")) return false;
  pending_ = Pending::kCreate;
  pendingRequest_ = m;
  state_ = ClientState::kJoining;
  Send(m);
  ++awaiting_;
  return true;
}

bool NetworkRoomService::JoinRoom(std::string_view name) {
  if (!IsConnectedAndReady() || InRoom() || name.empty()) return false;
  if (const char* problem = NameProblem(name)) {
    world_.log().Write("Room code \"" + std::string(name) + "\" not used: " + problem);
    return false;
  }
  rooms::JoinRoom m{std::string(name), {}};
  if (!ToWire(ownTable_, m.own, "own properties")) return false;
  pending_ = Pending::kJoin;
  pendingRequest_ = m;
  state_ = ClientState::kJoining;
  Send(m);
  ++awaiting_;
  return true;
}

void NetworkRoomService::LeaveRoom(bool becomeInactive) {
  if (state_ != ClientState::kJoined) return;
  state_ = ClientState::kLeaving;
  Send(rooms::LeaveRoom{becomeInactive});
  ++awaiting_;
}

void NetworkRoomService::SetRoomOpen(bool open) {
  if (IsMasterClient()) Send(SetRoomFlags{open, true});
}

void NetworkRoomService::LoadLevel(int scene) {
  if (InRoom() && !IsMasterClient()) return;
  held_.clear();
  if (InRoom()) {
    Send(LoadScene{scene});
    // On its way now, not after this client has built the scene: the members build theirs
    // meanwhile, and the countdown that starts with the scene finds them ready.
    if (transport_) enet_host_flush(transport_->host);
  }
  world_.LoadScene(scene);
  loadPending_ = true;
}

// --- tables ------------------------------------------------------------------------------------

RoomMember* NetworkRoomService::FindMember(int number) {
  for (RoomMember& m : members_)
    if (m.number == number) return &m;
  return nullptr;
}

std::vector<RoomMember> NetworkRoomService::Members() const {
  return InRoom() ? members_ : std::vector<RoomMember>{};
}

RoomProperties NetworkRoomService::ToTable(const rooms::Properties& p) {
  RoomProperties table;
  for (const auto& [key, value] : p)
    table.insert_or_assign(key, std::visit([](auto v) { return RoomValue(v); }, value));
  return table;
}

bool NetworkRoomService::ToWire(const RoomProperties& table, rooms::Properties& out, const char* what) {
  out.clear();
  if (table.size() > kMaxPropertiesPerTable) {
    world_.log().Write(std::string("Room ") + what + " not sent: more than 64 properties");
    return false;
  }
  for (const auto& [key, value] : table) {
    if (key.empty() || key.size() > kMaxKeyBytes) {
      world_.log().Write(std::string("Room ") + what + " not sent: the key \"" + key +
                         "\" is empty or over 32 bytes");
      return false;
    }
    out.emplace_back(key, std::visit([](auto v) { return rooms::Value(v); }, value));
  }
  return true;
}

void NetworkRoomService::LocalWriteProperty(int memberNumber, std::string_view key, RoomValue value) {
  if (memberNumber == LocalMemberNumber() && !InRoom()) {
    ownTable_.insert_or_assign(std::string(key), value);
    return;
  }
  if (RoomMember* m = InRoom() ? FindMember(memberNumber) : nullptr)
    m->properties.insert_or_assign(std::string(key), value);
}

void NetworkRoomService::PublishRoomProperties(const RoomProperties& changes) {
  if (!IsMasterClient()) return;
  SetProperties m{0, {}};
  if (ToWire(changes, m.changes, "properties")) {
    Send(m);
    ++awaiting_;
  }
}

void NetworkRoomService::PublishLocalProperties(const RoomProperties& changes) {
  if (!InRoom()) {
    for (const auto& [k, v] : changes) ownTable_.insert_or_assign(k, v);
    return;
  }
  SetProperties m{me_, {}};
  if (ToWire(changes, m.changes, "properties")) {
    Send(m);
    ++awaiting_;
  }
}

// --- calls -------------------------------------------------------------------------------------

void NetworkRoomService::SendRpc(int viewId, std::string_view method, RpcArg arg) {
  if (InRoom()) {
    const auto* text = std::get_if<std::string>(&arg);
    if (method.empty() || method.size() > kMaxMethodBytes || (text && text->size() > kMaxTextBytes))
      world_.log().Write("Remote call " + std::string(method) + " not sent: its name or text is too long");
    else
      Send(SendCall{viewId, std::string(method), ArgToWire(arg)});
  }
  Deliver(viewId, std::string(method), arg, LocalMemberNumber());
}

bool NetworkRoomService::Deliver(int viewId, const std::string& method, const RpcArg& arg, int sender) {
  // A handler may add or remove handlers: walk a snapshot of ids, looking each up again.
  std::vector<int> ids;
  for (const HandlerEntry& e : handlers_)
    if (e.viewId == viewId && e.method == method) ids.push_back(e.id);
  if (ids.empty()) return false;
  for (int id : ids) {
    auto it =
        std::find_if(handlers_.begin(), handlers_.end(), [id](const HandlerEntry& e) { return e.id == id; });
    if (it == handlers_.end()) continue;
    RpcHandler handler = it->handler;
    handler(arg, sender);
  }
  return true;
}

void NetworkRoomService::Hold(int viewId, const std::string& method, const RpcArg& arg, int sender) {
  if (held_.size() >= kMaxHeldCalls) held_.pop_front();
  held_.push_back({viewId, method, arg, sender, SteadySeconds()});
}

void NetworkRoomService::DeliverHeld() {
  if (held_.empty()) return;
  const double now = SteadySeconds();
  // A handler may load a scene or leave the room, which empties the list: take it first.
  std::deque<HeldCall> waiting;
  waiting.swap(held_);
  while (!waiting.empty()) {
    HeldCall call = std::move(waiting.front());
    waiting.pop_front();
    if (now - call.arrived > kHeldCallSeconds) continue;
    if (!InRoom() || Deliver(call.viewId, call.method, call.arg, call.sender)) continue;
    held_.push_back(std::move(call));
  }
}

int NetworkRoomService::AddRpcHandler(int viewId, std::string method, RpcHandler handler) {
  const int id = nextHandlerId_++;
  handlers_.push_back({id, viewId, std::move(method), std::move(handler)});
  return id;
}

void NetworkRoomService::RemoveRpcHandler(int handlerId) {
  std::erase_if(handlers_, [handlerId](const HandlerEntry& e) { return e.id == handlerId; });
}

}  // namespace velkaro
