// A scene of every draw the game makes (unscaled, stretched and mirrored,
// rotated, part, four-corner, boxes, a picture file drawn once, partial
// clears, captures into screen graphs drawn back) in blend modes 0-3 with
// bright colours, narrowed draw areas and the alpha test, drawn on the
// rasterising device and compared with the same scene computed here: each
// draw's triangles placed as the back ends place them, covered by Direct3D's
// top-left rule, sampled nearest, keyed, tested and blended as the draw state
// says.
//
// Tolerance. A pixel whose centre lies within 1/64 pixel of a triangle's outer
// edge (the rasteriser snaps positions to 1/256 pixel; a centre exactly on an
// edge between snapped corners follows the top-left rule), whose texture
// coordinate lies within 1/64 texel of a texel boundary, or whose alpha lies
// within 1/64 step of the alpha-test reference may honestly go either way: it
// is left out, and so is every later blend over it; such pixels must stay
// few (VUN2_SHOW_UNSURE=1 paints them magenta in the wanted frame). Elsewhere a channel may differ by 2: the stage result is rounded to 8
// bits before the blender and the blender rounds its sum again, each at most
// one step from the exact value computed here.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "GraphPictures.h"
#include "GraphicsEngineFixture.h"
#include "OvGraphics.h"
#include "OvGraphicsCore.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsLoad.h"
#include "OvGraphicsSettings.h"
#include "OvGraphicsTarget.h"
#include "OvHandle.h"
#include "OvString.h"
#include "XvfbScreen.h"
#include "XvfbShow.h"

using namespace ovkit;
using namespace platform;
using vun2test::GreyPng;
using vun2test::Png;
using vun2test::PictureRgb;
using vun2test::WriteBytes;

namespace {

int const kWidth = 800;
int const kHeight = 600;
int const kChannelTolerance = 2;
double const kEdgeMargin = 1.0 / 64;
double const kTexelMargin = 1.0 / 64;

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;  // 0-255
};

// A picture as the draws sample it: texels 0xAARRGGBB.
struct Texels {
    int width = 0, height = 0;
    std::vector<std::uint32_t> texels;
    std::uint32_t At(int x, int y) const
    {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return texels[static_cast<std::size_t>(y) * width + x];
    }
};

// A vertex: screen position and texture position in texels.
struct Vertex {
    double x, y, s, t;
};

struct Triangle {
    Vertex v[3];
};

// How a draw turns its texel (or box colour) into what reaches the blender.
struct DrawState {
    int mode = 0;            // blend modes 0-3
    int param = 255;
    std::uint32_t bright = 0xFFFFFF;
    int transparent = 0;     // the entry point's flag
    bool keyed = false;      // the graph has a transparent colour (black)
    bool alphaChannel = false;
    int alphaTestMode = -1;  // SetAlphaTestMode
    int alphaTestRef = 0;
};

int Channel(std::uint32_t word, int shift) { return static_cast<int>(word >> shift & 0xFF); }

// The scene as the device should draw it, with the pixels that may go either way.
class Reference {
public:
    Reference() : pixels_(kWidth * kHeight, 0xFF000000u), unsure_(kWidth * kHeight, 0) {}

    void Clear(platform::RECT const& rect, std::uint32_t rgb)
    {
        for (int y = std::max<int>(0, rect.top); y < std::min<int>(kHeight, rect.bottom); ++y) {
            for (int x = std::max<int>(0, rect.left); x < std::min<int>(kWidth, rect.right); ++x) {
                pixels_[Index(x, y)] = 0xFF000000u | rgb;
                unsure_[Index(x, y)] = 0;
            }
        }
    }

    // The rectangle as a picture (a capture).
    Texels Copy(int x1, int y1, int x2, int y2, std::vector<char>* unsure) const
    {
        Texels out{x2 - x1, y2 - y1, {}};
        unsure->clear();
        for (int y = y1; y < y2; ++y) {
            for (int x = x1; x < x2; ++x) {
                out.texels.push_back(pixels_[Index(x, y)]);
                unsure->push_back(unsure_[Index(x, y)]);
            }
        }
        return out;
    }

    // Triangles that share their inner edges; a texture, or none for a box
    // of colour `box` (already multiplied by the bright colour).
    void Draw(std::vector<Triangle> const& mesh, platform::RECT const& clip, DrawState const& state, Texels const* texture,
              std::vector<char> const* textureUnsure, std::uint32_t box = 0)
    {
        for (std::size_t i = 0; i < mesh.size(); ++i) {
            DrawTriangle(mesh, i, clip, state, texture, textureUnsure, box);
        }
    }

    // The frame with the unsure pixels taken from `got`, and how many there are.
    d3dtest::Frame Wanted(d3dtest::Frame const& got, int* unsure) const
    {
        d3dtest::Frame out{kWidth, kHeight, pixels_};
        *unsure = 0;
        for (std::size_t i = 0; i < pixels_.size(); ++i) {
            if (unsure_[i] != 0) {
                out.pixels[i] = std::getenv("VUN2_SHOW_UNSURE") != nullptr ? 0xFFFF00FFu : got.pixels[i];
                ++*unsure;
            }
        }
        return out;
    }

private:
    static std::size_t Index(int x, int y) { return static_cast<std::size_t>(y) * kWidth + x; }

    static double Edge(Vertex const& a, Vertex const& b, double px, double py)
    {
        return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
    }

    static bool SameEdge(Vertex const& a, Vertex const& b, Vertex const& c, Vertex const& d)
    {
        auto same = [](Vertex const& p, Vertex const& q) { return p.x == q.x && p.y == q.y; };
        return (same(a, c) && same(b, d)) || (same(a, d) && same(b, c));
    }

    // Whether edge k of triangle i is shared with another triangle of the mesh.
    static bool Inner(std::vector<Triangle> const& mesh, std::size_t i, int k)
    {
        Vertex const& a = mesh[i].v[k];
        Vertex const& b = mesh[i].v[(k + 1) % 3];
        for (std::size_t j = 0; j < mesh.size(); ++j) {
            for (int m = 0; j != i && m < 3; ++m) {
                if (SameEdge(a, b, mesh[j].v[m], mesh[j].v[(m + 1) % 3])) {
                    return true;
                }
            }
        }
        return false;
    }

    // A position the rasteriser takes as it is (it snaps to 1/256 pixel).
    static bool OnGrid(double p) { return p * 256 == std::floor(p * 256); }

    void DrawTriangle(std::vector<Triangle> const& mesh, std::size_t index, platform::RECT const& clip, DrawState const& state,
                      Texels const* texture, std::vector<char> const* textureUnsure, std::uint32_t box)
    {
        Triangle t = mesh[index];
        double const area = Edge(t.v[0], t.v[1], t.v[2].x, t.v[2].y);
        if (area == 0) {
            return;
        }
        int order[3] = {0, 1, 2};
        if (area < 0) {
            std::swap(order[1], order[2]);
        }
        Vertex const v[3] = {t.v[order[0]], t.v[order[1]], t.v[order[2]]};
        double const whole = std::abs(area);
        bool inner[3] = {};
        bool onGrid[3];
        bool topLeft[3];
        double length[3];
        for (int k = 0; k < 3; ++k) {
            Vertex const& a = v[k];
            Vertex const& b = v[(k + 1) % 3];
            // Inside is where Edge > 0; the inward normal is (-dy, dx).
            double const nx = -(b.y - a.y);
            double const ny = b.x - a.x;
            topLeft[k] = nx > 0 || (nx == 0 && ny > 0);
            length[k] = std::hypot(nx, ny);
            onGrid[k] = OnGrid(a.x) && OnGrid(a.y) && OnGrid(b.x) && OnGrid(b.y);
        }
        // Inner-edge flags follow the vertices' original order.
        for (int k = 0; k < 3; ++k) {
            int const a = order[k];
            int const b = order[(k + 1) % 3];
            bool shared = false;
            for (int m = 0; m < 3; ++m) {
                if ((m == a && (m + 1) % 3 == b) || (m == b && (m + 1) % 3 == a)) {
                    shared = Inner(mesh, index, m);
                }
            }
            inner[k] = shared;
        }
        double const minX = std::min({v[0].x, v[1].x, v[2].x});
        double const maxX = std::max({v[0].x, v[1].x, v[2].x});
        double const minY = std::min({v[0].y, v[1].y, v[2].y});
        double const maxY = std::max({v[0].y, v[1].y, v[2].y});
        int const x0 = std::max<int>(clip.left, static_cast<int>(std::floor(minX)) - 1);
        int const x1 = std::min<int>(clip.right - 1, static_cast<int>(std::ceil(maxX)) + 1);
        int const y0 = std::max<int>(clip.top, static_cast<int>(std::floor(minY)) - 1);
        int const y1 = std::min<int>(clip.bottom - 1, static_cast<int>(std::ceil(maxY)) + 1);
        for (int py = std::max(0, y0); py <= std::min(kHeight - 1, y1); ++py) {
            for (int px = std::max(0, x0); px <= std::min(kWidth - 1, x1); ++px) {
                bool covered = true;
                bool unsure = false;
                double w[3];
                for (int k = 0; k < 3; ++k) {
                    double const e = Edge(v[k], v[(k + 1) % 3], px, py);
                    w[(k + 2) % 3] = e / whole;
                    covered = covered && (e > 0 || (e == 0 && topLeft[k]));
                    if (!inner[k] && !(e == 0 && onGrid[k]) && std::abs(e) / length[k] < kEdgeMargin) {
                        unsure = true;
                    }
                }
                if (!covered && !unsure) {
                    continue;
                }
                double const s = w[0] * v[0].s + w[1] * v[1].s + w[2] * v[2].s;
                double const tt = w[0] * v[0].t + w[1] * v[1].t + w[2] * v[2].t;
                Shade(px, py, s, tt, unsure, state, texture, textureUnsure, box);
            }
        }
    }

    static bool NearBoundary(double coordinate, int size)
    {
        double const nearest = std::round(coordinate);
        return nearest > 0 && nearest < size && std::abs(coordinate - nearest) < kTexelMargin;
    }

    void Shade(int px, int py, double s, double t, bool unsure, DrawState const& state, Texels const* texture,
               std::vector<char> const* textureUnsure, std::uint32_t box)
    {
        std::size_t const at = Index(px, py);
        Rgba d{static_cast<double>(Channel(state.bright, 16)), static_cast<double>(Channel(state.bright, 8)),
               static_cast<double>(Channel(state.bright, 0)), state.mode != 0 ? state.param : 255.0};
        Rgba src;
        bool test = false;
        int testMode = 5;  // D3DCMP_GREATER
        int testRef = 0;
        bool const blends = state.mode != 0;
        if (texture == nullptr) {
            src = {static_cast<double>(Channel(box, 16)), static_cast<double>(Channel(box, 8)),
                   static_cast<double>(Channel(box, 0)), d.a};
        } else {
            int const tx = static_cast<int>(std::floor(s));
            int const ty = static_cast<int>(std::floor(t));
            unsure = unsure || NearBoundary(s, texture->width) || NearBoundary(t, texture->height);
            if (textureUnsure != nullptr && !textureUnsure->empty()) {
                int const cx = std::clamp(tx, 0, texture->width - 1);
                int const cy = std::clamp(ty, 0, texture->height - 1);
                unsure = unsure || (*textureUnsure)[static_cast<std::size_t>(cy) * texture->width + cx] != 0;
            }
            std::uint32_t const texel = texture->At(tx, ty);
            bool const colorKey = state.bright != 0xFFFFFF;
            double const k = colorKey ? 1.0 / 255 : 0.0;
            src.r = colorKey ? Channel(texel, 16) * d.r * k : Channel(texel, 16);
            src.g = colorKey ? Channel(texel, 8) * d.g * k : Channel(texel, 8);
            src.b = colorKey ? Channel(texel, 0) * d.b * k : Channel(texel, 0);
            // Transparency: the colour key tests, the alpha channel blends; any
            // blend mode makes a keyed graph blend as well.
            bool flagA = state.transparent != 0 && state.keyed;
            bool flagB = state.transparent != 0 && state.alphaChannel;
            if ((flagA || flagB) && state.mode != 0) {
                flagA = false;
                flagB = true;
            }
            double const ta = Channel(texel, 24);
            src.a = flagA || flagB ? (state.mode != 0 ? ta * d.a / 255 : ta) : d.a;
            test = flagA || flagB || blends;
            testRef = flagA ? 16 : 0;
            if (flagB && state.mode == 0) {
                src.a = ta;  // mode 0 blends by alpha
            }
        }
        if (state.alphaTestMode != -1) {
            test = true;
            testMode = state.alphaTestMode;
            testRef = state.alphaTestRef;
        }
        if (test) {
            double const exact = std::clamp(src.a, 0.0, 255.0);
            int const alpha = static_cast<int>(std::lround(exact));
            unsure = unsure || std::abs(std::abs(exact - std::floor(exact)) - 0.5) < kTexelMargin;
            bool pass = true;
            switch (testMode) {
            case 5: pass = alpha > testRef; break;
            case 7: pass = alpha >= testRef; break;
            case 2: pass = alpha < testRef; break;
            default: ADD_FAILURE() << "alpha test " << testMode; break;
            }
            if (!pass) {
                unsure_[at] = static_cast<char>(unsure_[at] || unsure);
                return;
            }
        }
        std::uint32_t const dst = pixels_[at];
        double const a = std::clamp(src.a, 0.0, 255.0) / 255;
        bool const alphaBlend = state.mode == 1 || (state.mode == 0 && texture != nullptr && state.transparent != 0 &&
                                                    state.alphaChannel);
        auto blend = [&](double sc, int shift) {
            double const dc = Channel(dst, shift);
            double out = sc;
            if (alphaBlend) {
                out = sc * a + dc * (1 - a);
            } else if (state.mode == 2) {
                out = dc + sc * a;
            } else if (state.mode == 3) {
                out = dc - sc * a;
            }
            return static_cast<std::uint32_t>(std::lround(std::clamp(out, 0.0, 255.0))) << shift;
        };
        pixels_[at] = 0xFF000000u | blend(src.r, 16) | blend(src.g, 8) | blend(src.b, 0);
        bool const keepsDestination = alphaBlend || state.mode == 2 || state.mode == 3;
        unsure_[at] = static_cast<char>(unsure || (keepsDestination && unsure_[at] != 0));
    }

    std::vector<std::uint32_t> pixels_;
    std::vector<char> unsure_;
};

// ---------------------------------------------------------------- geometry as the back ends place it

std::vector<Triangle> Quad(Vertex lt, Vertex rt, Vertex lb, Vertex rb) { return {{{lt, rt, lb}}, {{rb, lb, rt}}}; }

// An axis-aligned draw: the picture's corners at (x1, y1) and (x2, y2), half a pixel up and left.
std::vector<Triangle> Stretched(double x1, double y1, double x2, double y2, int w, int h)
{
    x1 -= 0.5;
    y1 -= 0.5;
    x2 -= 0.5;
    y2 -= 0.5;
    return Quad({x1, y1, 0, 0}, {x2, y1, static_cast<double>(w), 0}, {x1, y2, 0, static_cast<double>(h)},
                {x2, y2, static_cast<double>(w), static_cast<double>(h)});
}

// Turned about its centre; an even-sized picture's centre lies half a pixel up and left.
std::vector<Triangle> Rotated(int x, int y, double scale, double angle, int w, int h, bool turn)
{
    float sine = 0;
    float cosine = 1;
    SinCosF(static_cast<float>(angle), &sine, &cosine);
    double const cx = x - 0.5;
    double const cy = y - 0.5;
    double const hw = w / 2.0;
    double const hh = h / 2.0;
    auto corner = [&](double gx, double gy) {
        double const ox = (gx - hw) * (turn ? -scale : scale);
        double const oy = (gy - hh) * scale;
        double const X = static_cast<float>(ox * cosine - oy * sine);
        double const Y = static_cast<float>(ox * sine + oy * cosine);
        return Vertex{static_cast<float>(cx + X), static_cast<float>(cy + Y), gx, gy};
    };
    return Quad(corner(0, 0), corner(w, 0), corner(0, h), corner(w, h));
}

// Four free corners: a parallelogram is one quad whose texture is pulled in by
// a sixteenth of a texel; any other shape an 8 x 8 grid drawn as strips.
std::vector<Triangle> FourCorners(double const (&c)[8], int w, int h)
{
    double const in = 0.0625;
    bool const parallelogram = std::abs((c[2] - c[0]) - (c[6] - c[4])) < 1 && std::abs((c[3] - c[1]) - (c[7] - c[5])) < 1 &&
                               std::abs((c[4] - c[0]) - (c[6] - c[2])) < 1 && std::abs((c[5] - c[1]) - (c[7] - c[3])) < 1;
    if (parallelogram) {
        return Quad({c[0], c[1], in, in}, {c[2], c[3], w - in, in}, {c[4], c[5], in, h - in}, {c[6], c[7], w - in, h - in});
    }
    Vertex grid[8][8];
    for (int i = 0; i < 8; ++i) {
        double const lx = c[0] + (c[4] - c[0]) * i / 7;
        double const ly = c[1] + (c[5] - c[1]) * i / 7;
        double const rx = c[2] + (c[6] - c[2]) * i / 7;
        double const ry = c[3] + (c[7] - c[3]) * i / 7;
        for (int j = 0; j < 8; ++j) {
            grid[i][j] = {static_cast<float>(lx + (rx - lx) * j / 7), static_cast<float>(ly + (ry - ly) * j / 7),
                          static_cast<double>(w) * j / 7, static_cast<double>(h) * i / 7};
        }
    }
    // Each row pair as a strip: lower then upper vertex per column.
    std::vector<Triangle> mesh;
    for (int r = 0; r < 7; ++r) {
        for (int col = 0; col < 7; ++col) {
            mesh.push_back({{grid[r + 1][col], grid[r][col], grid[r + 1][col + 1]}});
            mesh.push_back({{grid[r][col], grid[r + 1][col + 1], grid[r][col + 1]}});
        }
    }
    return mesh;
}

std::vector<Triangle> Box(int x1, int y1, int x2, int y2)
{
    auto const X1 = static_cast<double>(x1), Y1 = static_cast<double>(y1);
    auto const X2 = static_cast<double>(x2), Y2 = static_cast<double>(y2);
    return Quad({X1, Y1, 0, 0}, {X2, Y1, 0, 0}, {X1, Y2, 0, 0}, {X2, Y2, 0, 0});
}

Texels Picture(int w, int h, std::uint32_t (*rgb)(int, int), int (*alpha)(int, int))
{
    Texels out{w, h, {}};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint32_t const c = rgb(x, y);
            std::uint32_t const a = alpha != nullptr ? static_cast<std::uint32_t>(alpha(x, y)) : c == 0 ? 0u : 255u;
            out.texels.push_back(a << 24 | c);
        }
    }
    return out;
}

// A second picture, of other colours, for the file drawn once.
std::uint32_t StripesRgb(int x, int y) { return (x / 4 + y / 3) % 2 == 0 ? 0xD04020u : 0x2080E0u; }

// ---------------------------------------------------------------- the scene, twice

int const kBackground = 0x285AC8;

// Draws the scene through the engine's entry points and the same into the reference.
class Scene {
public:
    explicit Scene(Reference* reference) : ref_(reference) {}

    void Run()
    {
        WriteBytes("sprite.png", Png(64, 48, PictureRgb));
        WriteBytes("glass.png", Png(40, 40, PictureRgb));
        WriteBytes("glass_a.png", GreyPng(40, 40));
        WriteBytes("stripes.png", Png(24, 18, StripesRgb));
        RESOURCE_HANDLE const sprite = LoadGraphFile("sprite.png", 0);
        RESOURCE_HANDLE const glass = LoadGraphFile("glass.png", 0);
        ASSERT_NE(sprite, -1);
        ASSERT_NE(glass, -1);
        Texels const spriteTexels = Picture(64, 48, PictureRgb, nullptr);
        Texels const glassTexels = Picture(40, 40, PictureRgb, vun2test::AlphaGrey);
        Texels const stripes = Picture(24, 18, StripesRgb, nullptr);
        DrawState keyed;
        keyed.keyed = true;
        keyed.transparent = 1;

        ASSERT_EQ(SelectDrawTarget(DRAW_SCREEN_BACK), 0);
        SetBackground(kBackground);
        ClearDrawScreenRect(nullptr);
        ref_->Clear({0, 0, kWidth, kHeight}, kBackground);
        SetBackground(0xE6C814);
        ovkit::RECT const band{0, 300, 800, 420};
        ClearDrawScreenRect(&band);
        ref_->Clear({band.left, band.top, band.right, band.bottom}, 0xE6C814);
        SetBackground(0);

        // Each blend mode, with and without a bright colour, unscaled and stretched.
        int const modes[][2] = {{0, 255}, {1, 160}, {2, 200}, {3, 180}};
        for (int i = 0; i < 4; ++i) {
            DrawState s = keyed;
            s.mode = modes[i][0];
            s.param = modes[i][1];
            SetBlendModeParam(s.mode, s.param);
            int const x = 10 + 130 * i;
            Put(x, 10, sprite, spriteTexels, s);
            s.bright = 0xFF8040;
            Bright(s.bright);
            Put(x + 66, 10, sprite, spriteTexels, s);
            // Twice the size over the band's top edge; mirrored left to right.
            Stretch(x + 128, 280, x, 376, sprite, spriteTexels, s);
            Bright(0xFFFFFF);
        }
        SetBlendModeParam(0, 0);

        // A narrowed draw area cuts unscaled, stretched, rotated and four-corner draws.
        SetDrawAreaRect(540, 20, 700, 140);
        platform::RECT const area{540, 20, 700, 140};
        Put(520, 10, sprite, spriteTexels, keyed, area);
        Stretch(600, 60, 730, 150, sprite, spriteTexels, keyed, area);
        DrawState added = keyed;
        added.mode = 2;
        added.param = 128;
        SetBlendModeParam(2, 128);
        EXPECT_EQ(PutGraphRotated(560, 120, 1.0, 0.5, sprite, 1, 0), 0);
        ref_->Draw(Rotated(560, 120, 1.0, 0.5, 64, 48, false), area, added, &spriteTexels, nullptr);
        SetBlendModeParam(0, 0);
        SetDrawAreaRect(0, 0, kWidth, kHeight);

        // Rotated and mirrored, scaled, in the alpha mode with a bright colour.
        DrawState turned = keyed;
        turned.mode = 1;
        turned.param = 200;
        turned.bright = 0x80FFC0;
        SetBlendModeParam(1, 200);
        Bright(turned.bright);
        EXPECT_EQ(PutGraphRotated(90, 200, 1.5, -0.7, sprite, 1, 1), 0);
        ref_->Draw(Rotated(90, 200, 1.5, -0.7, 64, 48, true), Whole(), turned, &spriteTexels, nullptr);
        Bright(0xFFFFFF);
        SetBlendModeParam(0, 0);

        // Four corners: a skewed parallelogram, a trapezoid, an upright rectangle.
        Corners({200, 140, 328, 140, 240, 236, 368, 236}, sprite, spriteTexels, keyed);
        DrawState sub = keyed;
        sub.mode = 3;
        sub.param = 255;
        SetBlendModeParam(3, 255);
        Corners({340, 300, 460, 300, 370, 400, 430, 400}, sprite, spriteTexels, sub);
        SetBlendModeParam(0, 0);
        Corners({470, 160, 598, 160, 470, 256, 598, 256}, sprite, spriteTexels, keyed);

        // Part of the graph, plain and mirrored, in a narrowed area that it narrows further.
        SetDrawAreaRect(600, 150, 790, 290);
        EXPECT_EQ(PutGraphPart(610, 160, 8, 6, 40, 30, sprite, 1, 0), 0);
        ref_->Draw(Stretched(602, 154, 666, 202, 64, 48), {610, 160, 650, 190}, keyed, &spriteTexels, nullptr);
        EXPECT_EQ(PutGraphPart(770, 270, 8, 6, 40, 30, sprite, 1, 1), 0);
        // Mirrored: the graph stretched from x + srcX + width - graph width + graph width back to it.
        int const mx = 770 + 8 + 40 - 64;
        ref_->Draw(Stretched(mx + 64, 264, mx, 312, 64, 48), {770, 270, 790, 290}, keyed, &spriteTexels, nullptr);
        SetDrawAreaRect(0, 0, kWidth, kHeight);

        // Boxes: filled and framed in each mode, one cut by the draw area.
        for (int i = 0; i < 4; ++i) {
            DrawState s;
            s.mode = modes[i][0];
            s.param = modes[i][1];
            s.bright = i % 2 == 0 ? 0xFFFFFF : 0xC0E080;
            SetBlendModeParam(s.mode, s.param);
            Bright(s.bright);
            int const x = 20 + 70 * i;
            BoxDraw(x, 440, x + 50, 480, 0x40C0A0, 1, s);
            BoxDraw(x + 60, 490, x - 5, 530, 0xF0F0F0, 0, s);
        }
        SetBlendModeParam(0, 0);
        Bright(0xFFFFFF);
        SetDrawAreaRect(320, 450, 360, 520);
        BoxDraw(300, 440, 400, 500, 0xFF2020, 1, DrawState{}, {320, 450, 360, 520});
        SetDrawAreaRect(0, 0, kWidth, kHeight);

        // The alpha test with a graph's own alpha: only alpha 128 and above gets through.
        DrawState glassState;
        glassState.alphaChannel = true;
        glassState.transparent = 1;
        glassState.alphaTestMode = 7;  // D3DCMP_GREATEREQUAL
        glassState.alphaTestRef = 128;
        SetAlphaTestMode(7, 128);
        Put(400, 440, glass, glassTexels, glassState);
        SetAlphaTestMode(-1, 0);
        glassState.alphaTestMode = -1;
        Put(450, 440, glass, glassTexels, glassState);

        // A picture file drawn once, with its transparent colour.
        EXPECT_EQ(DrawImageFileOnce(500, 440, "stripes.png", 1), 0);
        ref_->Draw(Stretched(500, 440, 524, 458, 24, 18), Whole(), DrawState{}, &stripes, nullptr);

        // Captures into screen graphs, drawn back elsewhere: copied, blended and stretched.
        RESOURCE_HANDLE const first = CreateScreenGraph(100, 80, 0);
        RESOURCE_HANDLE const second = CreateScreenGraph(60, 60, 0);
        ASSERT_NE(first, -1);
        ASSERT_NE(second, -1);
        EXPECT_EQ(CaptureScreenToGraph(0, 0, 100, 80, first), 0);
        EXPECT_EQ(CaptureScreenToGraph(120, 280, 180, 340, second), 0);
        EXPECT_EQ(CaptureScreenToGraph(0, 0, 100, 81, first), -1) << "one row too many";
        std::vector<char> firstUnsure;
        std::vector<char> secondUnsure;
        Texels const firstTexels = ref_->Copy(0, 0, 100, 80, &firstUnsure);
        Texels const secondTexels = ref_->Copy(120, 280, 180, 340, &secondUnsure);
        EXPECT_EQ(PutGraph(680, 320, first, 0), 0);
        ref_->Draw(Stretched(680, 320, 780, 400, 100, 80), Whole(), DrawState{}, &firstTexels, &firstUnsure);
        DrawState half;
        half.mode = 1;
        half.param = 128;
        SetBlendModeParam(1, 128);
        EXPECT_EQ(PutGraph(600, 480, second, 0), 0);
        ref_->Draw(Stretched(600, 480, 660, 540, 60, 60), Whole(), half, &secondTexels, &secondUnsure);
        SetBlendModeParam(0, 0);
        EXPECT_EQ(PutGraphStretched(680, 420, 800, 480, second, 0), 0);
        ref_->Draw(Stretched(680, 420, 800, 480, 60, 60), Whole(), DrawState{}, &secondTexels, &secondUnsure);

        DeleteHandle(first);
        DeleteHandle(second);
        DeleteHandle(sprite);
        DeleteHandle(glass);
    }

private:
    static platform::RECT Whole() { return {0, 0, kWidth, kHeight}; }

    static void SetBackground(int rgb)
    {
        Screen.backgroundRed = rgb >> 16 & 0xFF;
        Screen.backgroundGreen = rgb >> 8 & 0xFF;
        Screen.backgroundBlue = rgb & 0xFF;
    }

    static void Bright(std::uint32_t rgb) { SetBrightColor(Channel(rgb, 16), Channel(rgb, 8), Channel(rgb, 0)); }

    void Put(int x, int y, RESOURCE_HANDLE graph, Texels const& texels, DrawState const& s, platform::RECT clip = Whole())
    {
        EXPECT_EQ(PutGraph(x, y, graph, s.transparent), 0) << x << " " << y;
        ref_->Draw(Stretched(x, y, x + texels.width, y + texels.height, texels.width, texels.height), clip, s, &texels,
                   nullptr);
    }

    void Stretch(int x1, int y1, int x2, int y2, RESOURCE_HANDLE graph, Texels const& texels, DrawState const& s,
                 platform::RECT clip = Whole())
    {
        EXPECT_EQ(PutGraphStretched(x1, y1, x2, y2, graph, s.transparent), 0) << x1 << " " << y1;
        ref_->Draw(Stretched(x1, y1, x2, y2, texels.width, texels.height), clip, s, &texels, nullptr);
    }

    void Corners(std::vector<int> const& c, RESOURCE_HANDLE graph, Texels const& texels, DrawState const& s)
    {
        EXPECT_EQ(PutGraphQuad(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], graph, s.transparent), 0) << c[0];
        if (c[0] == c[4] && c[2] == c[6] && c[1] == c[3] && c[5] == c[7]) {
            // An upright rectangle is the stretched draw.
            ref_->Draw(Stretched(c[0], c[1], c[6], c[7], texels.width, texels.height), Whole(), s, &texels, nullptr);
            return;
        }
        double const corners[8] = {static_cast<double>(c[0]), static_cast<double>(c[1]), static_cast<double>(c[2]),
                                   static_cast<double>(c[3]), static_cast<double>(c[4]), static_cast<double>(c[5]),
                                   static_cast<double>(c[6]), static_cast<double>(c[7])};
        ref_->Draw(FourCorners(corners, texels.width, texels.height), Whole(), s, &texels, nullptr);
    }

    // The box colour is the word times the bright colour, truncated.
    void BoxDraw(int x1, int y1, int x2, int y2, std::uint32_t rgb, int fill, DrawState const& s, platform::RECT clip = Whole())
    {
        EXPECT_EQ(PutBox(x1, y1, x2, y2, PackColorCode(Channel(rgb, 16), Channel(rgb, 8), Channel(rgb, 0)), fill), 0);
        std::uint32_t colour = 0;
        for (int shift : {16, 8, 0}) {
            colour |= static_cast<std::uint32_t>(Channel(rgb, shift) * Channel(s.bright, shift) / 255) << shift;
        }
        int const l = std::min(x1, x2);
        int const r = std::max(x1, x2);
        int const t = std::min(y1, y2);
        int const b = std::max(y1, y2);
        if (fill != 0) {
            ref_->Draw(Box(l, t, r, b), clip, s, nullptr, nullptr, colour);
            return;
        }
        for (auto const& side : {Box(l, t, r, t + 1), Box(r - 1, t + 1, r, b), Box(l, t + 1, l + 1, b),
                                 Box(l + 1, b - 1, r - 1, b)}) {
            ref_->Draw(side, clip, s, nullptr, nullptr, colour);
        }
    }

    Reference* ref_;
};

Direct3D9TestProfile FixedFunction()
{
    Direct3D9TestProfile profile;
    profile.vertexShaderVersion = 0;
    profile.pixelShaderVersion = 0;
    return profile;
}

class DrawScene : public vun2test::GraphicsEngine {
protected:
    // The scene's frame on the profile and the reference it should equal.
    void DrawOn(Direct3D9TestProfile const& profile, d3dtest::Frame* got, Reference* reference)
    {
        Start(profile);
        Scene scene(reference);
        scene.Run();
        FlushVertexBatch();
        EndSceneIfBegun();
        *got = d3dtest::ReadFrame(D3D9.device);
        for (std::uint32_t& pixel : got->pixels) {
            pixel |= 0xFF000000u;
        }
    }

    // Compares the frame with the reference; writes both when they differ.
    static void Compare(char const* what, d3dtest::Frame const& got, Reference const& reference)
    {
        ASSERT_EQ(got.width, kWidth);
        ASSERT_EQ(got.height, kHeight);
        int unsure = 0;
        d3dtest::Frame const wanted = reference.Wanted(got, &unsure);
        int largest = 0;
        int wrong = 0;
        for (std::size_t i = 0; i < got.pixels.size(); ++i) {
            int worst = 0;
            for (int shift : {16, 8, 0}) {
                worst = std::max(worst, std::abs(Channel(got.pixels[i], shift) - Channel(wanted.pixels[i], shift)));
            }
            largest = std::max(largest, worst);
            if (worst > kChannelTolerance && wrong++ < 5) {
                ADD_FAILURE() << what << " at (" << i % kWidth << ", " << i / kWidth << ") got " << std::hex
                              << got.pixels[i] << " wanted " << wanted.pixels[i];
            }
        }
        std::printf("%s: largest difference %d, %d pixels left out\n", what, largest, unsure);
        EXPECT_EQ(wrong, 0);
        EXPECT_LT(unsure, kWidth * kHeight / 50) << "too few pixels compared";
        if (wrong != 0 || std::getenv("VUN2_WRITE_FRAMES") != nullptr) {
            std::printf("frames in %s\n", vun2test::WriteFrames(what, got, wanted).c_str());
        }
    }
};

}  // namespace

TEST_F(DrawScene, EveryDrawTheGameMakesEqualsTheSceneComputedFromTheDrawRules)
{
    struct Road {
        char const* name;
        Direct3D9TestProfile profile;
    } const roads[] = {{"scene-shaders", Direct3D9TestProfile{}}, {"scene-stages", FixedFunction()}};
    for (Road const& road : roads) {
        SCOPED_TRACE(road.name);
        d3dtest::Frame got;
        Reference reference;
        DrawOn(road.profile, &got, &reference);
        Compare(road.name, got, reference);
        EXPECT_EQ(TerminateEngine(), 0);
    }
}

// Under Xvfb: the scene presented by FlipScreen reaches the window as the
// back screen held it.
TEST_F(DrawScene, PresentedTheSceneReachesTheXScreenAsDrawn)
{
    if (!vun2test::XvfbScreen().Valid()) {
        GTEST_SKIP() << "no Xvfb screen file (VUN2_XVFB_FBDIR)";
    }
    d3dtest::Frame drawn;
    Reference reference;
    DrawOn(Direct3D9TestProfile{}, &drawn, &reference);
    ASSERT_TRUE(TestDirect3D9PresentsOnWindow(D3D9.device));
    d3dtest::Frame shown;
    int const differing = vun2test::FlipAndReadXvfb(drawn, &shown);
    EXPECT_EQ(differing, 0);
    if (differing != 0 || std::getenv("VUN2_WRITE_FRAMES") != nullptr) {
        std::printf("frames in %s\n", vun2test::WriteFrames("xvfb-scene", shown, drawn).c_str());
    }
}
