// Xvfb's screen as the frame-buffer file it keeps in the folder named by
// VUN2_XVFB_FBDIR (xvfb-run -s "-fbdir DIR"): what a person would see.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vun2test {

class XvfbScreen {
public:
    // Reads the screen as it is now; Valid() is false when not running under
    // Xvfb with a frame-buffer folder or when the file cannot be read.
    XvfbScreen()
    {
        char const* folder = std::getenv("VUN2_XVFB_FBDIR");
        if (folder == nullptr) {
            return;
        }
        std::ifstream file(std::string(folder) + "/Xvfb_screen0", std::ios::binary);
        data_.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (data_.size() < 100) {
            return;
        }
        headerSize_ = Field(0);
        bitsPerPixel_ = Field(11);
        bytesPerLine_ = Field(12);
        colours_ = Field(19);
        present_ = bitsPerPixel_ == 32;
    }
    bool Valid() const { return present_; }
    // The pixel at (x, y) as 0x00RRGGBB; -1 outside the screen or without one.
    long Pixel(int x, int y) const
    {
        std::size_t const at = headerSize_ + colours_ * 12 + static_cast<std::size_t>(y) * bytesPerLine_ +
                               static_cast<std::size_t>(x) * 4;
        if (!present_ || x < 0 || y < 0 || at + 4 > data_.size()) {
            return -1;
        }
        return static_cast<long>(data_[at] | data_[at + 1] << 8 | data_[at + 2] << 16);
    }

private:
    unsigned long Field(int index) const
    {
        unsigned char const* p = &data_[static_cast<std::size_t>(index) * 4];
        return static_cast<unsigned long>(p[0]) << 24 | static_cast<unsigned long>(p[1]) << 16 |
               static_cast<unsigned long>(p[2]) << 8 | p[3];
    }
    std::vector<unsigned char> data_;
    unsigned long headerSize_ = 0, bitsPerPixel_ = 0, bytesPerLine_ = 0, colours_ = 0;
    bool present_ = false;
};

// One pixel of the screen as 0x00RRGGBB; -1 when there is no Xvfb screen to read.
inline long ReadXvfbPixel(int x, int y) { return XvfbScreen().Pixel(x, y); }

}  // namespace vun2test
