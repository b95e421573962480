#include "version_info.h"

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-V") == 0) {
      std::printf("vorlind-cli %s\n", vorlind::version::kProductVersion);
      return 0;
    }
  }
  std::fprintf(stderr, "vorlind-cli: usage: vorlind-cli --version\n");
  return 2;
}
