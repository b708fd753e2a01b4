// A named-pipe server that ends as Microsoft's sample does, for the Windows
// tests under wine:
//   pipe_server.exe PIPE FILE COMMAND_LINE
// creates the pipe PIPE (\\.\pipe\NAME), starts COMMAND_LINE, which is to
// open PIPE for reading, writes FILE's bytes to it, then flushes (waiting
// until the client has read them all), disconnects and closes. Exits with
// the command's exit status. A failure of the server's own prints the step
// and the system's error code on standard output and exits with 99; a
// client that goes away before reading all is no failure of the server's.
#include <windows.h>

#include <cstdio>

namespace {

int failed(const char* step) {
  std::printf("pipe_server: %s failed with error %lu\n", step, GetLastError());
  return 99;
}

// Waits for an overlapped call on `pipe` to finish; false if it failed.
bool finished(HANDLE pipe, OVERLAPPED* call, BOOL started, DWORD* count) {
  if (!started && GetLastError() != ERROR_IO_PENDING) return false;
  return GetOverlappedResult(pipe, call, count, TRUE);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fputs("usage: pipe_server.exe PIPE FILE COMMAND_LINE\n", stderr);
    return 99;
  }
  const HANDLE source = CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (source == INVALID_HANDLE_VALUE) return failed("opening FILE");
  // Overlapped, so that the wait for the client also ends when the command
  // exits without opening the pipe.
  const HANDLE pipe = CreateNamedPipeW(argv[1], PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE | PIPE_WAIT,
                                       1, 1 << 16, 1 << 16, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return failed("CreateNamedPipeW");
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION command = {};
  if (!CreateProcessW(nullptr, argv[3], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &command))
    return failed("CreateProcessW");

  OVERLAPPED call = {};
  call.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD count = 0;
  bool connected = ConnectNamedPipe(pipe, &call) || GetLastError() == ERROR_PIPE_CONNECTED;
  if (!connected && GetLastError() == ERROR_IO_PENDING) {
    const HANDLE either[] = {call.hEvent, command.hProcess};
    if (WaitForMultipleObjects(2, either, FALSE, INFINITE) == WAIT_OBJECT_0)
      connected = GetOverlappedResult(pipe, &call, &count, FALSE);
    else
      CancelIo(pipe);
  }
  if (connected) {
    static char buffer[1 << 16];
    DWORD got;
    bool client_there = true;
    while (client_there && ReadFile(source, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      for (DWORD at = 0; client_there && at < got; at += count) {
        ResetEvent(call.hEvent);
        client_there = finished(pipe, &call, WriteFile(pipe, buffer + at, got - at, nullptr, &call), &count);
      }
    }
    if (client_there && !FlushFileBuffers(pipe) && GetLastError() != ERROR_BROKEN_PIPE)
      return failed("FlushFileBuffers");
    DisconnectNamedPipe(pipe);
  }
  CloseHandle(pipe);
  CloseHandle(source);
  WaitForSingleObject(command.hProcess, INFINITE);
  DWORD status;
  if (!GetExitCodeProcess(command.hProcess, &status)) return failed("GetExitCodeProcess");
  return static_cast<int>(status);
}
