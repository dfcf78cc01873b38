// artgen: turns an artwork source into a PNG picture or a C++ header of RGBA pixels.
#include "artgen-lib.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char *const kUsage = "usage: artgen <source.art> <size> png <out.png>\n"
                           "       artgen <source.art> <size> header <ARRAY_NAME> <out.h>\n";

// Comparing the consumed length rejects "64px". Empty text makes stoi throw and passes that
// comparison as 0 == 0, but then fails because size is still 0.
int parse_size(const std::string &text) {
  std::size_t used = 0;
  int size = 0;
  try {
    size = std::stoi(text, &used);
  } catch (const std::logic_error &) {
    used = 0;
  }
  if (used != text.size() || size < 1 || size > 4096)
    throw std::invalid_argument("size must be a whole number from 1 to 4096");
  return size;
}

// Written beside the target and renamed over it, so a parallel build never sees half a file.
void write_file(const std::string &path, const std::vector<std::uint8_t> &bytes) {
  // The random suffix keeps simultaneous writers of one target apart.
  const std::string temp = path + ".tmp" + std::to_string(std::random_device{}());
  {
    std::ofstream out(temp, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Flushing brings write errors out before the rename, and the enclosing scope closes the
    // stream first.
    if (!out.flush())
      throw std::runtime_error("cannot write " + temp);
  }
  std::filesystem::rename(temp, path);
}

int run(int argc, char **argv) {
  const std::string format = argc > 3 ? argv[3] : "";
  // The argument count is settled here, before any other argument is read.
  const bool png = format == "png" && argc == 5;
  if (!png && !(format == "header" && argc == 6)) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string source = argv[1];
  const int size = parse_size(argv[2]);
  const auto pixels = artgen::rasterise(artgen::load(source), size);
  if (png) {
    write_file(argv[4], artgen::encode_png(pixels, size, size));
  } else {
    // Only the file name goes into the header, so its text does not depend on the directory given.
    const std::string name = std::filesystem::path(source).filename().string();
    const std::string text = artgen::encode_header(pixels, size, argv[4], name);
    write_file(argv[5], std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  try {
    // Wrong usage returns 2 from run, while exceptions end in 1.
    return run(argc, argv);
  } catch (const std::exception &e) {
    std::cerr << "artgen: " << e.what() << '\n';
    return 1;
  }
}
