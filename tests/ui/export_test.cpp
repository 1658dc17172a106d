#include "ui/export.h"

#include "ui_test_support.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gmock/gmock.h>

namespace vorlapad {
namespace {

using namespace vorlapad::test;

// 3 x 2: red, green, blue / white, black, grey.
Picture small_picture() {
    return Picture{3, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 128, 128, 128}};
}

struct FormatCase {
    const char* file;
    const char* format;
    std::string magic;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.file; }

class ExportFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(ExportFormat, FollowsTheExtensionWithPngForAnythingElse) {
    const FormatCase& c = GetParam();
    EXPECT_STREQ(image_format_for(c.file), c.format);

    TempDir folder;
    const std::string path = folder.str() + "/" + c.file;
    ASSERT_EQ(export_picture(small_picture(), path), std::nullopt);
    EXPECT_EQ(read_file(path).substr(0, c.magic.size()), c.magic);

    GError* error = nullptr;
    GdkPixbuf* read_back = gdk_pixbuf_new_from_file(path.c_str(), &error);
    ASSERT_NE(read_back, nullptr) << (error ? error->message : "");
    EXPECT_EQ(gdk_pixbuf_get_width(read_back), 3);
    EXPECT_EQ(gdk_pixbuf_get_height(read_back), 2);
    g_object_unref(read_back);
}

INSTANTIATE_TEST_SUITE_P(Table, ExportFormat,
                         testing::Values(FormatCase{"a.png", "png", "\x89PNG"}, FormatCase{"a.PNG", "png", "\x89PNG"},
                                         FormatCase{"a.bmp", "bmp", "BM"}, FormatCase{"a.BMP", "bmp", "BM"},
                                         FormatCase{"a.jpg", "jpeg", "\xFF\xD8\xFF"},
                                         FormatCase{"a.jpeg", "jpeg", "\xFF\xD8\xFF"},
                                         FormatCase{"a.gif", "png", "\x89PNG"}, FormatCase{"noext", "png", "\x89PNG"},
                                         FormatCase{"a.png.txt", "png", "\x89PNG"}));

TEST(Export, PngKeepsEveryPixelExactly) {
    TempDir folder;
    const std::string path = folder.str() + "/exact.png";
    const Picture picture = small_picture();
    ASSERT_EQ(export_picture(picture, path), std::nullopt);
    GdkPixbuf* read_back = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    ASSERT_NE(read_back, nullptr);
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < 2; ++y) {
        const guchar* row = gdk_pixbuf_get_pixels(read_back) + y * gdk_pixbuf_get_rowstride(read_back);
        for (int x = 0; x < 3; ++x)
            rgb.insert(rgb.end(), row + x * gdk_pixbuf_get_n_channels(read_back),
                       row + x * gdk_pixbuf_get_n_channels(read_back) + 3);
    }
    EXPECT_EQ(rgb, picture.rgb);
    g_object_unref(read_back);
}

TEST(Export, ReplacesAnExistingFileWhole) {
    TempDir folder;
    const std::string path = folder.str() + "/old.png";
    write_file(path, std::string(100000, 'x'));  // longer than the new picture
    ASSERT_EQ(export_picture(small_picture(), path), std::nullopt);
    EXPECT_NE(gdk_pixbuf_get_file_info(path.c_str(), nullptr, nullptr), nullptr);
    EXPECT_LT(fs::file_size(path), 100000u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(Export, FailuresSayWhyAndTouchNothing) {
    TempDir folder;
    const std::string existing = folder.str() + "/keep.png";
    write_file(existing, "old picture");

    auto missing_folder = export_picture(small_picture(), folder.str() + "/no/such/folder/a.png");
    ASSERT_TRUE(missing_folder.has_value());
    EXPECT_THAT(*missing_folder, testing::HasSubstr(folder.str() + "/no/such/folder/a.png"));

    auto empty = export_picture(Picture{}, existing);
    ASSERT_TRUE(empty.has_value());
    auto short_data = export_picture(Picture{4, 4, std::vector<std::uint8_t>(10)}, existing);
    ASSERT_TRUE(short_data.has_value());

    EXPECT_EQ(read_file(existing), "old picture");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace vorlapad
