/* Runs a program under an alarm, which exec keeps: one that hangs is ended
 * by SIGALRM, and its test fails rather than stalling the suite.
 *   alarm_exec SECONDS PROGRAM [ARGUMENT...]
 * The tests spawn their programs through it, as posix_spawn sets no alarm. */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fputs("usage: alarm_exec SECONDS PROGRAM [ARGUMENT...]\n", stderr);
    return 127;
  }
  alarm((unsigned)atoi(argv[1]));
  execvp(argv[2], argv + 2);
  perror(argv[2]);
  return 127;
}
