// Artwork sources: parsing, anti-aliased rasterising and the two output encodings.
#ifndef ARTGEN_LIB_H
#define ARTGEN_LIB_H

#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

namespace artgen {

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;
};

// A solid colour is a gradient whose two ends agree.
struct Paint {
  Rgba top, bottom;
};

struct Point {
  double x = 0, y = 0;
};

enum class Kind { Circle, Ellipse, Ring, Rect, Poly, Stroke };

struct Shape {
  Kind kind = Kind::Circle;
  Paint paint;
  std::vector<Point> points; // centre, corners or vertices
  Point radii;               // circle/ring use x; ellipse both; rect x = corner radius
  double width = 0;          // ring and stroke thickness
  Point lo, hi;              // bounding box, also the gradient's extent
};

struct Artwork {
  double canvas = 100; // the source's coordinate range on both axes
  std::vector<Shape> shapes;
};

// Thrown for malformed sources; the message names the offending line.
class ParseError : public std::runtime_error {
public:
  ParseError(int line, const std::string &what);
  int line() const { return line_; }

private:
  int line_;
};

Artwork parse(std::istream &in);
Artwork load(const std::string &path);

// size x size pixels, straight RGBA, top row first.
std::vector<std::uint8_t> rasterise(const Artwork &art, int size);

// CRC-32 of bytes[first..end), as PNG chunks carry it.
std::uint32_t crc32(const std::vector<std::uint8_t> &bytes, std::size_t first = 0);
std::uint32_t adler32(const std::vector<std::uint8_t> &data);

std::vector<std::uint8_t> encode_png(const std::vector<std::uint8_t> &rgba, int width, int height);
std::string encode_header(const std::vector<std::uint8_t> &rgba, int size, const std::string &name,
                          const std::string &source);

} // namespace artgen

#endif
