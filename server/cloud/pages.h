// The few HTML pages the service serves: the ones a mail link opens (confirm the address, choose a
// new password) and the developers' page for the feedback threads. Plain HTML; the admin page's
// script talks to the same JSON API as velkaro-admin.
#pragma once

#include <string>
#include <string_view>

namespace velkaro::cloud {

// Text made safe for HTML element content and attribute values.
std::string EscapeHtml(std::string_view text);

std::string VerifyPage(std::string_view token);
std::string ResetPasswordPage(std::string_view token);
// A short page with a title and one paragraph (the outcome of a form).
std::string MessagePage(std::string_view title, std::string_view text);
std::string AdminPage();

}  // namespace velkaro::cloud
