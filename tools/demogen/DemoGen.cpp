// demogen: writes the demo data set's pictures and sounds, the same bytes on
// every run, into <out>/resource (pictures, effects) and <out>/bgm (tunes),
// which the build packs into resource.dat and bgm.dat.
//   demogen [--labels] <table sources> <font.ttf> <out>
// --labels writes the developer's variant: each piece shows its id and its
// table's name for it.
// The tunes' loop points come from bgm.txt; the pictures' sheets and sizes from
// the picture tables and character.txt; the materials' icons show the
// materials unitweapon_material.txt names.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "DemoPictures.h"
#include "DemoSounds.h"

namespace {

namespace fs = std::filesystem;

double Seconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

struct SoundJob {
    std::string path;
    int bgm = 0;  // 0 for an effect
    int number = 0;
    int loopPoint = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    bool const labels = argc > 1 && std::string(argv[1]) == "--labels";
    if (argc != 4 + (labels ? 1 : 0)) {
        std::fprintf(stderr, "usage: demogen [--labels] <table sources> <font.ttf> <out>\n");
        return 2;
    }
    std::string const tables = argv[argc - 3];
    std::string const font = argv[argc - 2];
    fs::path const out = argv[argc - 1];
    double const start = Seconds();
    // Whatever an earlier run left goes, so the archives hold this run's files only.
    fs::remove_all(out / "resource");
    fs::remove_all(out / "bgm");
    fs::create_directories(out / "resource" / "se");
    fs::create_directories(out / "bgm");

    std::vector<SoundJob> jobs;
    for (int n = 1; n <= 60; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "se%02d.ogg", n);
        jobs.push_back({(out / "resource" / "se" / name).string(), 0, n, 0});
    }
    for (demogen::TableRow const& row : demogen::ReadTable(tables, "bgm.txt")) {
        int const id = std::atoi(row[0].c_str());
        if (id <= 0 || id >= 100) {
            continue;
        }
        char name[32];
        std::snprintf(name, sizeof name, "bgm%03d.ogg", id);
        // A loop point in milliseconds becomes samples for the introduction's length.
        int loop = row.size() > 1 ? std::atoi(row[1].c_str()) : 0;
        if (row.size() > 2 && std::atoi(row[2].c_str()) != 0) {
            loop = static_cast<int>(static_cast<long long>(loop) * demogen::SampleRate / 1000);
        }
        jobs.push_back({(out / "bgm" / name).string(), id, id, loop});
    }
    // One queue for the tunes, the pictures and the effects, longest first,
    // so that the workers finish together; each job writes its own files.
    std::stable_sort(jobs.begin(), jobs.end(), [](SoundJob const& a, SoundJob const& b) { return a.bgm > b.bgm; });
    std::size_t const tunes = static_cast<std::size_t>(
        std::count_if(jobs.begin(), jobs.end(), [](SoundJob const& job) { return job.bgm != 0; }));
    std::size_t const pictureJobs = static_cast<std::size_t>(demogen::PictureJobCount(tables));
    std::vector<std::vector<std::string>> pictures(pictureJobs);

    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto worker = [&]() {
        for (std::size_t k; (k = next++) < jobs.size() + pictureJobs;) {
            if (k >= tunes && k < tunes + pictureJobs) {
                std::size_t const p = k - tunes;
                if (!demogen::WritePictureJob(static_cast<int>(p), tables, (out / "resource").string(), font,
                                              labels, &pictures[p])) {
                    failed = true;
                }
                continue;
            }
            SoundJob const& job = jobs[k < tunes ? k : k - pictureJobs];
            std::vector<float> const samples =
                job.bgm != 0 ? demogen::SynthesiseTune(job.number, job.loopPoint) : demogen::SynthesiseEffect(job.number);
            if (!demogen::WriteOggVorbis(job.path, samples, job.bgm != 0 ? 1000 + job.number : job.number)) {
                std::fprintf(stderr, "demogen: cannot write %s\n", job.path.c_str());
                failed = true;
            }
        }
    };
    unsigned const threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::thread> workers;
    for (unsigned k = 1; k < threads; ++k) {
        workers.emplace_back(worker);
    }
    worker();
    for (std::thread& t : workers) {
        t.join();
    }
    std::size_t pictureCount = 0;
    for (auto const& files : pictures) {
        pictureCount += files.size();
    }
    if (failed) {
        return 1;
    }
    // The archives record file times: one fixed time makes them the same bytes on every run too.
    timespec const fixed[2] = {{1577836800, 0}, {1577836800, 0}};
    for (auto const& entry : fs::recursive_directory_iterator(out)) {
        ::utimensat(AT_FDCWD, entry.path().c_str(), fixed, 0);
    }
    std::printf("demogen: %zu pictures, %zu sounds in %.1f s on %u threads\n", pictureCount, jobs.size(),
                Seconds() - start, threads);
    return 0;
}
