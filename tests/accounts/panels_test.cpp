// The start scene's account parts against a real service: the profile panel's numbers, the
// friends search's log lines, the feedback thread's rows (own, Admin and other authors, with the
// layout and colours) and an answer from the developers' side appearing after a refresh, and the
// local name panel.
#include <gtest/gtest.h>

#include "accounts/input_name_manager.h"
#include "accounts/player_firends_manager.h"
#include "accounts/player_profile_manager.h"
#include "accounts/user_feedback_manager.h"
#include "accounts_fixture.h"
#include "base/log.h"
#include "garage/widgets/avatars_static.h"
#include "platform/rooms/local_room_service.h"
#include "platform/rooms/room_service_host.h"
#include "platform/ui/rect_transform.h"
#include "switchable_proxy.h"

namespace velkaro::test {
namespace {

// Builds the UI elements each panel component is given, runs frames and reads back what they show.
// The profile panel needs just a bare World and its local store; the other tests use the accounts
// fixture, where a sign-in or guest entry usually comes first, then the component is added, its
// button methods are called, and rows, log lines or service documents are compared. The feedback
// tests share three helpers: Manager builds the panel with its row template, RefreshAndRead
// requests a download and waits for a row count, and Rows reads the visible rows in child order.
TEST(ProfilePanel, ShowsNameLevelAndProgressFromTheKeys) {
  struct Case {
    const char* what;
    // Without a value, none of the three keys is written, which is the case of a store that has
    // never held a player.
    std::optional<int> points;
    int level, progress;
    std::string xps;
  };
  // A level is 10000 points and progress is the remainder: 23456 gives level 2 with 3456 left,
  // 9999 is still level 0, and 10000 is level 1 with nothing left.
  const Case cases[] = {
      {"23456 points", 23456, 2, 3456, "3456/10000"},
      {"9999 points", 9999, 0, 9999, "9999/10000"},
      {"10000 points", 10000, 1, 0, "0/10000"},
      {"an empty store", std::nullopt, 0, 0, "0/10000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World world;
    AvatarsStatic& avatars = world.CreateObject("AvatarsStatic").AddComponent<AvatarsStatic>();
    // The stored avatar number indexes this list, so 2 shows "a2", and a missing key falls back to
    // the first picture.
    avatars.avatars = {"a0", "a1", "a2"};
    if (c.points) {
      world.prefs().SetInt(keys::PlayerLevel, *c.points);
      world.prefs().SetString(keys::PlayerName, "Ace");
      world.prefs().SetInt(keys::PlayerAvatar, 2);
    }
    GameObject& canvas = CreateCanvas(world).gameObject();
    PlayerProfileManager& p = world.CreateObject("profile").AddComponent<PlayerProfileManager>();
    auto& ui = p.UIElemets;
    // Each text starts as "x", so an empty name in the last row proves that the panel wrote it and
    // did not merely leave it alone.
    ui.txtbtnName = CreateText(world, "a", &canvas, {0, 0}, {10, 10}, "x");
    ui.txtName = CreateText(world, "b", &canvas, {0, 0}, {10, 10}, "x");
    ui.txtbtnLevel = CreateText(world, "c", &canvas, {0, 0}, {10, 10}, "x");
    ui.txtLevel = CreateText(world, "d", &canvas, {0, 0}, {10, 10}, "x");
    ui.txtLevelXPs = CreateText(world, "e", &canvas, {0, 0}, {10, 10}, "x");
    ui.sliderbtnLevel = CreateSlider(world, "f", &canvas, {0, 0}, {10, 10}, 0, 1);
    ui.sliderLevel = CreateSlider(world, "g", &canvas, {0, 0}, {10, 10}, 0, 1);
    ui.imgBtnAvatar = CreateImage(world, "h", &canvas, {0, 0}, {10, 10});
    ui.imgAvatar = CreateImage(world, "i", &canvas, {0, 0}, {10, 10});
    world.time().timeScale = 0;  // left paused by a race
    // This one frame has to both fill the panel and set the time scale back to 1, even though the
    // scale is 0 when it starts.
    world.Frame(1.0f / 60);
    EXPECT_EQ(ui.txtbtnName->text(), c.points ? "Ace" : "");
    EXPECT_EQ(ui.txtName->text(), ui.txtbtnName->text());
    EXPECT_EQ(ui.txtbtnLevel->text(), std::to_string(c.level));
    EXPECT_EQ(ui.txtLevel->text(), std::to_string(c.level));
    EXPECT_EQ(ui.txtLevelXPs->text(), c.xps);
    for (const Handle<Slider>& s : {ui.sliderbtnLevel, ui.sliderLevel}) {
      // The sliders are created with a range of 0 to 1, so the panel must set the maximum as well
      // as the value.
      EXPECT_EQ(s->maxValue(), 10000);
      EXPECT_EQ(s->value(), static_cast<float>(c.progress));
    }
    EXPECT_EQ(ui.imgAvatar->picture, c.points ? "a2" : "a0");
    EXPECT_EQ(ui.imgBtnAvatar->picture, ui.imgAvatar->picture);
    EXPECT_EQ(world.time().timeScale, 1);
  }
}

class Panels : public AccountsTest {
 protected:
  // A signed-in player in the start scene.
  void InStartSceneAs(const TestCloud::Player& p) {
    // The player needs a user name on the service, or the sign-in stops at the user-name panel. A
    // failed ASSERT here returns from this helper only; the calling test goes on.
    StartGame();
    SignIn(p.email);
    ASSERT_TRUE(InStartScene());
  }
};

TEST_F(Panels, FriendsSearchLogsEveryMatchAndNothingElse) {
  const TestCloud::Player me = VerifiedPlayer("Seeker");
  const TestCloud::Player other = VerifiedPlayer("Found");
  InStartSceneAs(me);
  // Capturing starts after the sign-in, so the lines belong to the searches and not to the login
  // flow.
  LogCapture log(game->log());
  GameObject& canvas = CreateCanvas(*game).gameObject();
  PlayerFirendsManager& friends = game->CreateObject("friends").AddComponent<PlayerFirendsManager>();
  friends.inputField_Search = CreateInputField(*game, "search", &canvas, {0, 0}, {10, 10});
  for (const char* name : {"Found", "found", "Nobody"}) {
    friends.inputField_Search->SetText(name);
    friends.FindPlayer();
    // Lets each query finish before the next name replaces the field's text.
    RunFor(0.2);
  }
  std::vector<std::string> found;
  for (const std::string& line : log.lines())
    if (line.rfind("Document ", 0) == 0) found.push_back(line);
  ASSERT_EQ(found.size(), 1u) << "an exact, case-sensitive match only";
  // The line is compared exactly as logged: no space follows the id, and "Input" is literal text,
  // not the name that was searched.
  EXPECT_EQ(found[0], "Document " + other.uid + "returned by query UserName = Input");
}

class Feedback : public Panels {
 protected:
  // The objects belong to the current World, so call this after the game has started; another
  // StartGame destroys them and leaves the returned reference dangling.
  UserFeedbackManager& Manager() {
    GameObject& canvas = CreateCanvas(*game).gameObject();
    UserFeedbackManager& m = game->CreateObject("feedback").AddComponent<UserFeedbackManager>();
    // The list starts with height 0, so the height checked later is the panel's own work.
    GameObject& list = CreateUiElement(*game, "list", &canvas, {0, 0}, {900, 0});
    m.objMessageParent = list;
    // The row template hangs under the canvas and not under the list, so Rows does not see it. Its
    // grey colour, "Someone" and active Read marker are recognisable defaults that show which
    // parts of a row the panel left untouched. Rows looks up the children by the names given here.
    Image& row = CreateImage(*game, "row", &canvas, {0, 0}, {900, 140});
    row.color = {0.2f, 0.2f, 0.2f, 1};
    CreateText(*game, "MSG", &row.gameObject(), {0, 0}, {10, 10}, "");
    CreateText(*game, "Author", &row.gameObject(), {0, 0}, {10, 10}, "Someone");
    CreateUiElement(*game, "Read", &row.gameObject(), {0, 0}, {10, 10});
    row.gameObject().SetActive(false);
    m.objMessagePrefab = row.gameObject();
    m.inputField_Message = CreateInputField(*game, "input", &canvas, {0, 0}, {10, 10});
    m.objMessageFailed = CreateUiElement(*game, "failed", &canvas, {0, 0}, {10, 10});
    m.objMessageSuccess = CreateUiElement(*game, "success", &canvas, {0, 0}, {10, 10});
    // Both result objects start hidden, so that either one showing later is a signal a test can
    // wait for.
    m.objMessageFailed->SetActive(false);
    m.objMessageSuccess->SetActive(false);
    game->CompleteCreation();
    return m;
  }
  // Copies of what one row shows, so a result stays usable after a redraw has destroyed the row's
  // objects.
  struct Row {
    Vec2 position;
    Vec4 color;
    std::string author, message;
    bool read;
  };
  std::vector<Row> Rows(const UserFeedbackManager& m) {
    std::vector<Row> rows;
    for (GameObject* r : m.objMessageParent->transform().children()) {
      // During a redraw the list can still hold rows already marked for destruction; counting them
      // would mix the old thread with the new one.
      if (r->isBeingDestroyed() || !r->activeSelf()) continue;
      rows.push_back({r->GetComponent<RectTransform>()->anchoredPosition, r->GetComponent<Image>()->color,
                      r->transform().Find("Author")->GetComponent<Text>()->text(),
                      r->transform().Find("MSG")->GetComponent<Text>()->text(),
                      r->transform().Find("Read")->activeSelf()});
    }
    return rows;
  }
  // The wait's result is dropped, so after 2 s of game time the caller gets whatever rows exist
  // and has to check the size. If the count already matches, the wait ends before a frame runs, so
  // this fits only a refresh that changes the number of rows.
  std::vector<Row> RefreshAndRead(UserFeedbackManager& m, std::size_t expected) {
    m.RefreshData();
    RunUntil([&] { return Rows(m).size() == expected; }, 2);
    return Rows(m);
  }
};

TEST_F(Feedback, RowsByAuthorWithTheLayoutAndColours) {
  const TestCloud::Player p = VerifiedPlayer("Writer");
  WriteDocument(
      p, "Feedbacks/" + p.uid,
      {{"messages", cloud::Json::array({{{"isRead", true}, {"author", p.uid}, {"message", "one"}},
                                        {{"isRead", false}, {"author", "Admin"}, {"message", "two"}},
                                        {{"isRead", false}, {"author", "someone-else"}, {"message", "three"}},
                                        {{"isRead", false}, {"author", p.uid}, {"message", "four"}}})}});
  InStartSceneAs(p);
  UserFeedbackManager& m = Manager();
  const std::vector<Row> rows = RefreshAndRead(m, 4);
  ASSERT_EQ(rows.size(), 4u);
  struct Expect {
    float y;
    Vec4 color;
    const char* author;
    const char* message;
    bool read;
  };
  const Vec4 yellow{1, 235.0f / 255, 4.0f / 255, 1}, red{1, 0, 0, 1}, templ{0.2f, 0.2f, 0.2f, 1};
  // Rows start at -80 and step down by 150, so the fourth is at -80 - 3 * 150 = -530; with a
  // height of 140 that leaves 10 between them. Only own rows set the marker from isRead: "two" and
  // "three" are stored as unread, yet keep the template's active marker.
  const Expect expected[] = {
      {-80, yellow, "Writer", "one", true},     // own, read
      {-230, red, "Velkaro", "two", true},      // the developers; the marker as the template has it
      {-380, templ, "Someone", "three", true},  // a third author keeps the template
      {-530, yellow, "Writer", "four", false},  // own, unread
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].position, (Vec2{0, expected[i].y}));
    EXPECT_EQ(rows[i].color, expected[i].color);
    EXPECT_EQ(rows[i].author, expected[i].author);
    EXPECT_EQ(rows[i].message, expected[i].message);
    EXPECT_EQ(rows[i].read, expected[i].read);
  }
  EXPECT_EQ(m.objMessageParent->GetComponent<RectTransform>()->size, (Vec2{900, 600}))
      << "four rows of 150, the width kept";

  // Without a stored name the own rows show the user id; the redraw replaces the rows.
  prefs().Clear();
  m.RefreshData();
  // There are four rows before and after the redraw, so the count alone would pass at once; the
  // changed author shows that the new rows have arrived.
  ASSERT_TRUE(RunUntil([&] {
    const std::vector<Row> now = Rows(m);
    return now.size() == 4 && now[0].author == p.uid;
  })) << Rows(m).size()
      << " rows";
  EXPECT_EQ(Rows(m)[3].author, p.uid);
  EXPECT_EQ(Rows(m)[1].author, "Velkaro");
}

TEST_F(Feedback, AFailedSendSaysSoKeepsTheTextAndTheStoredThreadStays) {
  // Only the game goes through the proxy. The fixture's own calls reach the service directly, so
  // documents can be written and read even while the game is cut off. The address must be set
  // before the sign-in helper starts the game.
  SwitchableProxy proxy(service.url());
  cloudUrl = proxy.url();
  const TestCloud::Player p = VerifiedPlayer("Offline");
  WriteDocument(
      p, "Feedbacks/" + p.uid,
      {{"messages", cloud::Json::array({{{"isRead", false}, {"author", p.uid}, {"message", "first"}}})}});
  InStartSceneAs(p);
  UserFeedbackManager& m = Manager();
  ASSERT_EQ(RefreshAndRead(m, 1).size(), 1u);

  // The connection drops only after one row is on screen, so there is something for the failed
  // download to leave standing.
  proxy.SetDown(true);
  m.inputField_Message->SetText("lost");
  m.SendFeedback();
  ASSERT_TRUE(RunUntil([&] { return m.objMessageFailed->activeSelf(); }));
  RunFor(0.5);  // the download that ends the send fails too: the rows stay
  EXPECT_FALSE(m.objMessageSuccess->activeSelf());
  ASSERT_EQ(Rows(m).size(), 1u);
  EXPECT_EQ(Rows(m)[0].message, "first");
  EXPECT_EQ(m.inputField_Message->text(), "lost") << "the player can send it again";

  // Back online: the stored thread replaces the local one; the unsent message is not in it.
  proxy.SetDown(false);
  m.RefreshData();
  // A fixed time, because the list shows one row before and after this refresh and a wait on the
  // count would end immediately.
  RunFor(0.5);
  ASSERT_EQ(Rows(m).size(), 1u);
  EXPECT_EQ(Rows(m)[0].message, "first");
  // Read from the service itself: the failed send left nothing behind there either.
  EXPECT_EQ(ReadDocument(p, "Feedbacks/" + p.uid)["messages"].size(), 1u);
}

TEST_F(Feedback, SendingAppendsKeepsAnAnswerAddedMeanwhileAndAFirstOpeningCreatesTheThread) {
  const TestCloud::Player p = VerifiedPlayer("Sender");
  InStartSceneAs(p);
  UserFeedbackManager& m = Manager();
  // The account has no feedback document yet, so this refresh has to create one; the success
  // object showing is the sign that it did.
  m.RefreshData();
  ASSERT_TRUE(RunUntil([&] { return m.objMessageSuccess->activeSelf(); }));
  EXPECT_TRUE(ReadDocument(p, "Feedbacks/" + p.uid)["messages"].is_array())
      << "the first opening made the thread";
  m.SendFeedback();  // empty input: nothing
  RunFor(0.2);
  EXPECT_TRUE(ReadDocument(p, "Feedbacks/" + p.uid)["messages"].empty());

  m.inputField_Message->SetText("The drift meter lags");
  m.SendFeedback();
  // No frame runs between the two calls, so the second send starts without waiting for the first
  // to be handled.
  m.SendFeedback();  // the same text twice: two messages
  EXPECT_EQ(m.inputField_Message->text(), "The drift meter lags") << "the field keeps its text";
  // The developers answer between the panel's download and its next send.
  const Reply answer = service.Call("POST", "/v1/admin/threads/" + p.uid + "/answers",
                                    cloud::Json{{"message", "Thanks, fixed"}}, service.admin_key());
  ASSERT_EQ(answer.status, 200) << answer.text;
  // Still no frame since the first two sends. Changing the field now also checks that each send
  // carries the text held at its own call, since the old text must arrive twice.
  m.inputField_Message->SetText("Great");
  m.SendFeedback();
  // Four rows: the repeated message twice, the answer, and "Great".
  const std::vector<Row> rows = RefreshAndRead(m, 4);
  ASSERT_EQ(rows.size(), 4u);
  std::vector<std::string> messages;
  for (const Row& r : rows) messages.push_back(r.message);
  // The first two sends landed before the answer or after it; the answer is never lost.
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "The drift meter lags"), 2);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "Thanks, fixed"), 1);
  EXPECT_EQ(messages.back(), "Great");
  for (const Row& r : rows)
    EXPECT_EQ(r.author, r.message == "Thanks, fixed" ? "Velkaro" : "Sender") << r.message;
}

TEST_F(Feedback, AGuestHasNoThread) {
  StartGame();
  Type(login().signUpFields.GuestUserName, "Bob");
  login().SignUpAsGuest();
  ASSERT_TRUE(RunUntil([&] { return InStartScene(); }));
  UserFeedbackManager& m = Manager();
  m.inputField_Message->SetText("hello");
  m.SendFeedback();
  m.RefreshData();
  // Nothing is expected to happen, so there is no condition to wait for. Neither result object may
  // show: for a guest, sending is neither a success nor a failure.
  RunFor(0.5);
  EXPECT_TRUE(Rows(m).empty());
  EXPECT_FALSE(m.objMessageSuccess->activeSelf());
  EXPECT_FALSE(m.objMessageFailed->activeSelf());
}

TEST_F(Panels, TheLocalNamePanelOpensWhileNoNameIsStoredAndOnlyANameClosesIt) {
  // StartGame adds no room service, and the nickname check below needs one, so it is added to the
  // World before the scene loads.
  beforeStart = [](World& w) { w.AddSystem<RoomServiceHost>(std::make_unique<LocalRoomService>()); };
  StartGame();
  GameObject& canvas = CreateCanvas(*game).gameObject();
  InputNameManager& names = game->CreateObject("names").AddComponent<InputNameManager>();
  GameObject& panel = CreateUiElement(*game, "inputNamePanel", &canvas, {0, 0}, {10, 10});
  // Hidden first, so its showing after a few frames is the component's doing. StartGame signs
  // nobody in, which leaves the name unset.
  panel.SetActive(false);
  names.inputNamePanel = panel;
  names.inputFieldName = CreateInputField(*game, "inputFieldName", &canvas, {0, 0}, {10, 10});
  RunFor(0.1);
  EXPECT_TRUE(panel.activeSelf()) << "no name stored: it opens by itself";
  names.btnCancel();
  EXPECT_TRUE(panel.activeSelf()) << "and cannot be dismissed";
  names.btnOK();  // empty entry: nothing
  EXPECT_TRUE(panel.activeSelf());
  names.inputFieldName->SetText("Local");
  names.btnOK();
  EXPECT_FALSE(panel.activeSelf());
  EXPECT_EQ(prefs().GetString(keys::PlayerName, ""), "Local");
  EXPECT_EQ(Rooms(*game).NickName(), "Local") << "the name other players see";
  names.ShowNamePanel();
  EXPECT_EQ(names.inputFieldName->text(), "Local");
  // The same call that was refused earlier closes the panel now, because a name is stored.
  names.btnCancel();
  EXPECT_FALSE(panel.activeSelf());
}

}  // namespace
}  // namespace velkaro::test
