// A PNG file as its pixels, for tests that compare pictures pixel for pixel
// whatever bytes the encoder chose. Header only; the test links libpng.
#pragma once

#include "test_world.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <png.h>
#include <vector>

namespace qm::test {

struct Pixels {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    friend bool operator==(const Pixels&, const Pixels&) = default;
};

// Decoded by libpng, whatever the file's own colour type and depth.
inline Pixels decodePng(const std::filesystem::path& file) {
    const auto bytes = readFile(file);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Pixels pixels;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) {
        ADD_FAILURE() << file << ": " << image.message;
        return pixels;
    }
    image.format = PNG_FORMAT_RGBA;
    pixels.width = image.width;
    pixels.height = image.height;
    pixels.rgba.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.rgba.data(), 0, nullptr) == 0) {
        ADD_FAILURE() << file << ": " << image.message;
    }
    return pixels;
}

} // namespace qm::test
