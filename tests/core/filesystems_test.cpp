// SPDX-License-Identifier: GPL-3.0-or-later
// The safe writers on the file systems users write to, each mounted from an image: a new output
// gets its name only while it is free, and --force replaces only the file agreed to, also where
// hard links, RENAME_NOREPLACE, modes or birth times are missing and inode numbers come back.
#include "core/errors/errors.h"
#include "core/files/files.h"
#include "core/files/newfile.h"
#include "support/mounts.h"
#include "support/test_support.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>

namespace qandor {
namespace {

namespace fs = std::filesystem;
using core::TemporaryKind;
using test::Bytes;
using test::FileSystem;

class OnFileSystem : public ::testing::TestWithParam<FileSystem> {
protected:
    void SetUp() override
    {
        m_mount = std::make_unique<test::TestMount>(GetParam(), work.path());
        if (!m_mount->mounted()) {
            GTEST_SKIP() << m_mount->reason;
        }
        dir = m_mount->path() / "d";
        fs::create_directory(dir);
    }
    void TearDown() override { m_mount.reset(); }

    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Whether the file system can exchange two names atomically (renameat2 RENAME_EXCHANGE).
    bool exchanges() const
    {
        test::writeFile(dir / "x1", {1});
        test::writeFile(dir / "x2", {2});
        const bool can = ::renameat2(AT_FDCWD, (dir / "x1").c_str(), AT_FDCWD, (dir / "x2").c_str(),
                                     RENAME_EXCHANGE) == 0;
        fs::remove(dir / "x1");
        fs::remove(dir / "x2");
        return can;
    }

    test::TempDir work;
    fs::path dir;
    Bytes data = test::randomBytes(70000, 5);

private:
    std::unique_ptr<test::TestMount> m_mount;
};

// A new output and a new key file get their names, with every temporary kind and publishing
// route the file system allows, and nothing else is left in the folder.
TEST_P(OnFileSystem, NewFilesGetTheirNames)
{
    for (const TemporaryKind kind : {TemporaryKind::Unnamed, TemporaryKind::Named}) {
        SCOPED_TRACE(kind == TemporaryKind::Unnamed ? "unnamed" : "named");
        fs::remove_all(dir);
        fs::create_directory(dir);
        {
            core::OutputFile out(dir / "E_a.txt", kind);
            out.write(data);
            out.commit();
        }
        for (const core::Publishing how :
             {core::Publishing::RenameNoReplace, core::Publishing::LinkThenUnlink,
              core::Publishing::ClaimThenRename}) {
            const fs::path key = dir / ("k" + std::to_string(static_cast<int>(how)) + ".key");
            core::NewFile file(key, kind);
            file.write(data);
            file.publish(how);
        }
        EXPECT_EQ(test::readFile(dir / "E_a.txt"), data);
        EXPECT_EQ(test::readFile(dir / "k2.key"), data);
        EXPECT_EQ(entries(), (std::vector<std::string>{"E_a.txt", "k0.key", "k1.key", "k2.key"}));
        // A name taken is never replaced, whatever the route.
        for (const core::Publishing how :
             {core::Publishing::RenameNoReplace, core::Publishing::LinkThenUnlink,
              core::Publishing::ClaimThenRename}) {
            core::NewFile file(dir / "late.key", kind);
            file.write(data);
            test::writeFile(dir / "late.key", {4});
            EXPECT_THROW(file.publish(how), core::ERefused);
            EXPECT_EQ(test::readFile(dir / "late.key"), Bytes{4});
            fs::remove(dir / "late.key");
        }
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"E_a.txt", "k0.key", "k1.key", "k2.key"}));
}

// --force replaces the file seen when the batch was planned, never one made later in its place,
// even where the newcomer gets the planned file's inode number back and no birth time tells them
// apart (ext2 with small inodes, ntfs-3g).
TEST_P(OnFileSystem, OnlyThePlannedFileIsReplaced)
{
    const fs::path out = dir / "out";
    test::writeFile(out, {1});
    std::optional<core::FileId> planned = core::replacedFileId(out);
    ASSERT_TRUE(planned);
    {
        core::OutputFile file(out, TemporaryKind::Unnamed, {true, planned});
        file.write(data);
        file.commit();
    }
    EXPECT_EQ(test::readFile(out), data);
    EXPECT_EQ(entries(), std::vector<std::string>{"out"});

    planned = core::replacedFileId(out);
    fs::remove(out);
    test::writeFile(out, {7});
    // Told in the trace: whether the newcomer took the old number (the hard case).
    SCOPED_TRACE(core::identityOf(out)->index == planned->index ? "inode number came back"
                                                                : "a new inode number");
    try {
        core::OutputFile file(out, TemporaryKind::Unnamed, {true, planned});
        file.write(data);
        file.commit();
        ADD_FAILURE() << "the file made later was replaced";
    } catch (const core::ERefused& refused) {
        EXPECT_EQ(refused.code(), core::ErrorCode::DestinationTaken);
    }
    EXPECT_EQ(test::readFile(out), Bytes{7});
    EXPECT_EQ(entries(), std::vector<std::string>{"out"});
}

// Another run's output put in place in the last instant before the names change hands (two --force
// batches into one folder) is kept: the exchange shows it and gives it its name back.
TEST_P(OnFileSystem, AnOutputPutInPlaceAtTheLastInstantIsKept)
{
    if (!exchanges()) {
        GTEST_SKIP() << "this file system cannot exchange names; there the look just before the "
                        "rename is the best rule it allows";
    }
    const fs::path out = dir / "out";
    test::writeFile(out, {1});
    const std::optional<core::FileId> planned = core::replacedFileId(out);
    try {
        core::OutputFile file(out, TemporaryKind::Unnamed, {true, planned});
        file.write(data);
        file.beforeSwap([&] {
            test::writeFile(dir / "theirs", {9});
            fs::rename(dir / "theirs", out);
        });
        file.commit();
        ADD_FAILURE() << "the other run's output was replaced";
    } catch (const core::ERefused& refused) {
        EXPECT_EQ(refused.code(), core::ErrorCode::DestinationTaken);
    }
    EXPECT_EQ(test::readFile(out), Bytes{9});
    EXPECT_EQ(entries(), std::vector<std::string>{"out"});
}

INSTANTIATE_TEST_SUITE_P(Every, OnFileSystem, ::testing::ValuesIn(test::everyFileSystem()),
                         [](const auto& param) {
                             std::string name = test::nameOf(param.param);
                             name.erase(std::remove_if(name.begin(), name.end(),
                                                       [](char c) { return !std::isalnum(c); }),
                                        name.end());
                             return name;
                         });

} // namespace
} // namespace qandor
