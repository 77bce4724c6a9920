#include <cstdio>

int main(int argc, char** argv) {
  std::puts("quoredit: the editor is not built yet");
  return 0;
}
