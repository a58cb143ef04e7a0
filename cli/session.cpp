/*
 * Keeps an account session as an indented JSON file in a state directory and builds an accounts
 * client for a control server. storeSession checks the record and makes sure the directory exists
 * without group or other access. It then hands the text to writeFileAtomicOwnerOnly, which writes
 * a mode-0600 temporary file beside the target, syncs it and renames it over the old file.
 * loadSession turns a missing file into ErrNotLoggedIn and refuses corrupt, wrong-version or
 * tokenless files without touching them.
 */
#include "cli/session.h"

#include <utility>

#include "lib/format.h"
#include "lib/json/decode.h"
#include "lib/strings.h"
#include "lib/sys/file.h"

namespace quelmo::cli {

namespace {

constexpr char kSessionFile[] = "session.json";

}  // namespace

std::string sessionPath(std::string_view dir) { return lib::sys::JoinPath(dir, kSessionFile); }

lib::Result<state::Session> loadSession(const std::string& dir) {
  const std::string path = sessionPath(dir);
  auto [text, read_err] = lib::sys::ReadFile(path);
  if (read_err.Is(lib::sys::ErrNotExist())) return {{}, accounts::ErrNotLoggedIn()};
  if (read_err) return {{}, lib::Errorf("reading %s: %w", path, read_err)};
  state::Session session;
  if (lib::Error e = lib::json::Unmarshal(text, session)) {
    return {{}, lib::Errorf("%s is corrupt: %w (remove it and run `quelmo login` again)", path, e)};
  }
  // A file with no version field is refused here as well, with the same different-version message.
  if (session.Version != 1) {
    return {{},
            lib::Errorf("%s was written by a different version of quelmo; remove it and run "
                        "`quelmo login` again",
                        path)};
  }
  // Only this blank check trims; the token is returned exactly as stored, surrounding spaces
  // included.
  if (lib::TrimSpace(session.Token).empty()) {
    return {{}, lib::Error::New("no session token is stored; run `quelmo login`")};
  }
  return {std::move(session), {}};
}

lib::Error storeSession(const std::string& dir, state::Session& session) {
  // The check runs before any disk access, so an existing session file stays intact; after it
  // passes, Version is also set on the caller's record.
  if (lib::TrimSpace(session.Token).empty()) {
    return lib::Error::New("internal error: refusing to store an empty session token");
  }
  session.Version = 1;
  std::string data = lib::json::Marshal(session, {.escape_html = true, .indent = "  "});
  data += '\n';
  if (lib::Error e = ensureOwnerOnlyDir(dir)) return e;
  return writeFileAtomicOwnerOnly(sessionPath(dir), data);
}

lib::Error forgetSession(const std::string& dir) {
  const std::string path = sessionPath(dir);
  lib::Error err = lib::sys::Remove(path);
  if (err && !err.Is(lib::sys::ErrNotExist())) return lib::Errorf("removing %s: %w", path, err);
  return {};
}

lib::Error ensureOwnerOnlyDir(const std::string& dir) {
  // MkdirAll's mode applies only to directories it creates, so an existing directory's bits are
  // checked separately below.
  if (lib::Error e = lib::sys::MkdirAll(dir, 0700)) return lib::Errorf("creating %s: %w", dir, e);
  auto [mode, stat_err] = lib::sys::Permissions(dir);
  if (stat_err) return lib::Errorf("reading %s: %w", dir, stat_err);
  // Where files carry no such bits (Windows) this always tightens, which only
  // clears the read-only attribute; the directory's inherited access control
  // is what keeps others out there.
  if ((mode & 0077) != 0) {
    if (lib::Error e = lib::sys::Chmod(dir, 0700)) {
      return lib::Errorf("%s is accessible to other users and cannot be tightened: %w", dir, e);
    }
  }
  return {};
}

lib::Error writeFileAtomicOwnerOnly(const std::string& path, std::string_view data) {
  const std::string dir = lib::sys::DirName(path);
  auto [tmp, create_err] = lib::sys::TempFile::Create(dir, lib::sys::BaseName(path) + ".tmp");
  if (create_err) return lib::Errorf("creating a temporary file in %s: %w", dir, create_err);

  // Closed first, so that the name can go on every platform.
  struct RemoveOnExit {
    lib::sys::TempFile& file;
    // Runs on every return path, success included, and discards the result of the removal.
    ~RemoveOnExit() {
      file.Abandon();
      if (file.named()) (void)lib::sys::Remove(file.path());
    }
  } cleanup{tmp};

  // Permissions are narrowed before any data is written, so the token never sits in a file others
  // can read.
  if (lib::Error e = tmp.Chmod(0600)) {
    return lib::Errorf("setting permissions on %s: %w", tmp.path(), e);
  }
  lib::Error err = tmp.Write(data);
  // Syncing before Close and Rename puts the new content on stable storage before it replaces the
  // old file.
  if (!err) err = tmp.Sync();
  if (err) return lib::Errorf("writing %s: %w", tmp.path(), err);
  if (lib::Error e = tmp.Close()) return lib::Errorf("writing %s: %w", tmp.path(), e);
  if (lib::Error e = lib::sys::Rename(tmp.path(), path)) {
    return lib::Errorf("replacing %s: %w", path, e);
  }
  return {};
}

lib::Result<accounts::Client> accountClient(std::string_view url, std::string_view token) {
  auto [client, err] = accounts::New(url);
  if (err) return {{}, err};
  // An empty token leaves the client acting without one.
  if (!token.empty()) client.SetToken(token);
  return {std::move(client), {}};
}

}  // namespace quelmo::cli
