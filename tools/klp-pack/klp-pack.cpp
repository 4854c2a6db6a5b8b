// klp-pack: builds a language package (.klp) from the files of a folder.
//
//   klp-pack FOLDER ARCHIVE            every file of FOLDER, header.ini first, the rest by name
//   klp-pack FOLDER ARCHIVE NAME...    exactly these files of FOLDER, in this order
//
// Entry names are the file names, stored in cp1252. Exit status: 0 done,
// 1 error (the archive is then left as it was), 2 usage.
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "LngPackArchive.h"

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    std::cout << "usage: klp-pack FOLDER ARCHIVE [NAME...]\n";
    return 0;
  }
  if (argc < 3) {
    std::cerr << "usage: klp-pack FOLDER ARCHIVE [NAME...]\n";
    return 2;
  }
  try {
    PackLngFolder(argv[1], argv[2], std::vector<std::string>(argv + 3, argv + argc));
  } catch (const std::exception& e) {
    std::cerr << "klp-pack: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
