/*
 * Loads, stores and deletes the session file in a state directory. Storing writes indented JSON
 * marked version 1 through an atomic write, into a directory made owner-only first. Loading maps a
 * missing file to not-logged-in and refuses corrupt, other-version or tokenless files without
 * touching them. Forgetting removes the file and any temporaries that interrupted atomic writes
 * left behind.
 */
#include "ipn/state/session.h"

#include <utility>

#include "control/accounts/accounts.h"
#include "lib/format.h"
#include "lib/json/decode.h"
#include "lib/strings.h"
#include "lib/sys/atomic_write.h"
#include "lib/sys/directory.h"
#include "lib/sys/file.h"
#include "lib/sys/path.h"
#include "lib/sys/path_error.h"

namespace quelmo::state {

namespace {

constexpr char kSessionFile[] = "session.json";

}  // namespace

std::string SessionPath(std::string_view dir) { return lib::sys::JoinPath(dir, kSessionFile); }

lib::Result<Session> LoadSession(const std::string& dir) {
  const std::string path = SessionPath(dir);
  auto [text, read_err] = lib::sys::ReadFile(path);
  // This is checked before any other error, so that a missing file means not logged in rather than
  // a read failure.
  if (read_err.Is(lib::sys::ErrNotExist())) return {{}, accounts::ErrNotLoggedIn()};
  if (read_err) return {{}, lib::Errorf("reading %s: %w", path, read_err)};
  Session session;
  if (lib::Error e = lib::json::Unmarshal(text, session)) {
    // The decoder's error is kept through %w, and the file stays in place for the user to remove.
    return {{}, lib::Errorf("%s is corrupt: %w (remove it and run `quelmo login` again)", path, e)};
  }
  // A file without a version field decodes to 0 and is refused the same way as version 2.
  if (session.Version != 1) {
    return {{},
            lib::Errorf("%s was written by a different version of quelmo; remove it and run "
                        "`quelmo login` again",
                        path)};
  }
  // Whitespace-only tokens count as none, but a token with spaces around real text is returned
  // unchanged.
  if (lib::TrimSpace(session.Token).empty()) {
    return {{}, lib::Error::New("no session token is stored; run `quelmo login`")};
  }
  return {std::move(session), {}};
}

lib::Error StoreSession(const std::string& dir, Session& session) {
  // This is the same blank test as LoadSession, so every stored file can be loaded back. It runs
  // before any write, which leaves the old file as it was.
  if (lib::TrimSpace(session.Token).empty()) {
    return lib::Error::New("internal error: refusing to store an empty session token");
  }
  // Version is set on the caller's record, which is why session is taken by non-const reference.
  session.Version = 1;
  std::string data = lib::json::Marshal(session, {.escape_html = true, .indent = "  "});
  // The file ends with exactly one line break after the indented JSON.
  data += '\n';
  // The directory is made owner-only before the write, so neither the temporary nor the final file
  // ever sits in a directory open to others.
  if (lib::Error e = EnsureOwnerOnlyDir(dir)) return e;
  // A replaced file that had mode 0644 still ends up 0600.
  return lib::sys::WriteFileAtomic(SessionPath(dir), data, 0600);
}

lib::Error ForgetSession(const std::string& dir) {
  const std::string path = SessionPath(dir);
  lib::Error err = lib::sys::Remove(path);
  // A missing file is not an error, so forgetting twice, or in a directory never made, succeeds.
  if (err && !err.Is(lib::sys::ErrNotExist())) return lib::Errorf("removing %s: %w", path, err);
  // This runs even when there was no session file, because temporaries can exist on their own.
  return RemoveSessionTemporaries(dir);
}

lib::Error RemoveSessionTemporaries(const std::string& dir) {
  // A write killed half-way may have left the whole token in one.
  const std::string path = SessionPath(dir);
  if (lib::Error e = lib::sys::RemoveTemporaries(path)) {
    return lib::Errorf("removing temporary copies of %s: %w", path, e);
  }
  return {};
}

lib::Error EnsureOwnerOnlyDir(const std::string& dir) {
  // A directory that already exists may still have group or other bits set, so its mode is read
  // back and tightened below.
  if (lib::Error e = lib::sys::MkdirAll(dir, 0700)) return lib::Errorf("creating %s: %w", dir, e);
  auto [mode, stat_err] = lib::sys::Permissions(dir);
  if (stat_err) return lib::Errorf("reading %s: %w", dir, stat_err);
  // Where files carry no such bits (Windows) this always tightens, which only
  // clears the read-only attribute; the directory's inherited access control
  // is what keeps others out there.
  if ((mode & 0077) != 0) {
    // Chmod runs only when some group or other bit is set, so an already-private directory is left
    // untouched.
    if (lib::Error e = lib::sys::Chmod(dir, 0700)) {
      return lib::Errorf("%s is accessible to other users and cannot be tightened: %w", dir, e);
    }
  }
  return {};
}

}  // namespace quelmo::state
