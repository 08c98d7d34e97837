/*
 * Builds the HTML pages of the service as complete strings, with the style sheet inside each one.
 * Every page goes through one frame that escapes the title but inserts the content as it is, so
 * whoever builds the content must escape the values in it. The forms post back to the same paths
 * that showed them and carry the token along in a hidden field. The developers' page is fixed
 * text: its script fetches the data afterwards and fills it in.
 */
#include "pages.h"

namespace velkaro::cloud {
namespace {

constexpr const char* kStyle = R"css(
body{font-family:"DejaVu Sans",sans-serif;background:#15171c;color:#e8e8e8;margin:2em auto;max-width:46em;padding:0 1em}
h1{font-size:1.4em;color:#ffeb04}input,textarea{font:inherit;width:100%;box-sizing:border-box;margin:.3em 0;padding:.5em;
background:#22252c;color:#eee;border:1px solid #444}button{font:inherit;padding:.6em 1.4em;background:#ffeb04;border:0;
cursor:pointer;min-height:48px}a{color:#ffeb04}
)css";

// title may be any text, but content is taken as finished markup. A value put into content without
// EscapeHtml could add tags of its own.
std::string Page(std::string_view title, const std::string& content) {
  return "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
         "content=\"width=device-width\"><title>" +
         EscapeHtml(title) + "</title><style>" + kStyle + "</style></head><body><h1>" + EscapeHtml(title) +
         "</h1>" + content + "</body></html>";
}

}  // namespace

// Goes through the input once and writes to a separate string, so the '&' of an entity is not
// escaped again: "<b>" becomes "&lt;b&gt;" and "a&b" becomes "a&amp;b". It must be applied exactly
// once, since a second pass would turn "&lt;" into "&amp;lt;".
std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      // Both kinds of quote are replaced so that the result also fits inside a quoted attribute,
      // as the token does in the two forms.
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      // Bytes of multi-byte UTF-8 characters are never equal to any of the five above, so they
      // pass through unchanged.
      default:
        out += c;
    }
  }
  return out;
}

// The field name "token" and the action must match what the POST route of /verify reads, as the
// form is the only thing that links the two requests.
std::string VerifyPage(std::string_view token) {
  return Page("Confirm your e-mail address",
              "<p>Press the button to confirm the address of your Velkaro account.</p>"
              "<form method=\"post\" action=\"/verify\"><input type=\"hidden\" name=\"token\" value=\"" +
                  EscapeHtml(token) + "\"><button type=\"submit\">Confirm my address</button></form>");
}

// The POST handler reads the fields token, password and confirm by these names. It compares the
// two passwords itself, as nothing in this form does.
std::string ResetPasswordPage(std::string_view token) {
  return Page(
      "Choose a new password",
      "<form method=\"post\" action=\"/reset-password\"><input type=\"hidden\" name=\"token\" value=\"" +
          EscapeHtml(token) +
          "\"><label>New password<input type=\"password\" name=\"password\" minlength=\"8\" required "
          "autocomplete=\"new-password\"></label><label>Once more<input type=\"password\" name=\"confirm\" "
          "minlength=\"8\" required autocomplete=\"new-password\"></label>"
          "<button type=\"submit\">Change my password</button></form>");
}

// Both arguments are plain text and are escaped on the way, so error messages can be passed in
// directly, but markup in them would show up as characters.
std::string MessagePage(std::string_view title, std::string_view text) {
  return Page(title, "<p>" + EscapeHtml(text) + "</p>");
}

// The page holds no threads when it is sent; its script loads the list at the end and reloads
// thread and list after each change. A click sets `current` only once the thread has loaded, so a
// failed load leaves the buttons on the thread shown before. Every call that has a body is sent as
// JSON, which the server demands of browser writes; this is why marking as read posts an empty
// object instead of nothing.
std::string AdminPage() {
  // Texts from players are put in with textContent only, never as HTML.
  static const char* kBody = R"html(
<p id="status" role="status"></p>
<div style="display:flex;gap:1.5em">
<ul id="threads" style="list-style:none;padding:0;min-width:16em"></ul>
<section id="thread" hidden style="flex:1">
<h2 id="thread-uid" style="font-size:1em"></h2>
<ol id="messages" style="padding-left:1.2em"></ol>
<textarea id="answer" rows="4" maxlength="4000" placeholder="Answer as Velkaro"></textarea>
<button id="send">Send answer</button> <button id="mark-read">Mark as read</button>
</section></div>
<script>
"use strict";
const api = "/admin/api";
let current = null;
const $ = (id) => document.getElementById(id);
function say(text) { $("status").textContent = text; }
async function call(method, path, body) {
  const init = { method, headers: {}, credentials: "same-origin" };
  if (body !== undefined) { init.headers["Content-Type"] = "application/json"; init.body = JSON.stringify(body); }
  const res = await fetch(api + path, init);
  const data = await res.json().catch(() => ({}));
  if (!res.ok) throw new Error((data.error && data.error.message) || res.statusText);
  return data;
}
async function loadThreads() {
  const data = await call("GET", "/threads");
  const list = $("threads");
  list.replaceChildren();
  for (const t of data.threads) {
    const li = document.createElement("li");
    li.className = "thread";
    li.dataset.uid = t.uid;
    li.dataset.unread = t.unread;
    li.style.cssText = "padding:.6em;margin:.3em 0;background:#22252c;cursor:pointer;min-height:36px";
    const name = document.createElement("strong");
    name.textContent = t.uid;
    const info = document.createElement("div");
    info.className = "info";
    info.textContent = t.unread + " unread of " + t.messages + (t.last_message ? " · " + t.last_message : "");
    li.append(name, info);
    li.addEventListener("click", () => openThread(t.uid));
    list.append(li);
  }
  say(data.threads.length + " threads");
}
async function openThread(uid) {
  const data = await call("GET", "/threads/" + encodeURIComponent(uid));
  current = uid;
  $("thread").hidden = false;
  $("thread-uid").textContent = uid;
  const list = $("messages");
  list.replaceChildren();
  for (const m of (Array.isArray(data.messages) ? data.messages : [])) {
    const li = document.createElement("li");
    li.className = "message";
    const admin = m.author === "Admin";
    li.dataset.author = admin ? "Admin" : "player";
    li.dataset.read = m.isRead ? "true" : "false";
    li.style.color = admin ? "#ff6b6b" : "#ffeb04";
    li.textContent = (admin ? "Velkaro" : "Player") + (admin ? "" : (m.isRead ? " (read)" : " (unread)")) + ": " + m.message;
    list.append(li);
  }
}
async function act(fn) {
  try { await fn(); } catch (e) { say("Failed: " + e.message); }
}
$("send").addEventListener("click", () => act(async () => {
  const text = $("answer").value.trim();
  if (!text || !current) return;
  await call("POST", "/threads/" + encodeURIComponent(current) + "/answers", { message: text });
  $("answer").value = "";
  await openThread(current);
  await loadThreads();
  say("Answer sent");
}));
$("mark-read").addEventListener("click", () => act(async () => {
  if (!current) return;
  await call("POST", "/threads/" + encodeURIComponent(current) + "/read", {});
  await openThread(current);
  await loadThreads();
  say("Marked as read");
}));
act(loadThreads);
</script>)html";
  // kBody goes in unescaped because it is fixed markup. Nothing taken from a request or the store
  // may be added to it here.
  return Page("Feedback threads", kBody);
}

}  // namespace velkaro::cloud
