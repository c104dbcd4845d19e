/*
 * Checks load_raw_texture_file with real files written to a scratch folder for each test. A file's
 * bytes come from a seeded formula, so the expected texels can be recomputed from the seed alone.
 * The tests compare the result code, the texture and, for repeated loads, the address of the raw
 * file block. The texture is filled with a marker value beforehand, which shows whether a rejected
 * file wrote to it.
 */
#include "scene/raw_texture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace veltrana {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t untouched = 0x00ABCDEF;

// Byte i of a file image; not periodic in 3 so that a shifted read shows in the texels.
uint8_t file_byte(std::size_t i, uint8_t seed) { return uint8_t(i * 7 + i / 511 + seed); }

class RawTextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = veltrana::testing::scratch_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::fill(maps.surface_texture.begin(), maps.surface_texture.end(), untouched);
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string write_file(const std::string& name, std::size_t size, uint8_t seed) const {
        std::vector<char> image(size);
        for (std::size_t i = 0; i < size; ++i) image[i] = char(file_byte(i, seed));
        fs::path path = folder / name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(path, std::ios::binary).write(image.data(), std::streamsize(size));
        return path.string();
    }

    void expect_texture_from(uint8_t seed) const {
        for (std::size_t i = 0; i < std::size_t(map_texels); ++i) {
            // The first byte of a triple goes to the low byte: seed 5 gives 5, 12, 19 for texel 0,
            // so 0x00130C05.
            uint32_t expected = uint32_t(file_byte(3 * i, seed)) | uint32_t(file_byte(3 * i + 1, seed)) << 8 |
                                uint32_t(file_byte(3 * i + 2, seed)) << 16;
            ASSERT_EQ(maps.surface_texture[i], expected) << "texel " << i;
        }
    }

    bool texture_untouched() const {
        return std::all_of(maps.surface_texture.begin(), maps.surface_texture.end(),
                           [](uint32_t t) { return t == untouched; });
    }

    fs::path folder;
    SurfaceMaps maps;
};

TEST_F(RawTextureTest, ConvertsTheFirstPixelsToBlueGreenRedTexels) {
    for (std::size_t size : {raw_texture_bytes, std::size_t{800000}}) {
        SCOPED_TRACE(size);
        // Both files start with the same bytes, so texels left from the first load would pass for
        // the second without this refill.
        std::fill(maps.surface_texture.begin(), maps.surface_texture.end(), untouched);
        ASSERT_EQ(load_raw_texture_file(write_file("image.raw", size, 5), maps), RawLoad::loaded);
        expect_texture_from(5);  // the 13,568 bytes beyond the first 786,432 of the longer file are unused
    }
}

TEST_F(RawTextureTest, RejectedFilesLeaveTheTextureAsItWas) {
    // Nobody writes to this pipe, so a loader that simply opened it for reading would wait
    // forever.
    mkfifo((folder / "pipe").c_str(), 0600);
    const std::string rejected[] = {write_file("short.raw", raw_texture_bytes - 1, 1), write_file("empty.raw", 0, 1),
                                    (folder / "missing.raw").string(), folder.string(), (folder / "pipe").string()};
    for (const std::string& path : rejected) {
        EXPECT_EQ(load_raw_texture_file(path, maps), RawLoad::rejected) << path;
        EXPECT_TRUE(texture_untouched()) << path;
    }
}

TEST_F(RawTextureTest, SecondLoadReusesTheFileBlock) {
    ASSERT_EQ(load_raw_texture_file(write_file("first.raw", 800000, 1), maps), RawLoad::loaded);
    // The larger file comes first, so the second needs no bigger block; the seeds differ to show
    // which file the texels came from.
    const uint8_t* block = maps.raw_file.data();
    ASSERT_EQ(load_raw_texture_file(write_file("second.raw", raw_texture_bytes, 2), maps), RawLoad::loaded);
    EXPECT_EQ(maps.raw_file.data(), block);
    expect_texture_from(2);
    EXPECT_EQ(load_raw_texture_file(write_file("short.raw", 1000, 3), maps), RawLoad::rejected);
    EXPECT_EQ(maps.raw_file.data(), block);
    expect_texture_from(2);
}

}  // namespace
}  // namespace veltrana
