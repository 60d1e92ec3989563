// What the sound-conversion tests share: files made by outside tools in a
// scratch folder, a converter over a memory image, WAVE images built by hand
// and a signal-to-noise measure.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "OvFile.h"
#include "OvMemory.h"
#include "OvSoundConvert.h"
#include "ScratchDirectory.h"
#include "WaveBytes.h"

namespace soundtest {

using namespace ovkit;

// Runs outside tools through the shell, loads the files they write and puts a converter over the
// bytes, so a test can set two decodings of one sound side by side. In the SoundFiles fixture,
// Make encodes a signal, Raw has sox decode it to headerless samples, and this function loads
// either file. Those bytes go into a Converter, and SignalToNoise compares results that need not
// match bit for bit. Fmt, Chunk and Wave build images with no tool at all, lies in the header
// included. A file that cannot be opened reads as empty bytes here.
inline Bytes ReadFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The shell gets the command as it stands, so callers quote their paths. Only exit status 0 counts
// as success, and what the tool prints is dropped.
inline bool RunTool(std::string const& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The shell looks the name up without running the tool, and fails when it finds none.
inline bool HaveTool(char const* tool) { return RunTool(std::string("command -v ") + tool); }

// A converter over a memory image, released at the end.
class Converter {
public:
    // Copies the image first, so a temporary may be passed in and the stream's bytes last as long
    // as this object. The decoders named in mask are left out. A failed setup is kept in result_
    // for Ready, which lets tests look at refused files.
    explicit Converter(Bytes const& file, int mask = 0, int bytesPerSample = 2) : file_(file)
    {
        memory_ = CreateMemoryStream(file_.data(), file_.size());
        STREAM_SOURCE source{*GetMemoryStreamOps(), memory_};
        result_ = SetupSoundConverter(&converter_, &source, mask, bytesPerSample, 0);
    }
    ~Converter()
    {
        // The converter reads through the stream, so it goes first and the stream is closed after
        // it. Both steps also run when setup failed.
        ReleaseSoundConverter(&converter_);
        MemoryStreamClose(memory_);
    }
    bool Ready() const { return result_ == 0; }
    SOUND_CONVERTER* operator->() { return &converter_; }
    SOUND_CONVERTER* Get() { return &converter_; }

    // Copies the engine's block and frees it, so the tracked block count stays level. On failure
    // the result is empty and the caller's format is untouched.
    Bytes Whole(WAVEFORMATEX* format = nullptr)
    {
        WAVEFORMATEX f{};
        void* pcm = nullptr;
        int size = 0;
        if (ConvertWholeSound(&converter_, &f, &pcm, &size) != 0) {
            return {};
        }
        Bytes out(static_cast<std::uint8_t*>(pcm), static_cast<std::uint8_t*>(pcm) + size);
        OV_FREE(pcm);
        if (format != nullptr) {
            *format = f;
        }
        return out;
    }
    Bytes Next(int bytes)
    {
        Bytes out(static_cast<size_t>(bytes));
        int const got = ConvertNextBlock(&converter_, out.data(), bytes);
        // Cuts the buffer to what was delivered; a negative return gives empty bytes.
        out.resize(static_cast<size_t>(std::max(got, 0)));
        return out;
    }

private:
    Bytes file_;
    MEMORY_STREAM* memory_ = nullptr;
    SOUND_CONVERTER converter_{};
    int result_ = -1;
};

class SoundFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Counted before the possible skip, because TearDown runs after a skipped SetUp too and
        // compares with this number.
        blocks_ = GetTrackedBlockCount();
        if (!HaveTool("sox")) {
            GTEST_SKIP() << "sox is missing (scripts/install-deps.sh installs it)";
        }
    }
    void TearDown() override { EXPECT_EQ(GetTrackedBlockCount(), blocks_) << "tracked blocks left"; }

    // A two-tone stereo test signal through sox, in the options' encoding.
    std::string Make(std::string const& name, std::string const& options, double seconds = 0.5)
    {
        std::string const path = dir_.Path() + "/" + name;
        // The options stand just before the output name, where sox applies them to the file it
        // writes.
        EXPECT_TRUE(RunTool("sox -n -r 44100 -c 2 " + options + " '" + path + "' synth " + std::to_string(seconds) +
                        " sine 440 sine 660 gain -3"))
            << name;
        return path;
    }
    // Without options sox keeps the file's own sample width and encoding, so the result can be
    // compared byte for byte.
    std::string Raw(std::string const& path, std::string const& options = "")
    {
        std::string const raw = path + ".raw";
        EXPECT_TRUE(RunTool("sox '" + path + "' " + options + " -t raw '" + raw + "'"));
        return raw;
    }

    vun2test::ScratchDirectory dir_{"vun2-sound", false};
    int blocks_ = 0;
};

// Decibels of a, the reference, over its difference from b, both read as 16-bit samples. Only the
// shared length counts, so sizes need their own check. Samples of 1000 that are each off by 1 give
// 10 * log10(1000000) = 60.
inline double SignalToNoise(Bytes const& a, Bytes const& b)
{
    size_t const n = std::min(a.size(), b.size()) / 2;
    double signal = 0;
    double noise = 0;
    for (size_t i = 0; i < n; ++i) {
        std::int16_t x;
        std::int16_t y;
        std::memcpy(&x, a.data() + 2 * i, 2);
        std::memcpy(&y, b.data() + 2 * i, 2);
        signal += static_cast<double>(x) * x;
        // Multiplied as double: a difference of 65535 squared would overflow an int.
        noise += static_cast<double>(x - y) * (x - y);
    }
    // Equal samples would divide by zero, so they get a value above any threshold.
    return noise == 0 ? 1e9 : 10 * std::log10(signal / noise);
}

inline void Put16(Bytes& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// The size field is given apart from the data so that it can be wrong. The pad byte after odd data
// is not counted in it: 3 bytes take 8 + 3 + 1 = 12.
inline void Chunk(Bytes& b, char const* id, Bytes const& data, std::uint32_t size)
{
    b.insert(b.end(), id, id + 4);
    Put32(b, size);
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) {
        b.push_back(0);
    }
}
// Writes the values unchecked, so they may contradict each other. The chunk has 18 bytes, or 16
// without the trailing extra-size field.
inline Bytes Fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint32_t average, std::uint16_t block,
    std::uint16_t bits, bool withExtra = true)
{
    Bytes f;
    Put16(f, tag);
    Put16(f, channels);
    Put32(f, rate);
    Put32(f, average);
    Put16(f, block);
    Put16(f, bits);
    if (withExtra) {
        Put16(f, 0);
    }
    return f;
}
inline Bytes Wave(std::vector<std::pair<char const*, Bytes>> const& chunks, int dataSizeChange = 0)
{
    Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (auto const& [id, data] : chunks) {
        std::uint32_t size = static_cast<std::uint32_t>(data.size());
        if (std::strcmp(id, "data") == 0) {
            // Changes only the declared size; the bytes that follow stay as they are.
            size = static_cast<std::uint32_t>(static_cast<int>(size) + dataSizeChange);
        }
        Chunk(b, id, data, size);
    }
    // The RIFF size leaves out its own 8-byte header and is known only once the chunks are in.
    std::uint32_t const riff = static_cast<std::uint32_t>(b.size() - 8);
    std::memcpy(b.data() + 4, &riff, 4);
    return b;
}

// Negative values wrap to two's complement: -1 becomes FF FF.
inline Bytes Samples16(std::initializer_list<int> values)
{
    Bytes b;
    for (int v : values) {
        Put16(b, static_cast<std::uint16_t>(v));
    }
    return b;
}

}  // namespace soundtest
