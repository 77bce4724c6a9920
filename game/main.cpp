#include <cstdio>

int main(int argc, char** argv) {
  std::puts("quordoor: the game is not built yet");
  return 0;
}
