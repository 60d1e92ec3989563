// Which pixels a draw covers: triangles, quads and points on a 1/256 grid
// against a reference rasteriser written from Direct3D 9's rules (pixel
// centres on integer coordinates, the top-left fill rule).
#include <cstdint>
#include <random>

#include "Direct3D9/Direct3D9TestHooks.h"
#include "DrawSupport.h"

namespace d3dtest {
namespace {

struct Point256 {
    std::int64_t x, y;  // 1/256 of a pixel
};

// True when the pixel centre (px, py) lies inside the triangle by the top-left rule.
bool Covers(Point256 a, Point256 b, Point256 c, int px, int py)
{
    auto edge = [](Point256 p, Point256 q, std::int64_t x, std::int64_t y) {
        return (q.x - p.x) * (y - p.y) - (q.y - p.y) * (x - p.x);
    };
    std::int64_t area = edge(a, b, c.x, c.y);
    if (area == 0) {
        return false;
    }
    if (area < 0) {
        std::swap(b, c);
    }
    std::int64_t x = static_cast<std::int64_t>(px) * 256, y = static_cast<std::int64_t>(py) * 256;
    Point256 const corners[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        Point256 p = corners[i], q = corners[(i + 1) % 3];
        std::int64_t e = edge(p, q, x, y);
        std::int64_t dx = q.x - p.x, dy = q.y - p.y;
        // With the inside positive, a left edge runs upwards and a top edge to the right.
        bool topLeft = dy < 0 || (dy == 0 && dx > 0);
        if (e < 0 || (e == 0 && !topLeft)) {
            return false;
        }
    }
    return true;
}

class CoverageTest : public D3DTest {
protected:
    void SetUp() override
    {
        D3DTest::SetUp();
        device_ = MakeDevice(kWidth, kHeight);
        ASSERT_NE(device_, nullptr);
        device_->SetRenderState(D3DRS_LIGHTING, FALSE_);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device_->SetFVF(kFvfSpecTex3);
    }
    void TearDown() override
    {
        Drop(device_);
        D3DTest::TearDown();
    }
    // Draws the vertices (screen positions in 1/256) white on black and
    // compares every pixel with the reference; true when they agree.
    bool DrawAndCompare(D3DPRIMITIVETYPE type, std::vector<Point256> const& points, std::string const& what)
    {
        std::vector<SpecTex3Vertex> vertices;
        for (Point256 p : points) {
            vertices.push_back({static_cast<float>(p.x) / 256.0f, static_cast<float>(p.y) / 256.0f, 0, 1, 0xFFFFFFFF, 0,
                                0, 0, 0, 0, 0, 0});
        }
        UINT count = type == D3DPT_POINTLIST ? static_cast<UINT>(points.size())
                     : type == D3DPT_TRIANGLESTRIP ? static_cast<UINT>(points.size() - 2)
                                                   : static_cast<UINT>(points.size() / 3);
        EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
        EXPECT_EQ(device_->DrawPrimitiveUP(type, count, vertices.data(), sizeof(SpecTex3Vertex)), D3D_OK);
        Frame got = ReadFrame(device_);
        Frame wanted = got;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                bool covered = false;
                if (type == D3DPT_POINTLIST) {
                    // A point is a one-pixel square around its position.
                    for (Point256 p : points) {
                        Point256 a{p.x - 128, p.y - 128}, b{p.x + 128, p.y - 128}, c{p.x - 128, p.y + 128}, d{p.x + 128, p.y + 128};
                        covered = covered || Covers(a, b, c, x, y) || Covers(b, d, c, x, y);
                    }
                } else if (type == D3DPT_TRIANGLESTRIP) {
                    for (std::size_t i = 0; i + 2 < points.size(); ++i) {
                        covered = covered || Covers(points[i], points[i + 1], points[i + 2], x, y);
                    }
                } else {
                    for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
                        covered = covered || Covers(points[i], points[i + 1], points[i + 2], x, y);
                    }
                }
                wanted.pixels[static_cast<std::size_t>(y) * kWidth + x] = covered ? 0xFFFFFFFF : 0xFF000000;
            }
        }
        if (got.pixels != wanted.pixels) {
            ADD_FAILURE() << what << ": coverage differs; frames in " << WriteFramePair(what, got, wanted);
            return false;
        }
        return true;
    }

    static constexpr int kWidth = 24, kHeight = 20;
    IDirect3DDevice9* device_ = nullptr;
};

TEST_F(CoverageTest, TrianglesWithEdgesOnPixelCentres)
{
    // Integer corners put edges through pixel centres: the fill rule decides them.
    struct Case {
        char const* name;
        std::vector<Point256> points;
    };
    auto px = [](double x, double y) { return Point256{static_cast<std::int64_t>(x * 256), static_cast<std::int64_t>(y * 256)}; };
    Case const cases[] = {
        {"flat top and bottom, clockwise", {px(2, 2), px(12, 2), px(2, 12), px(12, 2), px(12, 12), px(2, 12)}},
        {"counter-clockwise", {px(2, 2), px(2, 12), px(12, 2), px(12, 2), px(2, 12), px(12, 12)}},
        {"diagonal through centres", {px(1, 1), px(15, 15), px(1, 15)}},
        {"thin sliver", {px(3, 1), px(4, 18), px(3, 18)}},
        {"half-pixel corners", {px(2.5, 2.5), px(10.5, 2.5), px(2.5, 10.5)}},
        {"outside the target", {px(-5, -3), px(30, 4), px(6, 25)}},
    };
    for (Case const& c : cases) {
        DrawAndCompare(D3DPT_TRIANGLELIST, c.points, c.name);
    }
}

TEST_F(CoverageTest, RandomTrianglesAndQuadsOnTheSubpixelGrid)
{
    std::mt19937 random(12);
    // Whole pixels, half pixels and any 1/256 step, so edges meet centres often.
    auto coordinate = [&random](int limit) {
        std::int64_t whole = static_cast<std::int64_t>(random() % static_cast<unsigned>(limit + 8)) - 4;
        switch (random() % 3) {
        case 0: return whole * 256;
        case 1: return whole * 256 + 128;
        default: return whole * 256 + static_cast<std::int64_t>(random() % 256);
        }
    };
    int failures = 0;
    for (int i = 0; i < 400 && failures < 3; ++i) {
        std::vector<Point256> triangle;
        for (int k = 0; k < 3; ++k) {
            triangle.push_back({coordinate(kWidth), coordinate(kHeight)});
        }
        failures += DrawAndCompare(D3DPT_TRIANGLELIST, triangle, "triangle " + std::to_string(i)) ? 0 : 1;
        // A quad as a strip: its two halves share the diagonal without gaps or overlaps.
        Point256 a{coordinate(kWidth), coordinate(kHeight)};
        std::int64_t w = static_cast<std::int64_t>(random() % (12 * 256)), h = static_cast<std::int64_t>(random() % (12 * 256));
        std::vector<Point256> quad = {a, {a.x + w, a.y}, {a.x, a.y + h}, {a.x + w, a.y + h}};
        failures += DrawAndCompare(D3DPT_TRIANGLESTRIP, quad, "quad " + std::to_string(i)) ? 0 : 1;
    }
}

TEST_F(CoverageTest, PointsCoverThePixelAroundThem)
{
    std::vector<Point256> points;
    std::int64_t const offsets[] = {0, 64, 127, 129, 200, 255};
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) {
            points.push_back({(2 + 3 * i) * 256 + offsets[i], (2 + 3 * j) * 256 + offsets[j]});
        }
    }
    DrawAndCompare(D3DPT_POINTLIST, points, "points");
}

}  // namespace
}  // namespace d3dtest
