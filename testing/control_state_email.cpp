/*
 * Binds and changes an account's e-mail address through six-digit codes. Sending only records the
 * latest code per address, which tests read back with last_email_code. Binding is send then
 * verify. Changing a verified address is change/send, change/verify-old, then change/confirm, and
 * change/cancel drops the pending change. Every action needs a live session.
 */
#include <array>
#include <cstdint>
#include <string>

#include "lib/format.h"
#include "lib/sys/random.h"
#include "testing/control_state.h"
#include "testing/control_state_replies.h"
#include "testing/json_text.h"

namespace quelmo::testing {

std::string ControlState::SendEmailCode(const std::string& address) {
  std::array<uint8_t, 3> raw{};
  (void)lib::sys::RandomBytes(raw);  // a stand-in's code need not be secret, only well formed
  // Three random bytes form a number up to 16777215, which is reduced mod 1000000 and zero-padded,
  // so 1234567 gives "234567" and 42 gives "000042". A new code replaces any earlier one for that
  // address.
  std::string code = lib::Sprintf("%06d", ((raw[0] << 16) | (raw[1] << 8) | raw[2]) % 1000000);
  email_codes_[address] = code;
  return code;
}

Reply ControlState::Email(const std::string& token, const std::string& action, const Json& body) {
  std::lock_guard<std::mutex> lock(mu_);
  ControlAccount* a = Authenticated(token);
  if (a == nullptr) return Unauthorized();
  const std::string code = TextMember(body, "code");
  if (action == "send") {
    const std::string address = TextMember(body, "email");
    if (address.find('@') == std::string::npos) return Fail(400, "邮箱地址无效", "email_invalid");
    // Sending again replaces the pending address, and only the newest code for it matches.
    pending_email_[a->id] = address;
    SendEmailCode(address);
    return {200, {{"sent", true}, {"email", address}, {"expiresInSeconds", 600}}};
  }
  if (action == "verify") {
    auto pending = pending_email_.find(a->id);
    if (pending == pending_email_.end()) return Fail(400, "没有待验证的邮箱", "no_pending_email");
    // An empty code is refused before the comparison, so it can never match.
    if (code.empty() || email_codes_[pending->second] != code) {
      return Fail(400, "验证码错误", "code_invalid");
    }
    a->email = pending->second;
    a->email_verified = true;
    a->email_verified_at = Now();
    pending_email_.erase(pending);
    return {200, {{"account", AccountJSON(*a)}}};
  }
  if (action == "change/send") {
    const std::string address = TextMember(body, "email");
    if (!a->email_verified) return Fail(400, "请先绑定并验证邮箱", "no_verified_email");
    if (address.find('@') == std::string::npos) return Fail(400, "邮箱地址无效", "email_invalid");
    // The old address's code is made before the new one's. Starting again discards any earlier
    // change, including one whose old address was already verified.
    EmailChange change{address, SendEmailCode(a->email), SendEmailCode(address), false};
    email_changes_[a->id] = change;
    return {
        200,
        {{"sent", true}, {"oldEmail", a->email}, {"newEmail", address}, {"expiresInSeconds", 600}}};
  }
  auto change = email_changes_.find(a->id);
  if (action == "change/cancel") {
    bool had = change != email_changes_.end();
    if (had) email_changes_.erase(change);
    return {200, {{"cancelled", had}}};
  }
  if (action == "change/verify-old" || action == "change/confirm") {
    if (change == email_changes_.end()) return Fail(400, "没有进行中的邮箱更换", "no_change");
    if (action == "change/verify-old") {
      if (code != change->second.old_code) return Fail(400, "验证码错误", "code_invalid");
      change->second.old_verified = true;
      return {200, {{"oldVerified", true}}};
    }
    // Confirming needs the old address verified first. It leaves email_verified set and only
    // refreshes its time.
    if (!change->second.old_verified) return Fail(400, "请先验证旧邮箱", "old_not_verified");
    if (code != change->second.new_code) return Fail(400, "验证码错误", "code_invalid");
    a->email = change->second.new_email;
    a->email_verified_at = Now();
    email_changes_.erase(change);
    return {200, {{"account", AccountJSON(*a)}}};
  }
  return Fail(404, "not found", "not_found");
}

}  // namespace quelmo::testing
