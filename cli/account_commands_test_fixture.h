// A stand-in coordination server with an administrator and a member, a state
// directory holding the administrator's session, and the checks every account
// command test ends with: the session file is as it was, and no password,
// token or two-step code reached the output.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ipn/state/session.h"
#include "testing/command.h"
#include "testing/fake_control.h"
#include "testing/temp_dir.h"

namespace quelmo::cli {

inline constexpr char kAdminPassword[] = "canary-admin-pw-71Qe";
inline constexpr char kMemberPassword[] = "canary-member-pw-93Lk";
inline constexpr char kMemberCode[] = "318279";

using testing::Outcome;

class AccountCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.empty());
    ASSERT_TRUE(control_.Start().ok());
    url_ = control_.url();
    control_.state().AddAccount("alice", kAdminPassword, /*admin=*/true);
    control_.state().AddAccount("bob", kMemberPassword, /*admin=*/false, kMemberCode);
    token_ = SignIn(control_, "alice", kAdminPassword);
    secrets_ = {kAdminPassword, kMemberPassword, kMemberCode, token_};
    state::Session s;
    s.ControlURL = url_;
    s.Token = token_;
    s.Account = "alice";
    s.Admin = true;
    ASSERT_TRUE(state::StoreSession(dir_, s).ok());
    session_before_ = SessionFile(dir_);
  }

  void TearDown() override {
    EXPECT_EQ(SessionFile(dir_), session_before_) << "the session file changed";
    for (const std::string& secret : secrets_) {
      EXPECT_EQ(outputs_.find(secret), std::string::npos) << "printed: " << secret;
    }
  }

  // A live session token of the account, made on the server directly.
  std::string SignIn(testing::FakeControl& control, const std::string& user,
                     const std::string& password, const std::string& code = "") {
    testing::Json body = {{"username", user}, {"password", password}, {"code", code}};
    testing::Reply r = control.state().Login(body);
    EXPECT_EQ(r.status, 200) << r.body.dump();
    std::string token = r.body.value("token", "");
    secrets_.insert(token);
    return token;
  }

  Outcome Run(const std::vector<std::string>& args) { return Record(testing::RunCommand(args)); }

  Outcome Record(Outcome o) {
    outputs_ += o.out + o.err;
    return o;
  }

  // The file's mode and bytes; "absent" when there is none.
  static std::string SessionFile(const std::string& dir) {
    struct stat st {};
    if (stat(state::SessionPath(dir).c_str(), &st) != 0) return "absent";
    std::ifstream f(state::SessionPath(dir), std::ios::binary);
    std::stringstream text;
    text << f.rdbuf();
    return std::to_string(st.st_mode & 07777) + "\n" + text.str();
  }

  testing::TempDir tmp_{"accounts"};
  const std::string root_ = tmp_.path();
  const std::string dir_ = root_ + "/state";
  std::string url_;
  std::string token_;
  std::string session_before_;
  std::set<std::string> secrets_;  // nothing of these may be printed
  std::string outputs_;
  testing::FakeControl control_;
};

// xdg-open replaced, for as long as the object lives, by a script that
// records its arguments and exits with a chosen status.
class FakeURLHandler {
 public:
  explicit FakeURLHandler(const std::string& dir, int status = 0) : dir_(dir) {
    const std::string bin = dir_ + "/bin";
    mkdir(bin.c_str(), 0700);
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << dir_
                                     << "/opened'\nexit " << status << "\n";
    chmod((bin + "/xdg-open").c_str(), 0700);
    const char* path = std::getenv("PATH");
    saved_ = path != nullptr ? path : "";
    setenv("PATH", (bin + ":" + saved_).c_str(), 1);
  }
  ~FakeURLHandler() { setenv("PATH", saved_.c_str(), 1); }
  FakeURLHandler(const FakeURLHandler&) = delete;
  FakeURLHandler& operator=(const FakeURLHandler&) = delete;

  // The argument count and the arguments, one a line; "" when never started.
  std::string Opened() const {
    std::ifstream f(dir_ + "/opened");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

 private:
  std::string dir_;
  std::string saved_;
};

}  // namespace quelmo::cli
