#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lib/sys/atomic_write.h"
#include "lib/sys/directory.h"
#include "lib/sys/file.h"
#include "lib/sys/path.h"
#include "lib/sys/random.h"
#include "lib/sys/utf16_windows.h"

namespace quelmo::lib::sys {
namespace {

// A fresh directory under the user's temporary folder, removed with its files.
class ScratchDir {
 public:
  ScratchDir() {
    wchar_t base[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, base);
    EXPECT_GT(n, 0u);
    uint8_t bytes[8];
    EXPECT_FALSE(RandomBytes(bytes));
    uint64_t suffix = 0;
    for (uint8_t b : bytes) suffix = suffix << 8 | b;
    path_ = JoinPath(Narrow(std::wstring(base, n)), "quelmo-test-" + std::to_string(suffix));
    EXPECT_TRUE(CreateDirectoryW(Widen(path_).c_str(), nullptr)) << GetLastError();
  }
  ~ScratchDir() {
    auto [names, err] = ReadDirNames(path_);
    for (const std::string& name : names) {
      const std::wstring file = Widen(JoinPath(path_, name));
      SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(file.c_str());
    }
    RemoveDirectoryW(Widen(path_).c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string CurrentUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return "";
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> user(size);
  LPWSTR sid = nullptr;
  std::string text;
  if (size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
    text = Narrow(sid);
    LocalFree(sid);
  }
  CloseHandle(token);
  return text;
}

struct Entry {
  std::string sid;
  bool allows = false;
  bool inherited = false;
};

// The entries of the file's access list.
std::vector<Entry> AccessList(const std::string& path) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  PACL dacl = nullptr;
  std::vector<Entry> entries;
  if (GetNamedSecurityInfoW(Widen(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS) {
    ADD_FAILURE() << "reading the access list of " << path << ": " << GetLastError();
    return entries;
  }
  // No list at all would let everyone in.
  EXPECT_NE(dacl, nullptr) << path;
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; i++) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    const auto* header = static_cast<ACE_HEADER*>(ace);
    // Allowed and denied entries share this layout.
    PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
    LPWSTR text = nullptr;
    Entry e;
    if (ConvertSidToStringSidW(sid, &text)) {
      e.sid = Narrow(text);
      LocalFree(text);
    }
    e.allows = header->AceType == ACCESS_ALLOWED_ACE_TYPE;
    e.inherited = (header->AceFlags & INHERITED_ACE) != 0;
    entries.push_back(e);
  }
  LocalFree(sd);
  return entries;
}

// Whether anyone but the user (and the system itself) is let in, or anything
// comes from the directory.
std::string WiderAccess(const std::string& path, const std::string& user) {
  std::string found;
  for (const Entry& e : AccessList(path)) {
    if (e.inherited) found += " inherited:" + e.sid;
    if (e.allows && e.sid != user && e.sid != "S-1-5-18") found += " allowed:" + e.sid;
  }
  return found;
}

// A private key must never be open to other users: written fresh or over a
// file that everyone could read, only its owner may use it and nothing is
// inherited from its directory.
TEST(WriteFileAtomicWindowsTest, KeyFileIsOwnerOnly) {
  const std::string user = CurrentUserSid();
  ASSERT_FALSE(user.empty());

  ScratchDir dir;
  const std::string fresh = JoinPath(dir.path(), "fresh.key");
  ASSERT_FALSE(WriteFileAtomic(fresh, "secret", 0600));
  EXPECT_EQ(WiderAccess(fresh, user), "");

  const std::string wide = JoinPath(dir.path(), "wide.key");
  PSECURITY_DESCRIPTOR everyone = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:(A;;FA;;;WD)", SDDL_REVISION_1, &everyone, nullptr));
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), everyone, FALSE};
  HANDLE h = CreateFileW(Widen(wide).c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  LocalFree(everyone);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
  CloseHandle(h);
  ASSERT_NE(WiderAccess(wide, user).find("allowed:S-1-1-0"), std::string::npos)
      << "the wide file should let everyone in before the write";

  ASSERT_FALSE(WriteFileAtomic(wide, "secret", 0600));
  EXPECT_EQ(WiderAccess(wide, user), "");
  auto [bytes, err] = ReadFile(wide);
  ASSERT_FALSE(err);
  EXPECT_EQ(bytes, "secret");
}

// A source to send is checked for being a regular file, and what is not is
// refused as such rather than failing: a directory, and the names Windows
// keeps for devices wherever they stand, whether or not the device opens
// (CON does not without a console).
TEST(StreamFileWindowsTest, OnlyDiskFilesAreRegular) {
  ScratchDir dir;
  const std::string file = JoinPath(dir.path(), "report.txt");
  ASSERT_FALSE(WriteFileAtomic(file, "body", 0600));
  struct Case {
    std::string path;
    bool regular;
  };
  const Case cases[] = {
      {file, true},
      {dir.path(), false},
      {"NUL", false},
      {"CON", false},
      {"nul.txt", false},
      {JoinPath(dir.path(), "com1.log"), false},
      {"C:\\absent\\con.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto [stat, stat_err] = Stat(c.path);
    ASSERT_FALSE(stat_err) << stat_err.message();
    EXPECT_EQ(stat.regular, c.regular);
    auto [f, open_err] = File::Open(c.path);
    if (open_err) {
      EXPECT_FALSE(c.regular);
      EXPECT_TRUE(open_err.Is(ErrNotRegular())) << open_err.message();
      continue;
    }
    auto [info, info_err] = f.Info();
    ASSERT_FALSE(info_err) << info_err.message();
    EXPECT_EQ(info.regular, c.regular);
  }
}

}  // namespace
}  // namespace quelmo::lib::sys
