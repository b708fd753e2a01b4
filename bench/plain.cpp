// What bin2rec is measured against on Windows: a plain copy through the
// runtime's low-level calls, one _read and one _write of a batch per loop,
// in binary mode. Not a converter: only its calls matter here.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  static unsigned char batch[128 * 10240];
  const int in = _open(argv[1], _O_RDONLY | _O_BINARY);
  // No _O_TRUNC, as bin2rec's runs are timed on fresh outputs too.
  const int out = _open(argv[2], _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (in < 0 || out < 0) return 1;
  int got;
  while ((got = _read(in, batch, sizeof batch)) > 0) {
    if (_write(out, batch, static_cast<unsigned>(got)) != got) return 1;
  }
  return got == 0 && _close(out) == 0 ? 0 : 1;
}
