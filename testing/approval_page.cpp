#include "testing/approval_page.h"

#include <string_view>

namespace quelmo::testing {

namespace {

std::string EscapeHTML(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Document(const std::string& title, const std::string& body) {
  return "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>" +
         EscapeHTML(title) +
         " · Quelmo</title>\n<style>\n"
         "body { font-family: system-ui, sans-serif; max-width: 30rem; margin: 3rem auto; "
         "padding: 0 1rem; color: #1d2330; }\n"
         "dl { display: grid; grid-template-columns: max-content 1fr; gap: .3rem 1rem; }\n"
         "dt { color: #5b6475; }\n"
         "dd { margin: 0; font-weight: 600; }\n"
         "label { display: block; margin-top: .8rem; }\n"
         "input { display: block; width: 100%; box-sizing: border-box; padding: .4rem; }\n"
         ".actions { margin-top: 1.2rem; display: flex; gap: .8rem; }\n"
         "button { padding: .5rem 1.2rem; }\n"
         ".notice { padding: .6rem; background: #fdecea; border-left: 4px solid #c62828; }\n"
         "</style>\n</head>\n<body>\n<main>\n" +
         body + "</main>\n</body>\n</html>\n";
}

std::string MachineFacts(const ControlDevice& d) {
  std::string system = d.os;
  if (!d.arch.empty()) system += (system.empty() ? "" : "/") + d.arch;
  std::string facts = "<dl id=\"machine\">\n<dt>Machine</dt><dd id=\"hostname\">" +
                      EscapeHTML(d.hostname) + "</dd>\n";
  if (!system.empty()) facts += "<dt>System</dt><dd>" + EscapeHTML(system) + "</dd>\n";
  if (!d.version.empty()) facts += "<dt>Client</dt><dd>" + EscapeHTML(d.version) + "</dd>\n";
  facts += "<dt>Machine key</dt><dd id=\"machine-key\">" + EscapeHTML(d.machine_key) + "</dd>\n";
  return facts + "<dt>Code</dt><dd>" + EscapeHTML(d.code) + "</dd>\n</dl>\n";
}

}  // namespace

std::string ApprovalPage(const std::string& code, const std::optional<ControlDevice>& device,
                         const std::string& notice) {
  std::string body = "<h1>Approve a machine</h1>\n";
  if (device) {
    body +=
        "<p>A machine asks to join your ovrelnet. Check that it is the one in front of you "
        "before you approve it.</p>\n" +
        MachineFacts(*device);
  } else {
    body += "<p>Type the code the machine printed.</p>\n";
  }
  if (!notice.empty()) {
    body += "<p class=\"notice\" id=\"notice\" role=\"alert\">" + EscapeHTML(notice) + "</p>\n";
  }
  if (device && device->status != "waiting") {
    return Document("Approve a machine", body + "<p id=\"result\">This request is " +
                                             EscapeHTML(device->status) + ".</p>\n");
  }
  body += "<form method=\"post\" action=\"/device\">\n";
  if (device) {
    body += "<input type=\"hidden\" name=\"code\" value=\"" + EscapeHTML(code) + "\">\n";
  } else {
    body +=
        "<label for=\"code\">Code</label>\n<input id=\"code\" name=\"code\" required "
        "autocomplete=\"off\" value=\"" +
        EscapeHTML(code) + "\">\n";
  }
  body +=
      "<h2>Sign in to decide</h2>\n"
      "<label for=\"username\">User name</label>\n"
      "<input id=\"username\" name=\"username\" autocomplete=\"username\" required>\n"
      "<label for=\"password\">Password</label>\n"
      "<input id=\"password\" name=\"password\" type=\"password\" "
      "autocomplete=\"current-password\" required>\n"
      "<div class=\"actions\">\n"
      "<button id=\"approve\" type=\"submit\" name=\"decision\" "
      "value=\"approve\">Approve</button>\n"
      "<button id=\"deny\" type=\"submit\" name=\"decision\" value=\"deny\">Deny</button>\n"
      "</div>\n</form>\n";
  return Document("Approve a machine", body);
}

std::string DecidedPage(const ControlDevice& device) {
  const bool approved = device.status == "approved";
  const std::string title = approved ? "Machine approved" : "Machine denied";
  const std::string result =
      approved ? EscapeHTML(device.hostname) +
                     " is approved and joins your ovrelnet by itself. You can close this page."
               : EscapeHTML(device.hostname) + " was denied and does not join your ovrelnet.";
  return Document(title, "<h1>" + title + "</h1>\n" + MachineFacts(device) + "<p id=\"result\">" +
                             result + "</p>\n");
}

}  // namespace quelmo::testing
