/*
 * Finds and runs programs on Windows. LookPath turns a name into a file path, trying the PATHEXT
 * extensions and skipping PATH entries that are not absolute. The Run functions then start that
 * path through start, which widens the arguments into one UTF-16 command line and hands the chosen
 * standard handles to CreateProcessW with handle inheritance on. RunAttached shares this process's
 * standard handles, RunOutput collects standard output through a pipe up to a limit, and
 * RunProgram runs with NUL for all three and polls so a context can end the wait. In each case the
 * exit code is read after the process has ended, and a nonzero code becomes an error.
 */
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <string>
#include <vector>

#include "lib/command_line.h"
#include "lib/format.h"
#include "lib/sys/exec.h"
#include "lib/sys/unique_handle.h"
#include "lib/sys/utf16_windows.h"
#include "lib/sys/winerror.h"

namespace quelmo::lib::sys {

namespace {

// False both when the attributes cannot be read (missing path, no access) and when the path is a
// directory, so a directory named like a program never matches.
bool isFile(const std::wstring& path) {
  DWORD attrs = ::GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A null pointer (an unset variable) gives an empty list, and empty items are dropped: "a;;b;"
// gives "a" and "b".
std::vector<std::wstring> splitList(const wchar_t* text) {
  std::vector<std::wstring> out;
  std::wstring rest = text != nullptr ? text : L"";
  size_t start = 0;
  for (;;) {
    size_t semi = rest.find(L';', start);
    // At the last item semi is npos, so the count wraps to a huge value, which substr clamps to
    // the rest of the string.
    std::wstring item = rest.substr(start, semi - start);
    if (!item.empty()) out.push_back(item);
    if (semi == std::wstring::npos) return out;
    start = semi + 1;
  }
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// "C:\dir" or "\\server\share": not relative to the working directory or
// to the current drive.
bool isAbsolute(const std::wstring& dir) {
  // Two leading separators mark a UNC path.
  if (dir.size() >= 2 && isSeparator(dir[0]) && isSeparator(dir[1])) return true;
  // A drive letter alone, as in "C:bin", is relative to that drive's current directory, so the
  // separator after the colon is required.
  return dir.size() >= 3 && std::iswalpha(dir[0]) && dir[1] == L':' && isSeparator(dir[2]);
}

// Starts `program` with args and the given standard handles; the error code
// of a failed start, else 0.
DWORD start(const std::string& program, const std::vector<std::string>& args, HANDLE in, HANDLE out,
            HANDLE err, DWORD flags, UniqueHandle& process) {
  std::vector<std::wstring> wide;
  for (const std::string& a : args) wide.push_back(Widen(a));
  // CreateProcessW may write into the command line, so it gets its own copy.
  std::wstring line = JoinCommandLine(wide);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  // The program is passed as the application name, so CreateProcessW does not search for it; the
  // joined args, args[0] included, are only what the child sees as its command line.
  if (!::CreateProcessW(Widen(program).c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                        nullptr, &si, &pi)) {
    return ::GetLastError();
  }
  ::CloseHandle(pi.hThread);
  process = UniqueHandle(pi.hProcess);
  return 0;
}

// Starts argv[0], a path LookPath found.
Error startArgv(const std::vector<std::string>& argv, HANDLE in, HANDLE out, HANDLE err,
                UniqueHandle& process) {
  // argv[0] serves both as the path to start and as the child's first argument.
  if (argv.empty()) return Error::New("exec: no command");
  if (DWORD code = start(argv[0], argv, in, out, err, 0, process)) {
    return Errorf("fork/exec %s: %s", argv[0], SystemMessage(code));
  }
  return {};
}

// Meant for a process that has already ended; callers wait on the handle first.
Result<DWORD> exitCode(const UniqueHandle& process) {
  DWORD code = 0;
  if (!::GetExitCodeProcess(process.handle(), &code))
    return {0, Error::New(SystemMessage(::GetLastError()))};
  return {code, {}};
}

// Waits with no time limit, then maps exit code 0 to no error and any other code to "exit status
// N".
Error wait(const UniqueHandle& process) {
  ::WaitForSingleObject(process.handle(), INFINITE);
  auto [code, err] = exitCode(process);
  if (err) return Errorf("wait: %w", err);
  return code == 0 ? Error{} : Errorf("exit status %d", static_cast<unsigned>(code));
}

// The handle is inheritable because CreateProcessW passes only inheritable handles on to the
// child.
UniqueHandle openNull(DWORD access) {
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  return UniqueHandle(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                    OPEN_EXISTING, 0, nullptr));
}

}  // namespace

// A name with a slash, backslash or colon is tried as given; a bare name is tried in each absolute
// PATH directory in order, and the first match wins.
Result<std::string> LookPath(std::string_view name) {
  const std::wstring wanted = Widen(name);
  std::vector<std::wstring> exts = splitList(_wgetenv(L"PATHEXT"));
  // With PATHEXT unset or empty, these four extensions are tried in this order.
  if (exts.empty()) exts = {L".com", L".exe", L".bat", L".cmd"};
  auto tryBase = [&](const std::wstring& base) -> std::wstring {
    // A dot in the last path component means the name may already carry its extension, so it is
    // tried as it stands first. For "tools\app.exe" the search starts after the backslash; with no
    // separator, find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is searched.
    if (base.find(L'.', base.find_last_of(L"\\/") + 1) != std::wstring::npos && isFile(base)) {
      return base;
    }
    // Otherwise each extension is appended in list order: "git" is tried as "git.com", then
    // "git.exe", and so on.
    for (const std::wstring& ext : exts) {
      if (isFile(base + ext)) return base + ext;
    }
    return L"";
  };
  if (wanted.find_first_of(L"\\/:") != std::wstring::npos) {
    std::wstring found = tryBase(wanted);
    if (!found.empty()) return {Narrow(found), {}};
  } else {
    for (const std::wstring& dir : splitList(_wgetenv(L"PATH"))) {
      // A relative entry would run whatever lies in the working directory.
      if (!isAbsolute(dir)) continue;
      std::wstring found = tryBase(dir + L"\\" + wanted);
      if (!found.empty()) return {Narrow(found), {}};
    }
  }
  return {"", Errorf("exec: %q: executable file not found in $PATH", name)};
}

int EffectiveUserID() { return -1; }

Error RunAttached(const std::vector<std::string>& argv) {
  UniqueHandle process;
  if (Error e = startArgv(argv, ::GetStdHandle(STD_INPUT_HANDLE), ::GetStdHandle(STD_OUTPUT_HANDLE),
                          ::GetStdHandle(STD_ERROR_HANDLE), process)) {
    return e;
  }
  return wait(process);
}

Result<std::string> RunOutput(const std::vector<std::string>& argv, size_t limit) {
  SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
  HANDLE read_handle = nullptr;
  HANDLE write_handle = nullptr;
  if (!::CreatePipe(&read_handle, &write_handle, &sa, 0)) {
    return {"", Errorf("pipe: %s", SystemMessage(::GetLastError()))};
  }
  // Only the write end is left inheritable, so the child receives just the end it writes to.
  UniqueHandle read_end(read_handle);
  UniqueHandle write_end(write_handle);
  ::SetHandleInformation(read_end.handle(), HANDLE_FLAG_INHERIT, 0);
  UniqueHandle in = openNull(GENERIC_READ);
  UniqueHandle err = openNull(GENERIC_WRITE);
  UniqueHandle process;
  Error started = startArgv(argv, in.handle(), write_end.handle(), err.handle(), process);
  write_end.reset();  // only the child holds the write end now: its exit ends the reads
  if (started) return {"", started};
  std::string out;
  char buf[4096];
  DWORD n = 0;
  // The loop ends when ReadFile fails or returns 0 bytes, once every write end is closed. Reading
  // goes on past the limit, so the child never blocks on a full pipe.
  while (::ReadFile(read_end.handle(), buf, sizeof(buf), &n, nullptr) && n > 0) {
    // Bytes beyond the limit are read and dropped: with a limit of 10, a first read of 4096 keeps
    // 10, and later reads keep none.
    if (out.size() < limit) out.append(buf, std::min<size_t>(n, limit - out.size()));
  }
  // The output is returned alongside the exit error, even when the child fails.
  return {out, wait(process)};
}

Error RunProgram(const Context& ctx, const std::string& program,
                 const std::vector<std::string>& args) {
  // A context that has already ended starts nothing.
  if (Error e = ctx.Err()) return e;
  UniqueHandle in = openNull(GENERIC_READ);
  UniqueHandle out = openNull(GENERIC_WRITE);
  UniqueHandle process;
  // Standard output and standard error share the one NUL handle; CREATE_NO_WINDOW keeps a console
  // program from opening a window.
  if (DWORD code = start(program, args, in.handle(), out.handle(), out.handle(), CREATE_NO_WINDOW,
                         process)) {
    return Errorf("starting %s: %s", program, SystemMessage(code));
  }

  // Waits in slices so that the context can end the wait.
  DWORD slice = 1;
  for (;;) {
    DWORD waited = ::WaitForSingleObject(process.handle(), slice);
    if (waited == WAIT_OBJECT_0) break;
    if (waited != WAIT_TIMEOUT) {
      return Errorf("waiting for %s: %s", program, SystemMessage(::GetLastError()));
    }
    // After TerminateProcess, the infinite wait lets the process actually end before its handle is
    // closed and the context's error returned.
    if (Error e = ctx.Err()) {
      ::TerminateProcess(process.handle(), 1);
      ::WaitForSingleObject(process.handle(), INFINITE);
      return e;
    }
    // The slice doubles from 1 ms and is capped at 50: 1, 2, 4, 8, 16, 32, 50, 50. A short child
    // is noticed quickly, and a long one costs one wake-up every 50 ms.
    slice = std::min<DWORD>(slice * 2, 50);
  }
  // Reached only after the process has signalled, so the code read is its final exit status.
  auto [code, err] = exitCode(process);
  if (err) return Errorf("waiting for %s: %w", program, err);
  if (code != 0) return Errorf("%s: exit status %d", program, static_cast<unsigned>(code));
  return {};
}

}  // namespace quelmo::lib::sys
