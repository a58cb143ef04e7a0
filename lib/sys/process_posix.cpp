/*
 * Runs programs on POSIX with posix_spawnp, standard streams on /dev/null, and waits by polling
 * waitpid with a growing pause bounded by the context; ExitError turns the wait status into an
 * error, and OpenURL goes through RunProgram with xdg-open.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "lib/format.h"
#include "lib/sys/process.h"

extern char** environ;

namespace quelmo::lib::sys {

namespace {

std::string ErrnoText(int err) {
  std::string reason = std::system_category().message(err);
  if (!reason.empty()) {
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  }
  return reason;
}

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

Error ExitError(const std::string& program, int status) {
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return Errorf("%s: exit status %d", program, WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) return Errorf("%s: signal: %s", program, strsignal(WTERMSIG(status)));
  return Errorf("%s: ended abnormally", program);
}

}  // namespace

Error RunProgram(const Context& ctx, const std::string& program,
                 const std::vector<std::string>& args) {
  // A context that has already ended starts nothing.
  if (Error e = ctx.Err()) return e;
  SpawnActions actions;
  for (int fd : {0, 1, 2}) {
    posix_spawn_file_actions_addopen(actions.get(), fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                     0);
  }
  std::vector<char*> argv;
  // The pointers borrow the strings in args, which outlive the spawn; the const_cast only fits
  // posix_spawnp's signature.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp searches PATH when program has no '/', and returns its error code rather than
  // setting errno.
  int err = posix_spawnp(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
  if (err != 0) return Errorf("starting %s: %s", program, ErrnoText(err));

  // The child is short-lived; polling keeps the wait bound by the context
  // without a signal handler.
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    int status = 0;
    pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) return ExitError(program, status);
    // WNOHANG gives 0 while the child runs; an interrupted call is retried on the next turn.
    if (got < 0 && errno != EINTR) return Errorf("waiting for %s: %s", program, ErrnoText(errno));
    if (Error e = ctx.Sleep(pause)) {
      ::kill(pid, SIGKILL);
      // The blocking wait reaps the killed child so no zombie remains, retrying only on EINTR.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return e;
    }
    // Pauses double from 1 ms up to a cap of 50 ms: 1, 2, 4, 8, 16, 32, 50, 50 and so on.
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

Error OpenURL(const Context& ctx, const std::string& url) {
  return RunProgram(ctx, "xdg-open", {"xdg-open", url});
}

}  // namespace quelmo::lib::sys
