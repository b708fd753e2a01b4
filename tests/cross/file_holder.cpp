// Another program at work on a file, for the Windows tests under wine:
//   file_holder.exe hold PATH ACCESS SHARING READY RELEASE
//       opens PATH, creates READY, and keeps PATH open until RELEASE exists
//   file_holder.exe try PATH ACCESS SHARING
//       opens PATH and closes it again
//   file_holder.exe text CODE...
//       prints the system's text for each error CODE, as FormatMessageW
//       gives it, one a line, LF after each; exit status 1 where the
//       system has no text for one
// ACCESS is r or w, or lock: reading, with every byte of the file locked
// (LockFileEx, exclusive), as a program that guards a range does. SHARING
// is what others may do meanwhile: none, r, w or rw. An open or a lock that
// fails prints the system's error code and exits with 2.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "system_text.hpp"

namespace {

DWORD access_of(const wchar_t* access) { return access[0] == L'w' ? GENERIC_WRITE : GENERIC_READ; }

DWORD sharing_of(const wchar_t* sharing) {
  if (std::wcscmp(sharing, L"none") == 0) return 0;
  DWORD mode = 0;
  for (const wchar_t* letter = sharing; *letter; ++letter)
    mode |= *letter == L'r' ? FILE_SHARE_READ : *letter == L'w' ? FILE_SHARE_WRITE : 0;
  return mode;
}

HANDLE open(wchar_t** argv) {
  const HANDLE file = CreateFileW(argv[2], access_of(argv[3]), sharing_of(argv[4]), nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  OVERLAPPED from_the_start = {};
  if (file == INVALID_HANDLE_VALUE || std::wcscmp(argv[3], L"lock") != 0 ||
      LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &from_the_start))
    return file;
  const DWORD error = GetLastError();
  CloseHandle(file);
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

bool exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

bool print_text(unsigned long code) {
  const std::string text = system_text(code);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  return !text.empty();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && std::wcscmp(argv[1], L"text") == 0) {
    bool all = true;
    for (int i = 2; i < argc; ++i) all = print_text(std::wcstoul(argv[i], nullptr, 10)) && all;
    return all ? 0 : 1;
  }
  const bool hold = argc == 7 && std::wcscmp(argv[1], L"hold") == 0;
  if (!hold && !(argc == 5 && std::wcscmp(argv[1], L"try") == 0)) {
    std::fputs("usage: file_holder.exe hold|try PATH r|w|lock none|r|w|rw [READY RELEASE] | text CODE...\n", stderr);
    return 1;
  }
  const HANDLE file = open(argv);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("%lu", GetLastError());
    return 2;
  }
  if (hold) {
    const HANDLE ready = CreateFileW(argv[5], GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready != INVALID_HANDLE_VALUE) CloseHandle(ready);
    // Bounded, so that a test that never releases it cannot hang here.
    for (int waited = 0; !exists(argv[6]) && waited < 6000; ++waited) Sleep(20);
  }
  CloseHandle(file);
  return 0;
}
