// The login controller of scene 0: owns the sign-up, sign-in, guest, password-reset and
// user-name panels, keeps the signed-in player's profile record, and decides at start whether
// the player can skip the panels (a stored guest goes on to the start scene; a stored sign-in is
// restored by downloading the profile). It outlives the login scene: later scenes read its record.
//
// Every flow is a step sequence on the main thread that waits for the cloud by testing its
// operation once per frame; the cloud client times every request out, so no flow waits for ever.
//
// Sections of the implementation: login_manager.cpp (start, restore, downloads, sign-out),
// account_flows.cpp (sign-up, sign-in, guest, password reset), user_names.cpp.
#pragma once

#include <string>

#include "base/handle.h"
#include "platform/core/object.h"
#include "platform/core/task.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets.h"
#include "protocol/cloud/cloud_documents.h"

namespace velkaro {

class LoginManager : public Component {
 public:
  struct SignUpFields {
    Handle<InputField> Email;
    Handle<InputField> Password;
    Handle<InputField> PasswordConfirm;
    Handle<Text> txtInfo;
    Handle<GameObject> UserNamePanel;
    Handle<InputField> UserName;
    Handle<Text> txtUsrNmeInfo;
    Handle<InputField> GuestUserName;
    Handle<Text> txtGuestUsrNmeInfo;
  };
  struct SignInFields {
    Handle<InputField> Email;
    Handle<InputField> ResetPasswordEmail;
    Handle<InputField> Password;
    Handle<Text> txtInfo;
    Handle<GameObject> objLoggingIn;
  };

  PlayerData LocalPlayerData;
  bool isLoadingLocalPlayerData = false;
  SignUpFields signUpFields;
  SignInFields signInFields;
  // Why the last profile download failed; empty after a good one. The waiting flows read it, so a
  // download that fails ends them with a message instead of leaving them waiting.
  std::string downloadError;
  // The garage's car count (scene data): an upload still owed from an earlier session is sent,
  // one entry per garage car, before a download replaces the local profile.
  int garageCars = 0;

  // Becomes Instance (newest wins), survives scene loads, and skips the panels where it can.
  void Start() override;
  void ContinueToStartScene();

  // --- account flows ---
  void SignUp();
  void SignIn();
  void SignUpAsGuest();
  void SetResetPasswordEmailField();
  void SendPasswordResetEmail();
  // Signs out and reloads the active scene; "PlayerType" stays as it is.
  void SignOut();

  // --- user names ---
  void SetUserName();
  void UpdateUserName();
  void SetUserNameAsync(bool isUpdating);
  // The claim the availability test starts: the name into the record, the record into the document.
  Task SetUserNameProccess(std::string name);

  // --- profile downloads: both return at once; isLoadingLocalPlayerData says when they are done ---
  void LoadPlayerDataOnLocal();
  void LoadPlayerDataOnLocalWithoutEmailVarification();

 private:
  Task FirstLoadData();
  Task RegisterUser(std::string email, std::string password);
  Task LoginUser(std::string email, std::string password);
  Task GuestCloudConnection(std::string guestName);
  void Download(bool withSelectedCar);
  void ReadProfile(bool withSelectedCar);
  void ShowUserNamePanel();
};

// Sets the line's text when the line still exists (a scene change may have taken it away).
void SetLine(const Handle<Text>& line, std::string_view text);
std::string FieldText(const Handle<InputField>& field);

}  // namespace velkaro
