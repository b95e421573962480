#include <cstdio>

int main() {
  std::fprintf(stderr, "faac: not built yet\n");
  return 1;
}
