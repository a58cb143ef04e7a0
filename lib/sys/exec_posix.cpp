/*
 * Runs programs on POSIX through posix_spawn with an explicit argument vector, so nothing passes
 * through a shell. LookPath searches only the absolute entries of PATH for a regular file with an
 * execute bit. spawn starts a child, and wait or a polling loop reaps it and turns its status into
 * "exit status N" or a signal name. RunOutput connects the child's standard output to a pipe, and
 * RunProgram sends all three streams to /dev/null and polls so that a context can end the wait and
 * kill the child.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "lib/format.h"
#include "lib/sys/exec.h"
#include "lib/sys/path.h"

extern char** environ;

namespace quelmo::lib::sys {

namespace {

std::string errnoText(int err) {
  // Lowers the first letter so a system message reads mid-sentence, as in "no such file or
  // directory".
  std::string reason = std::system_category().message(err);
  if (!reason.empty()) {
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  }
  return reason;
}

bool isExecutable(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to an executable counts; 0111 accepts an execute bit for owner,
  // group or others.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&actions_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }
  void nullDevice(int fd) {
    // The child opens /dev/null on `fd`, read-only for standard input and write-only for the other
    // two.
    posix_spawn_file_actions_addopen(&actions_, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }

 private:
  posix_spawn_file_actions_t actions_;
};

// Starts `path` with argv; the errno of a failed start, else 0.
int spawn(const std::string& path, const std::vector<std::string>& argv, FileActions& actions,
          pid_t& pid) {
  std::vector<char*> args;
  // posix_spawn takes char* pointers; the strings belong to `argv`, which outlives the call, and
  // the pointer array ends with nullptr.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // posix_spawn returns an error number rather than setting errno, with 0 for success; the child
  // gets this process's environment.
  return ::posix_spawn(&pid, path.c_str(), actions.get(), nullptr, args.data(), environ);
}

Error exitError(int status) {
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return Errorf("exit status %d", WEXITSTATUS(status));
  }
  // A child killed by SIGKILL gives "signal: " followed by strsignal's text, which the test
  // expects to be "Killed".
  if (WIFSIGNALED(status)) return Errorf("signal: %s", ::strsignal(WTERMSIG(status)));
  return Error::New("ended abnormally");
}

// Starts argv[0], a path LookPath found.
Result<pid_t> start(const std::vector<std::string>& argv, FileActions& actions) {
  if (argv.empty()) return {0, Error::New("exec: no command")};
  pid_t pid = 0;
  // argv[0] is used as the path as it stands; no search is made here.
  if (int err = spawn(argv[0], argv, actions, pid)) {
    return {0, Errorf("fork/exec %s: %s", argv[0], errnoText(err))};
  }
  return {pid, {}};
}

Error wait(pid_t pid) {
  int status = 0;
  // Retries only when a signal interrupts the wait; any other failure is returned at once.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Errorf("wait: %s", errnoText(errno));
  }
  return exitError(status);
}

}  // namespace

Result<std::string> LookPath(std::string_view name) {
  const std::string wanted(name);
  if (wanted.find('/') != std::string::npos) {
    if (isExecutable(wanted)) return {wanted, {}};
  } else {
    const char* env = std::getenv("PATH");
    std::string_view rest = env != nullptr ? env : "";
    for (;;) {
      const size_t colon = rest.find(':');
      const std::string_view dir = rest.substr(0, colon);
      // An empty or relative element would mean the working directory, where
      // anyone who can write there could plant the program.
      if (dir.starts_with('/')) {
        const std::string candidate = JoinPath(dir, wanted);
        if (isExecutable(candidate)) return {candidate, {}};
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return {"", Errorf("exec: %q: executable file not found in $PATH", wanted)};
}

int EffectiveUserID() { return static_cast<int>(::geteuid()); }

Error RunAttached(const std::vector<std::string>& argv) {
  FileActions actions;
  auto [pid, err] = start(argv, actions);
  if (err) return err;
  return wait(pid);
}

Result<std::string> RunOutput(const std::vector<std::string>& argv, size_t limit) {
  int fds[2];
  // Both ends are close-on-exec, so the only copy the child keeps is the one dup2 puts on
  // descriptor 1.
  if (::pipe2(fds, O_CLOEXEC) != 0) return {"", Errorf("pipe: %s", errnoText(errno))};
  FileActions actions;
  actions.nullDevice(0);
  posix_spawn_file_actions_adddup2(actions.get(), fds[1], 1);
  actions.nullDevice(2);
  auto [pid, err] = start(argv, actions);
  ::close(fds[1]);
  if (err) {
    ::close(fds[0]);
    return {"", err};
  }
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fds[0], buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Past the limit the output is drained unkept, so the child never blocks.
    if (out.size() < limit) out.append(buf, std::min(static_cast<size_t>(n), limit - out.size()));
  }
  ::close(fds[0]);
  return {out, wait(pid)};
}

Error RunProgram(const Context& ctx, const std::string& program,
                 const std::vector<std::string>& args) {
  // Checked first so that an already ended context starts nothing.
  if (Error e = ctx.Err()) return e;
  // Looked up as LookPath does, never in the working directory.
  auto [path, look_err] = LookPath(program);
  if (look_err) return Errorf("starting %s: %w", program, look_err);
  FileActions actions;
  for (int fd : {0, 1, 2}) actions.nullDevice(fd);
  pid_t pid = 0;
  if (int err = spawn(path, args, actions, pid)) {
    return Errorf("starting %s: %s", program, errnoText(err));
  }

  // The child is short-lived; polling keeps the wait bound by the context
  // without a signal handler.
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    int status = 0;
    pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) {
      if (Error e = exitError(status)) return Errorf("%s: %w", program, e);
      return {};
    }
    if (got < 0 && errno != EINTR) return Errorf("waiting for %s: %s", program, errnoText(errno));
    if (Error e = ctx.Sleep(pause)) {
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return e;
    }
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

}  // namespace quelmo::lib::sys
