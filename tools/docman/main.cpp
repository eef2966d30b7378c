// kobre-docman FILE.md: prints the man page made from a reference page
// (used as `kobre-docman docs/script.md > docs/man/kobre-script.5`).
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/docman/ManPage.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: kobre-docman docs/script.md > docs/man/kobre-script.5\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "kobre-docman: " << argv[1] << ": cannot be read\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::cout << kobre::docman::scriptManPage(text.str());
  return 0;
}
