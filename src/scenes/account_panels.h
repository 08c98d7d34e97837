// The start scene's account panels: the profile button (top right of home) and its panel with the
// friends search and the sign-out, the feedback thread (its button bottom right of home), and the
// local name panel over everything.
//
//   Canvas/panelHome/slotProfile/btnProfile/{imgBtnAvatar, txtbtnName, txtbtnLevel, sliderbtnLevel}
//   Canvas/panelProfile/{btnBack, imgAvatar, txtName, txtLevel, sliderLevel, txtLevelXPs,
//     inputField_Search, btnFindPlayer, btnSignOut}
//   Canvas/panelHome/slotFeedback/btnFeedback
//   Canvas/panelFeedback/{btnBack, btnRefresh, viewport/objMessageParent, objMessagePrefab (the
//     hidden row: MSG, Author, Read), inputField_Message, btnSend, objMessageFailed,
//     objMessageSuccess, txtFeedbackGuest}
//   Canvas/inputNamePanel/{inputFieldName, btnOK, btnCancel}
#pragma once

#include "platform/core/world.h"

namespace velkaro {

class MenuNavigation;

// The cloud uploader of the start scene (for the in-game sign-out) lists `garageCars` cars.
void BuildAccountPanels(World& world, GameObject& canvas, GameObject& home, MenuNavigation& navigation,
                        int garageCars);

}  // namespace velkaro
