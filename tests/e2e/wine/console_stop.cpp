// Stops the tool the way a Windows console does: starts it in a console of its own (this
// program's new console), waits until the simulator's journal shows the transfer under way, then
// sends Ctrl+Break to it, or closes the console, and reports the tool's exit status.
//
//   vn818_console_stop break|close <journal> <program> [arguments...]
//
// The program's output goes to the files "stdout" and "stderr" in the current folder. Writes
// "exit status N" to the file "stop-result" and ends with 0 when the event was delivered; writes
// why and ends with 77 when this system cannot deliver it; 1 on any other failure. (A file, not
// this program's own output: its standard handles change with its console.)
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Quoted(const char* argument) {
  std::string quoted = "\"";
  for (const char* c = argument; *c != '\0'; ++c) {
    if (*c == '"') quoted += '\\';
    quoted += *c;
  }
  return quoted + "\"";
}

HANDLE Inheritable(const char* name, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The system's words for error `code`, on one line, with the number.
std::string Why(DWORD code) {
  char text[256] = "";
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                 sizeof text, nullptr);
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
    line.pop_back();
  }
  return "error " + std::to_string(code) + (line.empty() ? "" : ": " + line);
}

// One line to the file "stop-result".
void Result(const std::string& line) {
  std::ofstream("stop-result", std::ios::binary | std::ios::app) << line << "\n";
}

BOOL WINAPI IgnoreEvent(DWORD) {
  return TRUE;
}

bool JournalShows(const char* journal, const char* call) {
  std::ifstream in(journal, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str().find(call) != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || (std::strcmp(argv[1], "break") != 0 && std::strcmp(argv[1], "close") != 0)) {
    std::fprintf(stderr, "usage: vn818_console_stop break|close <journal> <program> [args...]\n");
    return 1;
  }
  const bool close = std::strcmp(argv[1], "close") == 0;
  const char* journal = argv[2];

  std::string command;
  for (int i = 3; i < argc; ++i) command += (i > 3 ? " " : "") + Quoted(argv[i]);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = Inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
  startup.hStdOutput = Inheritable("stdout", GENERIC_WRITE, CREATE_ALWAYS);
  startup.hStdError = Inheritable("stderr", GENERIC_WRITE, CREATE_ALWAYS);
  PROCESS_INFORMATION process{};
  // A console of its own, and a process group of its own in it, so that Ctrl+Break can be sent
  // to the tool alone.
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE,
                      CREATE_NEW_CONSOLE | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                      &process)) {
    Result("CreateProcess failed (" + std::to_string(GetLastError()) + "): " + command);
    return 1;
  }
  CloseHandle(startup.hStdInput);
  CloseHandle(startup.hStdOutput);
  CloseHandle(startup.hStdError);

  bool started = false;
  for (int tries = 0; tries < 1200 && !started; ++tries) {
    started = JournalShows(journal, "LinkSendBlock");
    if (!started) Sleep(50);
  }
  if (!started) {
    Result("the tool never reached LinkSendBlock");
    TerminateProcess(process.hProcess, 1);
    return 1;
  }

  // The events go to the processes of the caller's console: this program joins the tool's, and
  // takes no event itself.
  FreeConsole();
  // Wine now and then refuses the first attach with an invalid handle while the tool's console
  // is plainly there; it is asked again for up to five seconds.
  DWORD attachError = 0;
  for (int tries = 0; tries < 50; ++tries) {
    if (AttachConsole(process.dwProcessId)) {
      attachError = 0;
      break;
    }
    attachError = GetLastError();
    Sleep(100);
  }
  if (attachError != 0) {
    Result("AttachConsole failed (" + std::to_string(attachError) + ")");
    TerminateProcess(process.hProcess, 1);
    return 1;
  }
  SetConsoleCtrlHandler(IgnoreEvent, TRUE);
  int result = 0;
  if (!close) {
    if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process.dwProcessId)) {
      Result("GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT) is refused (" + Why(GetLastError()) + ")");
      result = 77;
    }
  } else {
    // A close comes from the console's window; Windows sends none on request
    // (GenerateConsoleCtrlEvent takes Ctrl+C and Ctrl+Break only), but a system that takes it
    // is taken at its word.
    HWND window = GetConsoleWindow();
    if (window != nullptr) {
      FreeConsole();
      PostMessageA(window, WM_CLOSE, 0, 0);
    } else if (!GenerateConsoleCtrlEvent(CTRL_CLOSE_EVENT, process.dwProcessId)) {
      Result(
          "cannot close the console: it has no window (GetConsoleWindow gives none: a "
          "console without a display), and GenerateConsoleCtrlEvent(CTRL_CLOSE_EVENT) is "
          "refused (" +
          Why(GetLastError()) + ")");
      result = 77;
    }
  }
  if (result != 0) {
    // The tool is let finish on its own: the event never came.
    WaitForSingleObject(process.hProcess, 60000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return result;
  }
  if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
    Result("the tool did not end within 60 s");
    TerminateProcess(process.hProcess, 1);
    return 1;
  }
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  Result("exit status " + std::to_string(status));
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return 0;
}
