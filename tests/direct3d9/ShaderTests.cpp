// Shader model 2.0: assembly programs assembled, checked, translated, run on a
// small frame and compared with a CPU evaluation; malformed token streams refused.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>

#include "D3DAssembler.h"
#include "Direct3D9/D3D9ShaderCode.h"
#include "Direct3D9/Direct3D9TestHooks.h"
#include "DrawSupport.h"
#include "textured.ps.h"
#include "textured.vs.h"

namespace d3dtest {
namespace {

using Vec = std::array<float, 4>;

// Turns assembly text into the DWORD stream the device takes, including the version token at the
// front and the END token the assembler puts last. A text that fails to assemble is reported with
// EXPECT_TRUE, because ASSERT_TRUE cannot be used in a function that returns a value; the caller
// therefore carries on with whatever tokens there are.
std::vector<DWORD> Assembled(std::string const& text)
{
    std::vector<std::uint32_t> tokens;
    std::string error;
    EXPECT_TRUE(d3dasm::Assemble(text, &tokens, &error)) << error << "\n" << text;
    return {tokens.begin(), tokens.end()};
}

// Components go in as red, green, blue, alpha, the order of a shader register, whereas
// D3DCOLOR_ARGB takes alpha first.
D3DCOLOR ToColor(Vec const& v) { return ColorFromFloats(v.data()); }

// Applies f to each component on its own, as a four-component instruction does without a swizzle
// or write mask.
Vec Map(Vec const& a, std::function<float(float)> const& f) { return {f(a[0]), f(a[1]), f(a[2]), f(a[3])}; }
Vec Map2(Vec const& a, Vec const& b, std::function<float(float, float)> const& f)
{
    return {f(a[0], b[0]), f(a[1], b[1]), f(a[2], b[2]), f(a[3], b[3])};
}
// Leaves w out, which is what separates dp3 and the m3x* cases from dp4 and the m4x* ones.
float Dot3(Vec const& a, Vec const& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float Dot4(Vec const& a, Vec const& b) { return Dot3(a, b) + a[3] * b[3]; }
// Models instructions that copy one scalar result into all the components they write, such as rcp,
// rsq, dp3 and pow.
Vec All(float x) { return {x, x, x, x}; }

// Constants every program sees (c0-c7 in both kinds of shader).
Vec const kC[8] = {{0.25f, 0.5f, 0.75f, 1.0f},   {0.5f, 0.25f, 0.125f, 0.5f}, {-0.5f, 0.5f, -0.25f, 0.75f},
                   {0.1f, 0.2f, 0.3f, 0.4f},      {0.9f, 0.1f, 0.4f, 0.6f},    {0.3f, 0.7f, 0.2f, 0.5f},
                   {0.6f, 0.4f, 0.8f, 0.2f},      {2.0f, 0.5f, 4.0f, 0.25f}};

// Fixture for the shader tests that need a device. It sets up stages and constants once, so a test
// has only to bind a shader, call Draw and compare the pixel with a value worked out on the CPU.
class ShaderTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        // The base SetUp can come back without a device; the calls below would then go through a
        // null pointer.
        if (device_ == nullptr) {
            return;
        }
        // Stage 0 hands the diffuse colour and alpha on unchanged. With only a vertex shader
        // bound, what it writes to oD0 thus reaches the frame without a texture or a second
        // argument mixed in.
        device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        // Pixel and vertex shaders have separate constant registers, so each value is loaded
        // twice. Registers from c8 up are not set here: a program that uses them defines them
        // itself or, like the loop case, counts on them reading as zero.
        for (UINT i = 0; i < 8; ++i) {
            device_->SetPixelShaderConstantF(i, kC[i].data(), 1);
            device_->SetVertexShaderConstantF(i, kC[i].data(), 1);
        }
    }
    // Several tests release their shader while it is still set on the device, so both kinds are
    // unbound here before the base class tears the device down.
    void TearDown() override
    {
        if (device_ != nullptr) {
            device_->SetPixelShader(nullptr);
            device_->SetVertexShader(nullptr);
        }
        DrawTest::TearDown();
    }
    // The centre pixel of a full-target quad (screen positions, or clip
    // positions when `clip`) with diffuse d, specular s and coordinates t.
    D3DCOLOR Draw(D3DCOLOR d, D3DCOLOR s, float u, float v, bool clip = false)
    {
        // Both corners get the same u and v, and one colour serves all vertices, so the
        // interpolated inputs are constant over the target and one pixel stands for the whole
        // quad.
        auto quad = Quad(0, 0, kSize, kSize, d, s, u, v, u, v);
        if (clip) {
            // Corners follow the triangle strip: top left, top right, bottom left, bottom right.
            // Clip space has y pointing up, so the top row is +1. The depth of 0.5 lies inside the
            // 0 to 1 range and is not clipped away.
            float const corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
            for (int i = 0; i < 4; ++i) {
                quad[i].x = corners[i][0];
                quad[i].y = corners[i][1];
                quad[i].z = 0.5f;
            }
        }
        // Clearing to 0 lets a caller tell a rejected pixel from a drawn one:
        // AlphaTestRunsAfterThePixelShader expects exactly 0 when the test discards the quad.
        EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof quad[0]), D3D_OK);
        return ReadFrame(device_).At(kSize / 2, kSize / 2);
    }
};

// One program and its expected result. IN in the body is a placeholder: the pixel test replaces it
// with v0, the vertex test with v1. The model returns r0 as computed, so it may lie outside 0 to
// 1; add r0, IN, c1 gives an alpha of 0.8 + 0.5 = 1.3.
struct Case {
    char const* body;                       // instructions after the declarations; result in r0
    std::function<Vec(Vec const&)> model;  // the input register (v0 or t0) -> r0
};

// Inputs: 0xFF336699-ish colour, chosen exactly representable.
Vec const kInput{0.2f, 0.4f, 0.6f, 0.8f};
// The same colour as kInput in bytes: 51 / 255 = 0.2, 102 / 255 = 0.4, 153 / 255 = 0.6, and alpha
// 204 / 255 = 0.8.
D3DCOLOR const kInputColor = D3DCOLOR_ARGB(204, 51, 102, 153);

// Instructions both kinds of shader have, with their modifiers.
std::vector<Case> CommonCases()
{
    // Results that would be negative or above 1 are shifted into the visible range inside the
    // program. log of c7.w is -2, so c7.x (2) is added to reach 0; nrm is halved and moved up by
    // 0.5; crs has c0 added, as its z is 0.01 - 0.18 = -0.17. Cases with a write mask first or
    // afterwards fill the other components from c0, so a write that ignores the mask shows. The
    // matrix cases read consecutive constants as rows: m4x4 with c3 uses c3 to c6. For sincos the
    // exact cosine and sine of 0.5 are wanted, whatever c3 and c4 hold.
    return {
        {"mov r0, IN", [](Vec const& x) { return x; }},
        {"mov r0, -c2.yxwz\nadd r0, r0, c0", [](Vec const&) { return Vec{-0.5f + 0.25f, 0.5f + 0.5f, -0.75f + 0.75f, 0.25f + 1.0f}; }},
        {"add r0, IN, c1", [](Vec const& x) { return Map2(x, kC[1], [](float a, float b) { return a + b; }); }},
        {"sub r0, IN, c3", [](Vec const& x) { return Map2(x, kC[3], [](float a, float b) { return a - b; }); }},
        {"mul r0, IN, c4", [](Vec const& x) { return Map2(x, kC[4], [](float a, float b) { return a * b; }); }},
        {"mad r0, IN, c4, c3", [](Vec const& x) { return Vec{x[0] * 0.9f + 0.1f, x[1] * 0.1f + 0.2f, x[2] * 0.4f + 0.3f, x[3] * 0.6f + 0.4f}; }},
        {"rcp r0, c7.x", [](Vec const&) { return All(0.5f); }},
        {"rcp r0.xz, c7.z\nmov r0.yw, c0", [](Vec const&) { return Vec{0.25f, 0.5f, 0.25f, 1.0f}; }},
        {"rsq r0, c7.z", [](Vec const&) { return All(0.5f); }},
        {"dp3 r0, IN, c3", [](Vec const& x) { return All(Dot3(x, kC[3])); }},
        {"dp4 r0, IN, c3", [](Vec const& x) { return All(Dot4(x, kC[3])); }},
        {"min r0, IN, c5", [](Vec const& x) { return Map2(x, kC[5], [](float a, float b) { return std::min(a, b); }); }},
        {"max r0, IN, c5", [](Vec const& x) { return Map2(x, kC[5], [](float a, float b) { return std::max(a, b); }); }},
        {"exp r0, -c7.x", [](Vec const&) { return All(0.25f); }},
        {"log r0, c7.w\nadd r0, r0, c7.x\nmul r0, r0, c0.x", [](Vec const&) { return All(0.0f); }},
        {"lrp r0, c5, IN, c6", [](Vec const& x) { return Vec{0.3f * x[0] + 0.7f * 0.6f, 0.7f * x[1] + 0.3f * 0.4f, 0.2f * x[2] + 0.8f * 0.8f, 0.5f * x[3] + 0.5f * 0.2f}; }},
        {"frc r0, c7.yxzw\nadd r0, r0, IN", [](Vec const& x) { return Vec{0.5f + x[0], x[1], x[2], 0.25f + x[3]}; }},
        {"m4x4 r0, IN, c3", [](Vec const& x) { return Vec{Dot4(x, kC[3]), Dot4(x, kC[4]), Dot4(x, kC[5]), Dot4(x, kC[6])}; }},
        {"mov r0, c0\nm4x3 r0.xyz, IN, c3", [](Vec const& x) { return Vec{Dot4(x, kC[3]), Dot4(x, kC[4]), Dot4(x, kC[5]), 1.0f}; }},
        {"m3x4 r0, IN, c3", [](Vec const& x) { return Vec{Dot3(x, kC[3]), Dot3(x, kC[4]), Dot3(x, kC[5]), Dot3(x, kC[6])}; }},
        {"mov r0, c0\nm3x3 r0.xyz, IN, c3", [](Vec const& x) { return Vec{Dot3(x, kC[3]), Dot3(x, kC[4]), Dot3(x, kC[5]), 1.0f}; }},
        {"mov r0, c0\nm3x2 r0.xy, IN, c3", [](Vec const& x) { return Vec{Dot3(x, kC[3]), Dot3(x, kC[4]), 0.75f, 1.0f}; }},
        {"pow r0, c1.x, c7.x", [](Vec const&) { return All(0.25f); }},
        {"crs r0.xyz, c3, c4\nmov r0.w, c0.w\nadd r0.xyz, r0, c0", [](Vec const&) { return Vec{0.2f * 0.4f - 0.3f * 0.1f + 0.25f, 0.3f * 0.9f - 0.1f * 0.4f + 0.5f, 0.1f * 0.1f - 0.2f * 0.9f + 0.75f, 1.0f}; }},
        {"abs r0, c2", [](Vec const&) { return Vec{0.5f, 0.5f, 0.25f, 0.75f}; }},
        {"nrm r0, c1\nmul r0, r0, c0.y\nadd r0, r0, c0.y", [](Vec const&) { float n = 1.0f / std::sqrt(0.25f + 0.0625f + 0.015625f); return Vec{0.5f * n * 0.5f + 0.5f, 0.25f * n * 0.5f + 0.5f, 0.125f * n * 0.5f + 0.5f, 0.5f * n * 0.5f + 0.5f}; }},
        {"sincos r0.xy, c1.x, c3, c4\nmov r0.zw, c0", [](Vec const&) { return Vec{std::cos(0.5f), std::sin(0.5f), 0.75f, 1.0f}; }},
        {"def c20, 0.125, 0.375, 0.625, 0.875\nmov r0, c20", [](Vec const&) { return Vec{0.125f, 0.375f, 0.625f, 0.875f}; }},
        {"expp r0.y, c7.w\nmov r0.xzw, c0", [](Vec const&) { return Vec{0.25f, 0.25f, 0.75f, 1.0f}; }},
    };
}

TEST_F(ShaderTest, PixelShaderInstructionsMatchTheCpu)
{
    std::vector<Case> cases = CommonCases();
    // cmp takes IN where c2 is at least 0 and c0 elsewhere. c2 is negative in x and z, hence 0.25
    // and 0.75 from c0 there and the input in y and w.
    cases.push_back({"cmp r0, c2, IN, c0", [](Vec const& x) { return Vec{0.25f, x[1], 0.75f, x[3]}; }});
    // Only x and y enter the product: 0.2 * 0.5 + 0.4 * 0.25 + 0.3 = 0.5, copied to all four
    // components.
    cases.push_back({"dp2add r0, IN, c1, c3.z", [](Vec const& x) { return All(x[0] * 0.5f + x[1] * 0.25f + 0.3f); }});
    cases.push_back({"mov_pp r0, IN", [](Vec const& x) { return x; }});
    // Before saturation the input gives 0.65, 0.7, 3.15 and 1.2, so the last two are cut to 1 and
    // the first two must come through untouched.
    cases.push_back({"mad_sat r0, IN, c7, c0", [](Vec const& x) {
                         return Map(Vec{x[0] * 2 + 0.25f, x[1] * 0.5f + 0.5f, x[2] * 4 + 0.75f, x[3] * 0.25f + 1},
                                    [](float a) { return std::clamp(a, 0.0f, 1.0f); });
                     }});
    for (Case const& c : cases) {
        std::string body = c.body;
        // Replaces every IN, however often it occurs. The loop ends because the register name put
        // in contains no IN, and mnemonics such as min are not hit because the search is
        // case-sensitive.
        for (std::size_t at; (at = body.find("IN")) != std::string::npos;) {
            body.replace(at, 2, "v0");
        }
        std::vector<DWORD> code = Assembled("ps_2_0\ndcl v0\n" + body + "\nmov oC0, r0\n");
        IDirect3DPixelShader9* shader = nullptr;
        // A shader that cannot be created ends the whole test, as there is nothing to draw with; a
        // wrong colour below is only recorded, and the remaining cases still run.
        ASSERT_EQ(device_->CreatePixelShader(code.data(), &shader), D3D_OK) << c.body;
        device_->SetPixelShader(shader);
        D3DCOLOR got = Draw(kInputColor, 0, 0, 0);
        D3DCOLOR wanted = ToColor(c.model(kInput));
        EXPECT_TRUE(NearColor(got, wanted)) << c.body << std::hex << "\ngot " << got << ", wanted " << wanted;
        // Unbound before the release so that the device no longer uses this shader when the next
        // case creates its own.
        device_->SetPixelShader(nullptr);
        shader->Release();
    }
}

TEST_F(ShaderTest, VertexShaderInstructionsMatchTheCpu)
{
    std::vector<Case> cases = CommonCases();
    cases.push_back({"slt r0, IN, c5", [](Vec const& x) { return Map2(x, kC[5], [](float a, float b) { return a < b ? 1.0f : 0.0f; }); }});
    cases.push_back({"sge r0, IN, c5", [](Vec const& x) { return Map2(x, kC[5], [](float a, float b) { return a >= b ? 1.0f : 0.0f; }); }});
    // lit reads x = 0.5, y = 0.25 and the power w = 0.5 from the swizzled c1, giving 1, x, y to
    // the power w = 0.5, and 1.
    cases.push_back({"lit r0, c1.xyzx", [](Vec const&) { return Vec{1.0f, 0.5f, std::pow(0.25f, 0.5f), 1.0f}; }});
    // dst yields 1, the product of the two y components (0.2 * 0.1), z of the first source and w
    // of the second.
    cases.push_back({"dst r0, c3, c4", [](Vec const&) { return Vec{1.0f, 0.2f * 0.1f, 0.3f, 0.6f}; }});
    // The signs of c2 are -1, 1, -1, 1; scaled by 0.25 and raised by 0.5 they become 0.25 and
    // 0.75. r1 and r2 are scratch operands that sgn demands and do not affect the result.
    cases.push_back({"sgn r0, c2, r1, r2\nmul r0, r0, c0.x\nadd r0, r0, c0.y", [](Vec const&) { return Vec{0.25f, 0.75f, 0.25f, 0.75f}; }});
    // c7.x is 2, so a0.x + 3 addresses c5.
    cases.push_back({"mova a0.x, c7.x\nmov r0, c[a0.x + 3]", [](Vec const&) { return kC[5]; }});
    cases.push_back({"defb b1, true\nmov r0, c0\nif b1\nmov r0, c1\nelse\nmov r0, c3\nendif", [](Vec const&) { return kC[1]; }});
    // Three passes add c3 to the c3 already in r0, making 4 * c3; the final factor 0.25 brings it
    // back to c3. A wrong pass count would change the colour.
    cases.push_back({"defi i0, 3, 0, 0, 0\nmov r0, c3\nrep i0\nadd r0, r0, c3\nendrep\nmul r0, r0, c0.x", [](Vec const&) { return Map(kC[3], [](float a) { return a; }); }});
    // i1 holds the count 2, the start 3 and the step 1, so aL runs through 3 and 4 and the loop
    // adds c3 and c4. r0 starts from c8, which must read as zero.
    cases.push_back({"defi i1, 2, 3, 1, 0\nmov r0, c8\nloop aL, i1\nadd r0, r0, c[aL]\nendloop", [](Vec const&) { return Map2(kC[3], kC[4], [](float a, float b) { return a + b; }); }});
    // The mov to oD0 appended after the body lands behind label l2, inside the subroutine. The
    // colour is therefore written only if the call is really made, and the ret before the label
    // ends the main program.
    cases.push_back({"mov r0, c3\ncall l2\nret\nlabel l2\nadd r0, r0, c3", [](Vec const&) { return Map(kC[3], [](float a) { return 2 * a; }); }});
    cases.push_back({"logp r0, c7.w\nadd r0, r0, c7.x\nmul r0, r0, c0.x", [](Vec const&) { return All(0.0f); }});
    for (Case const& c : cases) {
        std::string body = c.body;
        for (std::size_t at; (at = body.find("IN")) != std::string::npos;) {
            body.replace(at, 2, "v1");
        }
        // oPos is copied straight from v0 with no transform, so Draw below has to be called with
        // clip positions. The body reads its colour from v1.
        std::vector<DWORD> code = Assembled("vs_2_0\ndcl_position v0\ndcl_color v1\nmov oPos, v0\n" + body + "\nmov oD0, r0\n");
        IDirect3DVertexShader9* shader = nullptr;
        ASSERT_EQ(device_->CreateVertexShader(code.data(), &shader), D3D_OK) << c.body;
        device_->SetVertexShader(shader);
        D3DCOLOR got = Draw(kInputColor, 0, 0, 0, true);
        D3DCOLOR wanted = ToColor(c.model(kInput));
        EXPECT_TRUE(NearColor(got, wanted)) << c.body << std::hex << "\ngot " << got << ", wanted " << wanted;
        device_->SetVertexShader(nullptr);
        shader->Release();
    }
}

TEST_F(ShaderTest, ShadersAssembledByTheBuildDrawATexturedQuad)
{
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    // The build's headers supply the token arrays, viewed here as the DWORD streams the device
    // expects.
    ASSERT_EQ(device_->CreateVertexShader(reinterpret_cast<DWORD const*>(k_textured_vs), &vs), D3D_OK);
    ASSERT_EQ(device_->CreatePixelShader(reinterpret_cast<DWORD const*>(k_textured_ps), &ps), D3D_OK);
    IDirect3DTexture9* texture = MakeTexture(device_, 2, 2, {0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080});
    device_->SetTexture(0, texture);
    device_->SetVertexShader(vs);
    device_->SetPixelShader(ps);
    // Modulating by 0x80 / 255, about 0.502, halves each channel: 0x40, 0x80 and 0xC0 become 0x20,
    // 0x40 and 0x60. All four texels are alike, so neither coordinates nor filtering can affect
    // the result.
    EXPECT_TRUE(NearColor(Draw(0xFF4080C0, 0, 0.5f, 0.5f, true), 0xFF204060));
    device_->SetTexture(0, nullptr);
    texture->Release();
    vs->Release();
    ps->Release();
}

TEST_F(ShaderTest, TextureLoadsPlainProjectedAndBiased)
{
    // Row by row from the top: black, green, then blue, red. Each quadrant has its own colour, so
    // the colour read back tells which texel was sampled.
    IDirect3DTexture9* texture = MakeTexture(device_, 2, 2, {0xFF000000, 0xFF00FF00, 0xFF0000FF, 0xFFFF0000});
    device_->SetTexture(0, texture);
    // Four-component coordinates: (u, v, 0, w).
    D3DVERTEXELEMENT9 const elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITIONT, 0},
                                          {0, 24, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device_->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    // Offset 24 follows the four position floats and the two colours. One FLOAT4 from there spans
    // u0, v0, u1 and v1, which is why the loop below puts w into v1.
    device_->SetVertexDeclaration(declaration);
    struct Case {
        char const* load;
        float u, v, w;
        D3DCOLOR wanted;
    };
    // texldp divides by w first: (1.5, 0.5) / 2 is (0.75, 0.25), the centre of the green texel,
    // and (0.5, 1.5) / 2 is the centre of the blue one. Without the division both would sample
    // elsewhere. For texldb w is a mip level bias, and the plain texel is still expected.
    for (Case const c : {Case{"texld", 0.75f, 0.25f, 1.0f, 0xFF00FF00}, Case{"texldp", 1.5f, 0.5f, 2.0f, 0xFF00FF00},
                         Case{"texldp", 0.5f, 1.5f, 2.0f, 0xFF0000FF}, Case{"texldb", 0.75f, 0.75f, 1.0f, 0xFFFF0000}}) {
        std::vector<DWORD> code = Assembled(std::string("ps_2_0\ndcl t0\ndcl_2d s0\n") + c.load + " r0, t0, s0\nmov oC0, r0\n");
        IDirect3DPixelShader9* shader = nullptr;
        ASSERT_EQ(device_->CreatePixelShader(code.data(), &shader), D3D_OK);
        device_->SetPixelShader(shader);
        auto quad = Quad(0, 0, kSize, kSize, 0xFFFFFFFF);
        for (auto& vertex : quad) {
            vertex.u0 = c.u;
            vertex.v0 = c.v;
            vertex.u1 = 0;
            vertex.v1 = c.w;
        }
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof quad[0]), D3D_OK);
        EXPECT_EQ(ReadFrame(device_).At(3, 3), c.wanted) << c.load << " " << c.u << "," << c.v;
        device_->SetPixelShader(nullptr);
        shader->Release();
    }
    // The declaration and the texture are taken off the device before the test gives up its own
    // references.
    device_->SetVertexDeclaration(nullptr);
    declaration->Release();
    device_->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(ShaderTest, PixelShaderWritesSeveralRenderTargets)
{
    IDirect3DSurface9* second = nullptr;
    ASSERT_EQ(device_->CreateRenderTarget(kSize, kSize, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE_, &second, nullptr), D3D_OK);
    ASSERT_EQ(device_->SetRenderTarget(1, second), D3D_OK);
    // The two outputs get unrelated values, the vertex colour and c5, so swapped or duplicated
    // targets would be noticed.
    std::vector<DWORD> code = Assembled("ps_2_0\ndcl v0\nmov oC0, v0\nmov oC1, c5\n");
    IDirect3DPixelShader9* shader = nullptr;
    ASSERT_EQ(device_->CreatePixelShader(code.data(), &shader), D3D_OK);
    device_->SetPixelShader(shader);
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);  // clears both
    EXPECT_EQ(Draw(kInputColor, 0, 0, 0), kInputColor);
    EXPECT_TRUE(NearColor(ReadFrame(device_, second).At(2, 5), ToColor(kC[5])));
    // The extra target is detached before it is released; the shader stays bound until TearDown.
    device_->SetRenderTarget(1, nullptr);
    second->Release();
    shader->Release();
}

TEST_F(ShaderTest, PixelShaderWithoutVertexShaderReadsTheStagesCoordinateSets)
{
    // t1 is the coordinate set that stage 1's TEXCOORDINDEX names.
    std::vector<DWORD> code = Assembled("ps_2_0\ndcl t1\nmov oC0, t1\n");
    IDirect3DPixelShader9* shader = nullptr;
    ASSERT_EQ(device_->CreatePixelShader(code.data(), &shader), D3D_OK);
    device_->SetPixelShader(shader);
    // Stage 1 normally takes set 1. Pointing it at set 2 and filling the sets differently below
    // shows which one t1 receives: 0.75, 0.5 from set 2 rather than 0.25, 0.25 from set 1.
    device_->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 2);
    auto quad = Quad(0, 0, kSize, kSize, 0xFFFFFFFF, 0, 0, 0, 0, 0);
    for (auto& v : quad) {
        v.u1 = 0.25f;
        v.v1 = 0.25f;
        v.u2 = 0.75f;
        v.v2 = 0.5f;
    }
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof quad[0]), D3D_OK);
    // Missing components of a two-component set read as (z 0, w 1).
    EXPECT_TRUE(NearColor(ReadFrame(device_).At(3, 3), ToColor({0.75f, 0.5f, 0.0f, 1.0f})));
    // Puts stage 1 back to its own coordinate set.
    device_->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    shader->Release();
}

TEST_F(ShaderTest, FlatShadedPixelShaderInputsComeFromTheFirstVertex)
{
    // Adding v0 and v1 checks the diffuse and the specular input in one pixel: 0x102030 + 0x010101
    // = 0x112131 for the first triangle, 0x405060 + 0x020202 = 0x425262 for the second.
    std::vector<DWORD> code = Assembled("ps_2_0\ndcl v0\ndcl v1\nadd oC0, v0, v1\n");
    IDirect3DPixelShader9* shader = nullptr;
    ASSERT_EQ(device_->CreatePixelShader(code.data(), &shader), D3D_OK);
    device_->SetPixelShader(shader);
    device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    // Direct3D 9 has pixel centres at whole coordinates, so a square from -0.5 to kSize - 0.5
    // covers the target exactly.
    float const e = kSize - 0.5f;
    // Only vertices 0 and 3 carry colour; the others are black.
    SpecTex3Vertex const v[6] = {
        {-0.5f, -0.5f, 0, 1, 0xFF102030, 0x00010101, 0, 0, 0, 0, 0, 0}, {e, -0.5f, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
        {-0.5f, e, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},                       {e, -0.5f, 0, 1, 0xFF405060, 0x00020202, 0, 0, 0, 0, 0, 0},
        {e, e, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},                           {-0.5f, e, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof v[0]), D3D_OK);
    Frame frame = ReadFrame(device_);
    // The triangles meet where x + y = kSize - 1. This pixel sums to kSize - 2 and lies in the
    // first one, the next sums to kSize and lies in the second. Taking the colour from the last
    // vertex, the OpenGL default, would give 0 in both.
    EXPECT_EQ(frame.At(1, kSize - 3), 0xFF112131u);
    EXPECT_EQ(frame.At(kSize - 2, 2), 0xFF425262u);
    shader->Release();
}

TEST_F(ShaderTest, AlphaTestRunsAfterThePixelShader)
{
    std::vector<DWORD> code = Assembled("ps_2_0\ndef c10, 0.5, 0.5, 0.5, 0.25\nmov oC0, c10\n");
    IDirect3DPixelShader9* shader = nullptr;
    ASSERT_EQ(device_->CreatePixelShader(code.data(), &shader), D3D_OK);
    device_->SetPixelShader(shader);
    // The vertex colour has full alpha while the shader outputs 0.25. A test made on the vertex
    // alpha would pass at both reference values, so the first draw shows that the shader's alpha
    // is the one compared.
    device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE_);
    device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    device_->SetRenderState(D3DRS_ALPHAREF, 0x40);
    EXPECT_EQ(Draw(0xFFFFFFFF, 0, 0, 0), 0u);  // 0.25 is 64: not greater
    device_->SetRenderState(D3DRS_ALPHAREF, 0x3F);
    EXPECT_TRUE(NearColor(Draw(0xFFFFFFFF, 0, 0, 0), 0x40808080));
    shader->Release();
}

TEST_F(ShaderTest, ConstantTableCommentIsKept)
{
    // The comment token carries its length, 3 DWORDs, from bit 16 up. It goes between the version
    // token and the first instruction, so the assembled body is appended without its own version
    // token.
    std::vector<DWORD> code = {D3DPS_VERSION(2, 0), D3DSIO_COMMENT | (3u << 16), MAKEFOURCC('C', 'T', 'A', 'B'), 7, 9};
    std::vector<DWORD> body = Assembled("ps_2_0\nmov oC0, c0\n");
    code.insert(code.end(), body.begin() + 1, body.end());
    platform::d3d9::ShaderCode parsed;
    std::string error;
    ASSERT_TRUE(platform::d3d9::ParseShader(code.data(), code.size(), &parsed, &error)) << error;
    EXPECT_EQ(parsed.constantTable, (std::vector<DWORD>{MAKEFOURCC('C', 'T', 'A', 'B'), 7, 9}));
    IDirect3DPixelShader9* shader = nullptr;
    ASSERT_EQ(device_->CreatePixelShader(code.data(), &shader), D3D_OK);
    UINT size = 0;
    // With a null buffer GetFunction reports only the size in bytes. It must cover the whole
    // stream, comment included, so the device has to keep the tokens as they were handed in.
    shader->GetFunction(nullptr, &size);
    EXPECT_EQ(size, code.size() * 4);
    shader->Release();
}

// Calls the parser directly, so no device or window is needed. Every variant starts from a stream
// that has just parsed, which ties a refusal to the one change made.
TEST(ShaderCodeTest, MalformedTokenStreamsAreRefused)
{
    std::vector<std::uint32_t> good;
    std::string error;
    ASSERT_TRUE(d3dasm::Assemble("vs_2_0\ndcl_position v0\nmov oPos, v0\nadd r1, r2, c3\n", &good, &error)) << error;
    std::vector<DWORD> const base(good.begin(), good.end());
    platform::d3d9::ShaderCode code;
    ASSERT_TRUE(platform::d3d9::ParseShader(base.data(), base.size(), &code, &error)) << error;
    struct Case {
        char const* name;
        std::function<void(std::vector<DWORD>&)> damage;
    };
    // Indices into the 12 tokens: 0 is the version, 1 to 3 the dcl, 4 to 6 the mov, 7 the add with
    // its operands r1, r2 and c3 at 8, 9 and 10, and 11 is END. An instruction keeps its operand
    // count from bit 24 up, an operand its register number in the low 11 bits and a marker in the
    // top bit. Changing the program above shifts these positions.
    Case const cases[] = {
        {"no END within the size", [](std::vector<DWORD>& t) { t.pop_back(); }},
        {"unknown opcode", [](std::vector<DWORD>& t) { t[7] = (t[7] & ~0xFFFFu) | 0x7F; }},
        {"ps_3_0 version", [](std::vector<DWORD>& t) { t[0] = D3DPS_VERSION(3, 0); }},
        {"vs_1_1 version", [](std::vector<DWORD>& t) { t[0] = D3DVS_VERSION(1, 1); }},
        {"temporary register past r11", [](std::vector<DWORD>& t) { t[8] = (t[8] & ~0x7FFu) | 12; }},
        {"constant past c255", [](std::vector<DWORD>& t) { t[10] = (t[10] & ~0x7FFu) | 256; }},
        {"instruction length too long", [](std::vector<DWORD>& t) { t[7] += 1u << 24; }},
        {"instruction length too short", [](std::vector<DWORD>& t) { t[7] -= 1u << 24; }},
        {"parameter without its marker", [](std::vector<DWORD>& t) { t[9] &= 0x7FFFFFFFu; }},
        {"comment past the end", [](std::vector<DWORD>& t) { t.insert(t.end() - 1, D3DSIO_COMMENT | (40u << 16)); }},
        {"pixel-shader register in a vertex shader", [](std::vector<DWORD>& t) { t[8] = (t[8] & ~0x70001800u) | 0x800u; }},
        {"source modifier of a later version", [](std::vector<DWORD>& t) { t[9] |= 0xBu << 24; }},
        {"saturate in a vertex shader", [](std::vector<DWORD>& t) { t[8] |= 1u << 20; }},
        {"oversized", [](std::vector<DWORD>& t) {
             // Zero is the nop opcode, so the longer stream is still made of well-formed
             // instructions and only its length can be the reason for the refusal.
             std::vector<DWORD> nops(2000, 0);
             t.insert(t.begin() + 1, nops.begin(), nops.end());
         }},
    };
    for (Case const& c : cases) {
        std::vector<DWORD> tokens = base;
        c.damage(tokens);
        // Emptied each time, so that the message checked below comes from this call and not from
        // an earlier case.
        error.clear();
        EXPECT_FALSE(platform::d3d9::ParseShader(tokens.data(), tokens.size(), &code, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    EXPECT_FALSE(platform::d3d9::ParseShader(nullptr, 0, &code, &error));

    // Well-formed instructions in a shape the translation cannot take.
    char const* const shapes[] = {
        "ps_2_0\ndcl t0\ntexld r0, t0, s0\nmov oC0, r0",            // sampler never declared
        "ps_2_0\ndcl_2d s0\ntexld r0, c0, s0\nmov oC0, r0",          // coordinates from a constant
        "vs_2_0\ndefb b0, true\nif b0\nmov r0, c0\nendrep",         // block ends with the wrong end
        "vs_2_0\ndefb b0, true\nif b0\nmov r0, c0",                  // block never ends
        "vs_2_0\nelse",                                                // else without if
        "vs_2_0\ncall l3\nret\nlabel l2\nret",                      // missing label
    };
    // The assembler has to accept these texts, as Assembled records a failure otherwise; finding
    // the mistake is left to ParseShader.
    for (char const* shape : shapes) {
        std::vector<DWORD> tokens = Assembled(shape);
        error.clear();
        EXPECT_FALSE(platform::d3d9::ParseShader(tokens.data(), tokens.size(), &code, &error)) << shape;
    }

    // Flow instructions whose operands are registers of another kind: the
    // translation and the label checks take them by position.
    std::vector<DWORD> const flow =
        Assembled("vs_2_0\ndefi i0, 2, 0, 1, 0\ndefb b0, true\nloop aL, i0\nendloop\nif b0\nendif\ncallnz l3, b0\nret\nlabel l3\nret");
    // The undamaged program must parse first, or the refusals below would prove nothing about the
    // swapped operand.
    ASSERT_TRUE(platform::d3d9::ParseShader(flow.data(), flow.size(), &code, &error)) << error;
    // Names an operand by the opcode it belongs to and its place after the instruction token,
    // counted from 0, together with the register type and number to put there.
    struct Operand {
        char const* name;
        int opcode;
        std::size_t position;
        DWORD type;
        DWORD index;
    };
    Operand const operands[] = {
        {"callnz c38 in place of its label", platform::d3d9::kOpCallNz, 0, platform::d3d9::kRegConst, 38},
        {"callnz on r0 in place of a boolean", platform::d3d9::kOpCallNz, 1, platform::d3d9::kRegTemp, 0},
        {"loop r0 in place of aL", platform::d3d9::kOpLoop, 0, platform::d3d9::kRegTemp, 0},
        {"if c0 in place of a boolean", platform::d3d9::kOpIf, 0, platform::d3d9::kRegConst, 0},
    };
    for (Operand const& o : operands) {
        std::vector<DWORD> tokens = flow;
        std::size_t at = 1;
        // Starts behind the version token and skips operands, which have the top bit set. The raw
        // values of defi and defb have it clear, but they are only 0, 1 and 2 and match none of
        // the opcodes sought. Each opcode in the table must occur in flow, since the search stops
        // only on a match.
        while ((tokens[at] & 0x80000000u) != 0 || static_cast<int>(tokens[at] & 0xFFFF) != o.opcode) {
            ++at;
        }
        DWORD& operand = tokens[at + 1 + o.position];
        // A register type is split: its low three bits go to bits 28 to 30, the next two to bits
        // 11 and 12, so type 8 becomes 0x800. The mask clears just these and the number; marker,
        // swizzle and write mask stay, leaving the register as the only thing wrong.
        operand = (operand & ~0x70001FFFu) | ((o.type & 7) << 28) | ((o.type & 0x18) << 8) | o.index;
        error.clear();
        EXPECT_FALSE(platform::d3d9::ParseShader(tokens.data(), tokens.size(), &code, &error)) << o.name;
        EXPECT_FALSE(error.empty()) << o.name;
    }
}

TEST_F(ShaderTest, DeviceRefusesShadersItCannotCheck)
{
    // CreatePixelShader is given no length, so even this rejected stream is closed with END.
    DWORD const ps14[] = {D3DPS_VERSION(1, 4), D3DSIO_END};
    // Hand-written tokens: 0x02000001 is mov with two operands. The form is correct, but both
    // register numbers are too high, as colour outputs stop at oC3 and temporaries at r11.
    DWORD const badRegister[] = {D3DPS_VERSION(2, 0), 0x02000001, 0x800F0800 | 5, 0x80E40000 | 12, D3DSIO_END};  // mov oC5, r12
    IDirect3DPixelShader9* shader = nullptr;
    EXPECT_EQ(device_->CreatePixelShader(ps14, &shader), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->CreatePixelShader(badRegister, &shader), D3DERR_INVALIDCALL);
    // Neither failed call may leave something in the output pointer.
    EXPECT_EQ(shader, nullptr);
    D3DCAPS9 caps{};
    device_->GetDeviceCaps(&caps);
    // The caps must name the same 2.0 versions that creation accepts, since a program picks its
    // shaders by them.
    EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(2, 0));
    EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(2, 0));
}

}  // namespace
}  // namespace d3dtest
