// A plain RGBA picture for the demo generator: filled shapes, gradients,
// Japanese text through FreeType, and the PNG and JPEG writers.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace demogen {

struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
};

Rgba Mix(Rgba from, Rgba to, double t);
// A colour of its own for each number: hues spread by the golden angle.
Rgba HueOf(int n, double saturation = 0.55, double value = 0.85);
Rgba Darker(Rgba c, double factor);

// One face of a TrueType file; a generator thread holds its own.
class Font {
public:
    explicit Font(std::string const& path);
    ~Font();
    Font(Font const&) = delete;
    Font& operator=(Font const&) = delete;
    bool ok() const { return face_ != nullptr; }
    FT_Face face(int pixels);

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    int pixels_ = 0;
};

class Canvas {
public:
    Canvas(int width, int height, Rgba fill = {0, 0, 0, 0});

    int width() const { return width_; }
    int height() const { return height_; }
    Rgba at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    // Hard edges keep a drawing to a few colours, which a palette PNG holds in
    // a quarter of the bytes; soft edges are the default.
    void setSoftEdges(bool soft) { soft_ = soft; }

    // Source over destination; pixels outside are dropped.
    void blend(int x, int y, Rgba c);
    void set(int x, int y, Rgba c);
    void fill(int x, int y, int w, int h, Rgba c);
    void frame(int x, int y, int w, int h, int thickness, Rgba c);
    void verticalGradient(int x, int y, int w, int h, Rgba top, Rgba bottom);
    void horizontalGradient(int x, int y, int w, int h, Rgba left, Rgba right);
    void ellipse(double cx, double cy, double rx, double ry, Rgba c);
    void roundedBox(int x, int y, int w, int h, int radius, Rgba c);
    // A thick line, its ends rounded.
    void line(double x0, double y0, double x1, double y1, double width, Rgba c);
    // An arc of an ellipse as `steps` short strokes, angles in degrees, 0 to
    // the right, clockwise.
    void arc(double cx, double cy, double rx, double ry, double from, double to, double width, Rgba c, int steps);
    // A filled polygon (even-odd), its edges covered by 4 x 4 samples a pixel.
    void polygon(std::vector<std::pair<double, double>> const& points, Rgba c);

    // UTF-8 text with its top left at (x, y) (the line's ascent below y); its width.
    int text(Font& font, int pixels, int x, int y, std::string const& utf8, Rgba c);
    // The same with an outline of the given radius drawn first.
    int outlinedText(Font& font, int pixels, int x, int y, std::string const& utf8, Rgba c, Rgba edge, int radius);
    static int textWidth(Font& font, int pixels, std::string const& utf8);
    // Centred in the rectangle, shrunk until it fits; false when even 7 pixels is too big.
    bool label(Font& font, int x, int y, int w, int h, std::string const& utf8, Rgba c, Rgba edge, int largest = 40);
    // Digits of a 3 x 5 pixel font, scaled by `scale`, for pieces too small for a face.
    void tinyNumber(int x, int y, int value, int scale, Rgba c);
    static int tinyNumberWidth(int value, int scale);

    // A palette PNG when 256 colours hold the picture, else RGB or RGBA.
    bool writePng(std::string const& path) const;
    // Without alpha, at the given quality.
    bool writeJpeg(std::string const& path, int quality) const;

private:
    int width_;
    int height_;
    std::vector<Rgba> pixels_;
    bool soft_ = true;
};

}  // namespace demogen
