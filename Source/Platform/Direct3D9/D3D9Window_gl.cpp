// Device contexts on the window itself: frames and GDI blits reach the window
// from OpenGL without leaving the GPU.
//
// Which road owns a window's picture: while a device made on the window lives,
// its context does, and GDI's blits into that window are drawn through it too
// (one picture, kept in a window-sized image, so a present of part of the
// window or a blit keeps the rest). Once the device is gone the window's SDL
// surface takes over again (the software road). Windows that cannot hold
// OpenGL (SDL's headless drivers) always use the surface, with devices on EGL
// without a display reading their frames back.
#include <SDL.h>
#include <epoxy/egl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "D3D9Internal.h"
#include "Window/Window.h"

namespace platform::d3d9 {

namespace {

// A colour texture of the size with a framebuffer on it, replacing the old pair.
void MakeTarget(GLuint* texture, GLuint* fbo, GLsizei width, GLsizei height)
{
    glDeleteTextures(1, texture);
    glDeleteFramebuffers(1, fbo);
    glCreateTextures(GL_TEXTURE_2D, 1, texture);
    glTextureStorage2D(*texture, 1, GL_RGBA8, width, height);
    glCreateFramebuffers(1, fbo);
    glNamedFramebufferTexture(*fbo, GL_COLOR_ATTACHMENT0, *texture, 0);
}

void LeaveEgl()
{
    if (eglGetCurrentContext() != EGL_NO_CONTEXT) {
        eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
}

}  // namespace

std::shared_ptr<GlContext> GlContext::CreateOnWindow(HWND hwnd)
{
    auto* window = static_cast<SDL_Window*>(GetSdlWindow(hwnd));
    if (window == nullptr || (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0) {
        return nullptr;
    }
    LeaveEgl();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        return nullptr;
    }
    if (epoxy_gl_version() < 45) {
        SDL_GL_DeleteContext(context);
        return nullptr;
    }
    // The device paces presents with its own blank wait.
    SDL_GL_SetSwapInterval(0);
    std::shared_ptr<GlContext> result(new GlContext);
    result->window_ = window;
    result->hwnd_ = hwnd;
    result->windowContext_ = context;
    result->windowId_ = SDL_GetWindowID(window);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    SetWindowPictureOwner(window, result.get());
    HoldSdlWindow(window);
    KeepDriverMemory();
    return result;
}

bool GlContext::WindowAlive() const { return SDL_GetWindowFromID(windowId_) == window_; }

void GlContext::Release()
{
    ClearWindowPictureOwner(window_, this);
    if (WindowAlive()) {
        MakeCurrent();
        GLuint textures[] = {imageTexture_, uploadTexture_};
        GLuint framebuffers[] = {imageFbo_, uploadFbo_};
        glDeleteTextures(2, textures);
        glDeleteFramebuffers(2, framebuffers);
    }
    // Deleting a current context leaves none current.
    SDL_GL_DeleteContext(windowContext_);
    ReleaseSdlWindow(window_);
}

void GlContext::Show(GLuint sourceFbo, RECT const& source, RECT const& dest, bool mirrorX, bool mirrorY)
{
    MakeCurrent();
    if (!WindowAlive()) {
        return;
    }
    auto* window = static_cast<SDL_Window*>(window_);
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    if (width <= 0 || height <= 0) {
        return;
    }
    // Clears and blits are clipped by the scissor test, clears masked too.
    ScissorTest(false);
    if (width != imageWidth_ || height != imageHeight_) {
        MakeTarget(&imageTexture_, &imageFbo_, width, height);
        ColorMask(0xF);
        GLfloat const black[4] = {0, 0, 0, 1};
        glClearNamedFramebufferfv(imageFbo_, GL_COLOR, 0, black);
        imageWidth_ = width;
        imageHeight_ = height;
    }
    // A full-screen window may be larger than its client rectangle: stretch.
    RECT client{};
    GetClientRect(hwnd_, &client);
    double scaleX = static_cast<double>(width) / std::max<LONG>(1, client.right - client.left);
    double scaleY = static_cast<double>(height) / std::max<LONG>(1, client.bottom - client.top);
    auto left = static_cast<GLint>(std::floor(dest.left * scaleX));
    auto top = static_cast<GLint>(std::floor(dest.top * scaleY));
    auto right = static_cast<GLint>(std::floor(dest.right * scaleX));
    auto bottom = static_cast<GLint>(std::floor(dest.bottom * scaleY));
    // The image keeps the window's picture with the window's rows, bottom-up;
    // surfaces keep theirs top-down. A blit that turns rows over is drawn by
    // the rasteriser's threads, where a plain one would be a copy on this
    // thread: a present over the whole window goes to the window and the
    // image alike, each turned over; a smaller one into the image, shown whole.
    GLint const x0 = mirrorX ? right : left, x1 = mirrorX ? left : right;
    GLint const y0 = height - (mirrorY ? bottom : top), y1 = height - (mirrorY ? top : bottom);
    glBlitNamedFramebuffer(sourceFbo, imageFbo_, source.left, source.top, source.right, source.bottom, x0, y0, x1, y1,
                           GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (left <= 0 && top <= 0 && right >= width && bottom >= height) {
        glBlitNamedFramebuffer(sourceFbo, 0, source.left, source.top, source.right, source.bottom, x0, y0, x1, y1,
                               GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else {
        glBlitNamedFramebuffer(imageFbo_, 0, 0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    SDL_GL_SwapWindow(window);
}

void GlContext::ShowPixels(RECT const& dest, std::uint32_t const* pixels, int pitch, RECT const& source, bool mirrorX,
                           bool mirrorY)
{
    MakeCurrent();
    GLsizei w = source.right - source.left, h = source.bottom - source.top;
    GLint size[2] = {};
    if (uploadTexture_ != 0) {
        glGetTextureLevelParameteriv(uploadTexture_, 0, GL_TEXTURE_WIDTH, &size[0]);
        glGetTextureLevelParameteriv(uploadTexture_, 0, GL_TEXTURE_HEIGHT, &size[1]);
    }
    if (size[0] != w || size[1] != h) {
        MakeTarget(&uploadTexture_, &uploadFbo_, w, h);
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / 4);
    auto const* first = reinterpret_cast<std::uint8_t const*>(pixels) + static_cast<std::ptrdiff_t>(source.top) * pitch +
                        static_cast<std::ptrdiff_t>(source.left) * 4;
    glTextureSubImage2D(uploadTexture_, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, first);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    Show(uploadFbo_, {0, 0, w, h}, dest, mirrorX, mirrorY);
}

bool GlContext::ReadShown(int* width, int* height, std::uint32_t* pixels, int capacity)
{
    MakeCurrent();
    if (!WindowAlive() || width == nullptr || height == nullptr) {
        return false;
    }
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(window_), width, height);
    if (pixels == nullptr) {
        return true;
    }
    std::size_t count = static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height);
    if (capacity < 0 || count > static_cast<std::size_t>(capacity)) {
        return false;
    }
    if (imageWidth_ != *width || imageHeight_ != *height) {
        std::fill(pixels, pixels + count, 0u);  // nothing shown yet
        return true;
    }
    glGetTextureImage(imageTexture_, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, static_cast<GLsizei>(count * 4), pixels);
    // The image's rows run bottom-up.
    auto const rowLength = static_cast<std::size_t>(*width);
    for (int y = 0; y < *height / 2; ++y) {
        std::swap_ranges(pixels + static_cast<std::size_t>(y) * rowLength, pixels + static_cast<std::size_t>(y + 1) * rowLength,
                         pixels + static_cast<std::size_t>(*height - 1 - y) * rowLength);
    }
    for (std::size_t i = 0; i < count; ++i) {
        pixels[i] &= 0xFFFFFFu;
    }
    return true;
}

}  // namespace platform::d3d9
