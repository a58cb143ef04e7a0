#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lib/format.h"
#include "lib/sys/path.h"
#include "lib/time.h"
#include "testing/command.h"
#include "testing/fake_daemon.h"
#include "testing/fifo.h"
#include "testing/temp_dir.h"

namespace quelmo::cli {
namespace {

using quelmo::testing::DaemonState;
using quelmo::testing::FakeDaemon;
using quelmo::testing::Fault;
using quelmo::testing::Json;
using quelmo::testing::Mode;
using quelmo::testing::Outcome;
using quelmo::testing::ReadText;

// One line of the list: the address padded to 40 characters.
std::string Row(const std::string& address, const std::string& target, const std::string& label) {
  return address + std::string(40 - address.size(), ' ') + " -> " + target + " " + label + "\n";
}

class ServeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(daemon_.Start(0)); }

  Outcome Run(std::vector<std::string> args) {
    args.insert(args.begin(), "--socket=" + daemon_.address());
    return quelmo::testing::RunCommand(args);
  }

  FakeDaemon daemon_;
};

TEST_F(ServeTest, GrammarPortsAndTheList) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string err;
    std::string sent;  // the POST body, if one is sent
  };
  const std::string usage =
      "quelmo: usage: quelmo serve https:<port> <local URL> | quelmo serve off <port> | quelmo "
      "serve status\n";
  const Case cases[] = {
      {{"serve"}, 0, "nothing is published\n", "", ""},
      {{"serve", "https:443", "http://127.0.0.1:8096", "--name=影音库"},
       0,
       Row("https://laptop.ovrel.example", "http://127.0.0.1:8096", "影音库"),
       "",
       R"({"port":443,"target":"http://127.0.0.1:8096","name":"影音库"})"},
      {{"serve", "--name", "wiki", "https:8443", "http://localhost:3000/"},
       0,
       Row("https://laptop.ovrel.example", "http://127.0.0.1:8096", "影音库") +
           Row("https://laptop.ovrel.example:8443", "http://localhost:3000/", "wiki"),
       "",
       R"({"port":8443,"target":"http://localhost:3000/","name":"wiki"})"},
      {{"serve", "status"},
       0,
       Row("https://laptop.ovrel.example", "http://127.0.0.1:8096", "影音库") +
           Row("https://laptop.ovrel.example:8443", "http://localhost:3000/", "wiki"),
       "",
       ""},
      {{"serve", "off", "443"},
       0,
       Row("https://laptop.ovrel.example:8443", "http://localhost:3000/", "wiki"),
       "",
       R"({"port":443,"target":""})"},
      {{"serve", "off", "0"},
       0,
       Row("https://laptop.ovrel.example:8443", "http://localhost:3000/", "wiki"),
       "",
       R"({"port":0,"target":""})"},
      {{"serve", "https:0", "u"}, 1, "", "quelmo: bad port in \"https:0\"; use https:443\n", ""},
      {{"serve", "https:", "u"}, 1, "", "quelmo: bad port in \"https:\"; use https:443\n", ""},
      {{"serve", "https:65536", "u"},
       1,
       "",
       "quelmo: bad port in \"https:65536\"; use https:443\n",
       ""},
      {{"serve", "https:+443", "u"},
       1,
       "",
       "quelmo: bad port in \"https:+443\"; use https:443\n",
       ""},
      {{"serve", "off", "65536"}, 1, "", "quelmo: bad port \"65536\"\n", ""},
      {{"serve", "off", "1x"}, 1, "", "quelmo: bad port \"1x\"\n", ""},
      {{"serve", "HTTPS:443", "u"}, 1, "", usage, ""},
      {{"serve", "status", "extra"}, 1, "", usage, ""},
      {{"serve", "https:443"}, 1, "", usage, ""},
      {{"serve", "off"}, 1, "", usage, ""},
  };
  for (const Case& c : cases) {
    daemon_.log().Clear();
    Outcome o = Run(c.args);
    const std::string name = c.args.size() > 1 ? c.args[1] : c.args[0];
    EXPECT_EQ(o.status, c.code) << name;
    EXPECT_EQ(o.out, c.out) << name;
    EXPECT_EQ(o.err, c.err) << name;
    auto posts = daemon_.log().ForPath("/localapi/serve");
    std::string sent;
    for (const auto& r : posts) {
      if (r.method == "POST") sent = r.body;
    }
    EXPECT_EQ(sent, c.sent) << name;
    // The certificate is asked for only to show a non-empty list, never with its key.
    for (const auto& r : daemon_.log().ForPath("/localapi/cert")) {
      EXPECT_EQ(r.query, "") << name;
      EXPECT_NE(c.out, "nothing is published\n");
    }
  }
}

TEST_F(ServeTest, ListingWithoutACertificateWarnsAndGoesOn) {
  daemon_.WithState([](DaemonState& s) {
    s.serve = Json::array({{{"port", 443}, {"target", "http://127.0.0.1:80"}}});
  });
  daemon_.SetFault("/localapi/cert", Fault::AckError(404, "no certificate issued yet"));
  Outcome o = Run({"serve", "status"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "warning: no certificate yet: quelmod: /localapi/cert: no certificate issued yet\n" +
                Row("https://<this machine>", "http://127.0.0.1:80", ""));
}

class CertTest : public ServeTest {
 protected:
  void SetUp() override {
    ServeTest::SetUp();
    ASSERT_FALSE(dir_.empty());
    ASSERT_NE(getcwd(old_cwd_, sizeof(old_cwd_)), nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  // Back out before the folder goes.
  void TearDown() override { EXPECT_EQ(chdir(old_cwd_), 0); }

  quelmo::testing::TempDir tmp_{"cert"};
  const std::string dir_ = tmp_.path();
  char old_cwd_[4096];
};

TEST_F(CertTest, WritesTheFilesTheKeyOwnerOnly) {
  // A key file that others could read is replaced, never written into.
  std::ofstream("laptop.ovrel.example.key") << "old";
  ASSERT_EQ(chmod("laptop.ovrel.example.key", 0644), 0);
  const DaemonState s = daemon_.state();

  Outcome o = Run({"cert", "ignored-argument"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "certificate for laptop.ovrel.example (valid until " +
                lib::Time::FromUnix(1893456000).Local().Format("%Y-%m-%d") +
                ")\n  laptop.ovrel.example.crt\n  laptop.ovrel.example.key (private key, 0600)\n");
  EXPECT_EQ(ReadText("laptop.ovrel.example.crt"), s.cert["certPEM"].get<std::string>());
  EXPECT_EQ(ReadText("laptop.ovrel.example.key"), s.cert["keyPEM"].get<std::string>());
  EXPECT_EQ(Mode("laptop.ovrel.example.crt"), 0644u);
  EXPECT_EQ(Mode("laptop.ovrel.example.key"), 0600u);
  ASSERT_EQ(daemon_.log().ForPath("/localapi/cert").size(), 1u);
  EXPECT_EQ(daemon_.log().ForPath("/localapi/cert")[0].query, "key=1");

  o = Run({"cert", "--key-file", dir_ + "/k.pem", "--cert-file=c.pem"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(Mode(dir_ + "/k.pem"), 0600u);
  EXPECT_EQ(Mode("c.pem"), 0644u);
  EXPECT_NE(o.out.find("\n  c.pem\n  " + dir_ + "/k.pem (private key, 0600)\n"), std::string::npos);
}

TEST_F(CertTest, TheKeyIsNeverInAFileOthersCanRead) {
  // A large key (just under the longest text an answer may hold) keeps the
  // write going while a watcher looks at every file.
  const std::string key = "-----BEGIN PRIVATE KEY-----\n" + std::string((1 << 20) - 100, 'k') +
                          "\n-----END PRIVATE KEY-----\n";
  daemon_.WithState([&](DaemonState& s) { s.cert["keyPEM"] = key; });
  std::ofstream("laptop.ovrel.example.key") << "old";
  ASSERT_EQ(chmod("laptop.ovrel.example.key", 0666), 0);

  std::atomic<bool> done{false};
  std::vector<std::string> exposed;
  int looks = 0;
  std::thread watcher([&] {
    while (!done) {
      DIR* d = opendir(dir_.c_str());
      while (dirent* e = d != nullptr ? readdir(d) : nullptr) {
        const std::string path = dir_ + "/" + e->d_name;
        // Mode and contents of one and the same file: a rename between a stat
        // and a read of the path would pair an old mode with new contents.
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0) continue;
        struct stat st {};
        std::string text;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) {
          char buf[64 * 1024];
          for (ssize_t n; (n = read(fd, buf, sizeof(buf))) > 0;) text.append(buf, n);
        }
        close(fd);
        if (text.starts_with("-----BEGIN") && text.find("PRIVATE") != std::string::npos) {
          exposed.push_back(e->d_name);
        }
      }
      if (d != nullptr) closedir(d);
      looks++;
    }
  });
  Outcome o = Run({"cert"});
  done = true;
  watcher.join();
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_GE(looks, 1);
  EXPECT_EQ(exposed, std::vector<std::string>{});
  EXPECT_EQ(Mode("laptop.ovrel.example.key"), 0600u);
  EXPECT_EQ(ReadText("laptop.ovrel.example.key"), key);
}

TEST_F(CertTest, DevicesAndPipesAreWrittenThroughNeverReplaced) {
  const std::string key = daemon_.state().cert["keyPEM"];
  enum class Then { kRegular, kDevice, kPipe, kLink, kLinkToFile };
  struct Case {
    std::string label;
    std::string target;                            // the --key-file, in the case's own directory
    std::function<bool(const std::string&)> make;  // what is there before; false: cannot be made
    Then then;                                     // what the target is afterwards
    bool read = false;                             // a reader on the pipe receives the key
    std::string err;                               // "" when the command succeeds
  };
  // The null device, made here: a fault replaces this copy, not the system's.
  auto null_device = [](const std::string& path) {
    return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  };
  const Case cases[] = {
      {"absent", "k.key", [](const std::string&) { return true; }, Then::kRegular, false, ""},
      {"a regular file others can read", "k.key",
       [](const std::string& path) {
         std::ofstream(path) << "old";
         return ::chmod(path.c_str(), 0644) == 0;
       },
       Then::kRegular, false, ""},
      {"a character device", "null", null_device, Then::kDevice, false, ""},
      {"a link to a character device", "link",
       [&](const std::string& path) {
         return null_device(lib::sys::DirName(path) + "/null") &&
                ::symlink("null", path.c_str()) == 0;
       },
       Then::kLink, false, ""},
      {"a link to a regular file", "link",
       [](const std::string& path) {
         std::ofstream(lib::sys::DirName(path) + "/real.key") << "old";
         return ::symlink("real.key", path.c_str()) == 0;
       },
       Then::kLinkToFile, false, ""},
      {"a pipe with a reader", "pipe",
       [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }, Then::kPipe, true,
       ""},
      {"a pipe without a reader", "pipe",
       [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }, Then::kPipe,
       false, "open %s: no such device or address"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string dir = dir_ + "/" + std::to_string(++n);
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    const std::string target = dir + "/" + c.target;
    if (!c.make(target)) {
      ADD_FAILURE() << c.label << ": cannot be made here (making a device node needs root)";
      continue;
    }
    std::set<std::string> want = quelmo::testing::Entries(dir);
    want.insert({"c.crt", c.target});
    struct stat old {};
    ::lstat(target.c_str(), &old);
    std::optional<quelmo::testing::FifoReader> reader;
    if (c.read) reader.emplace(target);

    Outcome o = Run({"cert", "--cert-file=" + dir + "/c.crt", "--key-file=" + target});
    if (c.err.empty()) {
      EXPECT_EQ(o.status, 0) << c.label << ": " << o.err;
    } else {
      EXPECT_EQ(o.status, 1) << c.label;
      EXPECT_EQ(o.err, "quelmo: " + lib::Sprintf(c.err, target) + "\n") << c.label;
    }
    struct stat now {};
    ASSERT_EQ(::lstat(target.c_str(), &now), 0) << c.label;
    switch (c.then) {
      case Then::kRegular:
        EXPECT_TRUE(S_ISREG(now.st_mode)) << c.label;
        EXPECT_EQ(now.st_mode & 0777, 0600u) << c.label;
        EXPECT_EQ(ReadText(target), key) << c.label;
        // Replaced by a new file, never written into the old one.
        if (old.st_ino != 0) {
          EXPECT_NE(now.st_ino, old.st_ino) << c.label;
        }
        break;
      case Then::kDevice:
        EXPECT_TRUE(S_ISCHR(now.st_mode)) << c.label;
        EXPECT_EQ(now.st_rdev, old.st_rdev) << c.label;
        break;
      case Then::kPipe:
        EXPECT_TRUE(S_ISFIFO(now.st_mode)) << c.label;
        break;
      case Then::kLink: {
        EXPECT_TRUE(S_ISLNK(now.st_mode)) << c.label;
        struct stat dev {};
        EXPECT_TRUE(::lstat((dir + "/null").c_str(), &dev) == 0 && S_ISCHR(dev.st_mode)) << c.label;
        break;
      }
      case Then::kLinkToFile: {
        // The link stays; the file at its end is replaced, owner-only.
        EXPECT_TRUE(S_ISLNK(now.st_mode)) << c.label;
        struct stat real {};
        EXPECT_EQ(::lstat((dir + "/real.key").c_str(), &real), 0) << c.label;
        EXPECT_TRUE(S_ISREG(real.st_mode)) << c.label;
        EXPECT_EQ(real.st_mode & 0777, 0600u) << c.label;
        EXPECT_EQ(ReadText(dir + "/real.key"), key) << c.label;
        break;
      }
    }
    if (reader) {
      for (int i = 0; i < 200 && reader->Received().size() < key.size(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      EXPECT_EQ(reader->Received(), key) << c.label;
    }
    // Nothing left beside it: no temporary, no copy of the key.
    EXPECT_EQ(quelmo::testing::Entries(dir), want) << c.label;
  }
}

TEST_F(CertTest, RefusedAnswersWriteNothing) {
  struct Case {
    Json cert;
    std::string err;
  };
  const Case cases[] = {
      {{{"name", "../escape"},
        {"notAfter", "2030-01-01T00:00:00Z"},
        {"certPEM", "c"},
        {"keyPEM", "k"}},
       "quelmo: quelmod: certificate name \"../escape\" is not a plain file name; use "
       "--cert-file and --key-file\n"},
      {{{"name", ""}, {"notAfter", "2030-01-01T00:00:00Z"}, {"certPEM", "c"}, {"keyPEM", "k"}},
       "quelmo: quelmod: certificate name \"\" is not a plain file name; use --cert-file and "
       "--key-file\n"},
      {{{"name", "n"}, {"notAfter", "2030-01-01T00:00:00Z"}, {"certPEM", "c"}},
       "quelmo: quelmod: /localapi/cert answered without a certificate or key\n"},
      {{{"name", 7}},
       "quelmo: quelmod: decoding /localapi/cert?key=1 response: name: json: cannot "
       "unmarshal number into a value of type string\n"},
  };
  for (const Case& c : cases) {
    daemon_.WithState([&](DaemonState& s) { s.cert = c.cert; });
    Outcome o = Run({"cert"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(ReadText("n.crt") + ReadText("n.key") + ReadText(".crt"), "");
  }
  // Control characters in the name: a NUL would cut the file name short.
  const std::pair<std::string, std::string> controls[] = {
      {std::string("lap\0top", 7), R"("lap\x00top")"}, {"lap\ntop", R"("lap\ntop")"},
      {"lap\x1b[2Jtop", R"("lap\x1b[2Jtop")"},         {"lap\x7ftop", R"("lap\x7ftop")"},
      {"lap\u0085top", R"("lap\u0085top")"},
  };
  for (const auto& [name, quoted] : controls) {
    daemon_.WithState([&](DaemonState& s) {
      s.cert = {
          {"name", name}, {"notAfter", "2030-01-01T00:00:00Z"}, {"certPEM", "c"}, {"keyPEM", "k"}};
    });
    Outcome o = Run({"cert"});
    EXPECT_EQ(o.status, 1) << quoted;
    EXPECT_EQ(o.err, "quelmo: quelmod: certificate name " + quoted +
                         " is not a plain file name; use --cert-file and --key-file\n");
    EXPECT_EQ(quelmo::testing::Entries(dir_), std::set<std::string>{}) << quoted;
  }
  daemon_.SetFault("/localapi/cert", Fault::AckError(500, "issuance failed: rate limited"));
  Outcome o = Run({"cert"});
  EXPECT_EQ(o.err, "quelmo: quelmod: /localapi/cert?key=1: issuance failed: rate limited\n");
}

}  // namespace
}  // namespace quelmo::cli
