// The clipboard's picture written out for a project to open: the file and
// its folder last as long as someone holds them, and leave nothing behind.
#include "ui/clipboard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vorlapad {
namespace {

namespace fs = std::filesystem;

ClipboardBytes some_bytes(const std::string& format) {
    ClipboardBytes picture;
    picture.bytes = {1, 2, 3, 4};
    picture.header.format = format;
    return picture;
}

TEST(ClipboardFile, TheFileAndItsFolderGoWithTheLastOwner) {
    auto written = write_clipboard_file(some_bytes("JPEG"));
    ASSERT_TRUE(written) << written.error();
    const fs::path file = written.value()->path();
    const fs::path folder = file.parent_path();
    EXPECT_EQ(file.filename(), "Clipboard.jpg");
    EXPECT_EQ(fs::file_size(file), 4u);
    std::shared_ptr<const ClipboardFile> second = written.value();
    written = Error{"let go"};
    EXPECT_TRUE(fs::exists(file)) << "another owner still holds it";
    second.reset();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(folder)) << "nothing is left";
}

TEST(ClipboardFile, WhatElseWasPutInTheFolderStaysWithIt) {
    auto written = write_clipboard_file(some_bytes("PNG"));
    ASSERT_TRUE(written) << written.error();
    const fs::path file = written.value()->path();
    const fs::path exported = file.parent_path() / "exported.png";
    std::ofstream(exported) << "someone's work";
    written = Error{"let go"};
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(exported));
    fs::remove_all(file.parent_path());
}

}  // namespace
}  // namespace vorlapad
