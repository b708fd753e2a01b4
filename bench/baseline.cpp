// The scheme bin2rec is measured against: one read and three writes per
// record, straight on the descriptors. Not a correct converter (short
// reads are not topped up, errors are ignored); only its system calls
// matter here.
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  static unsigned char chunk[10240];
  const unsigned char marker[4] = {0x00, 0x28, 0x00, 0x00};
  const unsigned char end[4] = {0, 0, 0, 0};
  const int in = open(argv[1], O_RDONLY);
  const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (in < 0 || out < 0) return 1;
  while (read(in, chunk, sizeof chunk) > 0) {
    if (write(out, marker, 4) < 0 || write(out, chunk, sizeof chunk) < 0 || write(out, marker, 4) < 0) return 1;
  }
  if (write(out, end, 4) < 0 || write(out, end, 4) < 0) return 1;
  return close(out) == 0 ? 0 : 1;
}
