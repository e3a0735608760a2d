#include "engine/engine.h"
int main() {
  engine::Engine e;
  e.Run(1);
  return 0;
}
