// SPDX-License-Identifier: GPL-3.0-or-later
// Key files: random rows without structure, files that never replace anything, and the key check.
#include "core/cipher/cipher.h"
#include "core/cipher/stream.h"
#include "core/errors/errors.h"
#include "core/files/newfile.h"
#include "core/keys/keygen.h"
#include "key_report.h"
#include "support/process.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

namespace qandor::test {
namespace {

namespace fs = std::filesystem;
using core::KeyCheck;
using Row = std::array<std::uint8_t, core::kRowSize>;

// A repeatable stream of bytes, so the statistics below judge one fixed sample and never flake.
core::RandomSource seededSource(std::uint64_t seed)
{
    // The engine sits behind a shared pointer so that copies of the returned function continue one
    // sequence. With the engine held by value, a copy would start its own and repeat bytes already
    // handed out.
    auto generator = std::make_shared<std::mt19937_64>(seed);
    return [generator](std::span<std::uint8_t> bytes) {
        for (auto& b : bytes) {
            // One engine step per byte, taking the top eight of its 64 bits. The stream therefore
            // does not depend on how a caller splits its requests: two requests of 4 bytes give
            // the same bytes as one of 8.
            b = static_cast<std::uint8_t>((*generator)() >> 56U);
        }
    };
}

// The rows are drawn one after another from the caller's `random`, so with a seeded source the
// result depends on what was drawn from it before.
std::vector<Row> rowsFrom(core::RandomBytes& random, std::size_t count)
{
    std::vector<Row> rows(count);
    for (auto& row : rows) {
        core::randomPermutation(row, random);
    }
    return rows;
}

bool isPermutation(const Row& row)
{
    // Sorting a copy leaves the caller's row alone. A permutation of 0 to 255 sorts to sorted[v]
    // == v; if 5 stood twice and 6 were missing, sorted[6] would be 5 and the row would fail.
    Row sorted = row;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t v = 0; v < sorted.size(); ++v) {
        if (sorted[v] != v) {
            return false;
        }
    }
    return true;
}

void expectPermutationsThatDiffer(const std::vector<Row>& rows)
{
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // A fatal assertion in a helper returns from the helper alone: the distinctness check
        // below is skipped, but the calling test goes on.
        ASSERT_TRUE(isPermutation(rows[r])) << "row " << r;
    }
    // The set merges equal rows, so a single repeat makes it smaller than the vector.
    const std::set<Row> distinct(rows.begin(), rows.end());
    EXPECT_EQ(distinct.size(), rows.size());
}

// Pearson's statistic against one common expected count, which must not be zero. Counts 3 and 5
// with 4 expected give 1/4 + 1/4 = 0.5; perfectly even counts give 0, so a value that is too low
// is suspicious as well.
double chiSquare(const std::vector<double>& counts, double expected)
{
    double sum = 0;
    for (const double c : counts) {
        sum += (c - expected) * (c - expected) / expected;
    }
    return sum;
}

TEST(KeyGeneration, BoundedDrawsAreExactlyUniform)
{
    // A source that gives every byte value once per cycle: a draw without rejection would favour
    // the small results whenever 256 is not a multiple of the bound.
    auto next = std::make_shared<unsigned>(0);
    const core::RandomSource cycling = [next](std::span<std::uint8_t> bytes) {
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>((*next)++);
        }
    };
    for (const unsigned bound : {1U, 2U, 3U, 7U, 100U, 129U, 255U, 256U}) {
        SCOPED_TRACE(bound);
        *next = 0;
        // Made anew for each bound, once the counter is back at 0, so that nothing left from the
        // previous bound can shift the cycle.
        core::RandomBytes random(cycling);
        // The largest multiple of the bound that fits in 256, which is how many byte values can be
        // kept without bias. For 100 it is 256 - 56 = 200, for 129 it is 129, and for 256 all of
        // them.
        const unsigned accepted = 256 - 256 % bound;
        std::vector<unsigned> counts(bound);
        // Four cycles' worth of accepted bytes, so the counts can be compared exactly and not
        // within a tolerance. For bound 100 that is 800 draws and 8 of each result; for bound 7,
        // 1,008 draws and 144 of each.
        for (unsigned i = 0; i < 4 * accepted; ++i) {
            const unsigned value = random.below(bound);
            ASSERT_LT(value, bound);
            ++counts[value];
        }
        for (const unsigned c : counts) {
            EXPECT_EQ(c, 4 * accepted / bound);
        }
    }
}

TEST(KeyGeneration, AThousandRowsShowNoFixedStructure)
{
    // The limits below are checked against this one seeded sample, so changing the seed, or the
    // order in which bytes are drawn, gives other statistics.
    core::RandomBytes random(seededSource(20240601));
    const std::vector<Row> rows = rowsFrom(random, 1000);
    expectPermutationsThatDiffer(rows);

    // Values at the first position: 255 degrees of freedom, mean 255, deviation 22.6.
    std::vector<double> firstValues(256);
    // Every position's values, summed: 65,280 degrees of freedom, deviation 361.
    std::vector<std::vector<double>> cells(256, std::vector<double>(256));
    unsigned fixedPoints = 0;
    unsigned agreeWithPrevious = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        ++firstValues[rows[r][0]];
        for (std::size_t i = 0; i < 256; ++i) {
            ++cells[i][rows[r][i]];
            fixedPoints += rows[r][i] == i ? 1U : 0U;
            // The first row has no predecessor, and `r > 0` has to come first to keep r - 1 from
            // wrapping around. That leaves 999 pairs, so about 999 agreements are expected.
            agreeWithPrevious += r > 0 && rows[r][i] == rows[r - 1][i] ? 1U : 0U;
        }
    }
    // 3.90625 rows for each pairing of a position with a value.
    const double expected = 1000.0 / 256;
    const double first = chiSquare(firstValues, expected);
    // The limits lie about four deviations from the mean: 85 below and 95 above 255. The lower one
    // catches values spread too evenly, which random rows would not show either.
    EXPECT_GT(first, 170);
    EXPECT_LT(first, 350);
    double all = 0;
    for (const auto& position : cells) {
        all += chiSquare(position, expected);
    }
    // 2,200 is about six deviations of 361. The sum over all positions finds a small bias that is
    // spread over the row and that the first position alone would not reveal.
    EXPECT_GT(all, 65280 - 2200);
    EXPECT_LT(all, 65280 + 2200);
    // A uniform permutation has one fixed point on average (none at all for Sattolo's variant),
    // and two independent rows agree at one position on average.
    EXPECT_GT(fixedPoints, 800U);
    // The number of fixed points in one uniform row has variance 1, so over 1,000 rows the
    // deviation is about 32 and a limit 200 away is some six deviations off.
    EXPECT_LT(fixedPoints, 1200U);
    EXPECT_GT(agreeWithPrevious, 800U);
    EXPECT_LT(agreeWithPrevious, 1200U);
}

// This sample is new in each run, so no statistical limits are set here, which would fail now and
// then. A repeat among 1,000 rows out of 256! possible ones is out of the question for a working
// source.
TEST(KeyGeneration, TheSystemSourceGivesRowsThatDiffer)
{
    core::RandomBytes random;
    expectPermutationsThatDiffer(rowsFrom(random, 1000));
}

TEST(KeyGeneration, EveryDecryptionRowInvertsItsEncryptionRow)
{
    Bytes key(core::kKeyFileSize);
    core::RandomBytes random(seededSource(5));
    // The conversion to a span of fixed size is explicit because a vector's length is known at run
    // time only. The vector must hold exactly kKeyFileSize bytes, or the behaviour is undefined.
    core::makeKey(std::span<std::uint8_t, core::kKeyFileSize>(key), random);
    EXPECT_TRUE(core::checkKey(key, key.size()).usable());
    // Row j of each half belongs to row j of the other, nothing shifted.
    for (std::size_t j = 0; j < 256; ++j) {
        for (std::size_t v = 0; v < 256; ++v) {
            // The encryption half comes first and the decryption half starts at kKeyringSize. The
            // inner index reads E_j[v], the outer one looks that value up in D_j, and the result
            // has to be v again.
            ASSERT_EQ(key[core::kKeyringSize + j * 256 + key[j * 256 + v]], v);
        }
    }
}

// Runs qandor-keygen in `folder`, keeping its exit status and both output streams.
ToolRun runKeygen(const fs::path& folder, const std::vector<std::string>& arguments)
{
    // The tool starts in `folder`, so relative names in the arguments land there and not in the
    // directory the tests were started from.
    ToolOptions options;
    options.workingDirectory = folder;
    return runTool(QANDOR_KEYGEN_EXE, arguments, options);
}

// The last letter is spelt as its two UTF-8 bytes, so the name does not depend on how the compiler
// reads the source. This must stay ahead of the path below, since constants in one source file are
// initialised in the order they are defined.
const std::string kDefaultName = "qandor.ke\xC3\xBF";
// The same as a name (a narrow string is not UTF-8 to a Windows path).
const fs::path kDefaultPath = fromUtf8(kDefaultName);

TEST(KeygenTool, MakesTheDefaultKeyFileThatPassesTheCheck)
{
    const TempDir dir;
    const ToolRun made = runKeygen(dir.path(), {});
    ASSERT_EQ(made.status, 0) << made.err;
    // The message gives the full path, though the tool was called without any name.
    EXPECT_EQ(made.out, "Made the key file \"" + (dir / kDefaultName).string() +
                            "\" (131,072 bytes, readable only by you).\n");
    // The key is the sole entry, so no temporary file has stayed behind.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{kDefaultName});
    // Two halves of 256 rows with 256 bytes each: 2 * 65,536.
    EXPECT_EQ(fs::file_size(dir / kDefaultName), 131072U);
    // Mode 0600, or on Windows an access list for the user alone (which wine does not keep).
    if (accessListsKept(dir.path())) {
        EXPECT_TRUE(ownerOnly(dir / kDefaultName));
    }

    const ToolRun checked = runKeygen(dir.path(), {"--check", kDefaultName});
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.out, "The key file \"" + (dir / kDefaultName).string() +
                               "\" is usable: every encryption row is a permutation and every "
                               "decryption row its inverse.\n");

    // A folder as PATH gets the default name inside it; two keys never come out alike.
    fs::create_directory(dir / "keys");
    ASSERT_EQ(runKeygen(dir.path(), {"keys"}).status, 0);
    EXPECT_NE(readFile(dir / "keys" / kDefaultPath), readFile(dir / kDefaultName));
}

TEST(KeygenTool, AKeyItMakesRoundTripsAFile)
{
    const TempDir dir;
    ASSERT_EQ(runKeygen(dir.path(), {"my.key"}).status, 0);
    const Bytes plain = randomBytes(300000, 3);
    writeFile(dir / "plain", plain);
    // One packet serves both directions. The password stays, while the source, the destination and
    // the key are set again before decrypting.
    core::packet sendme;
    sendme.pw = u"correct horse";
    sendme.sf = dir / "plain";
    sendme.df = dir / "enc";
    core::loadKeyring(dir / "my.key", core::Direction::Encrypt, sendme.key);
    core::mode0_e(sendme);
    sendme.sf = dir / "enc";
    sendme.df = dir / "dec";
    // Replaces the rows loaded for encryption in the same field, so it has to wait until mode0_e
    // is done with them.
    core::loadKeyring(dir / "my.key", core::Direction::Decrypt, sendme.key);
    core::mode0_d(sendme);
    // Without this, a cipher that copied its input unchanged would pass the round trip below.
    EXPECT_NE(readFile(dir / "enc"), plain);
    EXPECT_EQ(readFile(dir / "dec"), plain);
}

TEST(KeygenTool, NeverReplacesWhatHasTheName)
{
    const TempDir dir;
    writeFile(dir / "file", {1, 2, 3});
    fs::create_directory(dir / "folder");
    // The empty string stands for a call without arguments, not for an empty PATH; the loop turns
    // it into an empty argument list.
    std::vector<std::string> names{"file", "folder", ""};
    if (!kWindows) { // symbolic links need a privilege there
        // A dangling link is the awkward case: fs::exists follows it and reports nothing there,
        // yet the name is taken. Creating a file through it would make "nowhere", which the last
        // check rules out.
        fs::create_symlink(dir / "nowhere", dir / "dangling");
        fs::create_symlink(dir / "file", dir / "link");
        names.insert(names.end(), {"dangling", "link"});
    }
    writeFile(dir / "folder" / kDefaultPath, {4, 5});
    // Taken after all the setup, so that any entry added or lost by the runs shows up in the
    // comparison.
    const auto before = dir.entries();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // An existing folder (and no PATH, run inside it) means its qandor.keÿ, which exists too.
        const fs::path runIn = name.empty() ? dir / "folder" : dir.path();
        const ToolRun run =
            runKeygen(runIn, name.empty() ? std::vector<std::string>{} : std::vector{name});
        // The path the message must name. For a link it is the link itself, not what it points to.
        const fs::path target =
            name == "folder" || name.empty() ? dir / "folder" / kDefaultPath : dir / name;
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "Cannot make the key file \"" + target.string() +
                               "\": a file with that name already exists.\n");
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(dir.entries(), before);
    EXPECT_EQ(readFile(dir / "file"), (Bytes{1, 2, 3}));
    EXPECT_EQ(readFile(dir / "folder" / kDefaultPath), (Bytes{4, 5}));
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

// Every way of claiming the name: linking the unnamed temporary file, and for the hidden one that
// file systems without unnamed files get, the no-replace rename and link + unlink.
struct Claim {
    core::TemporaryKind kind;
    core::Publishing how;
    const char* label;
};

// Holds no state: each test makes its own folder and reads the way of publishing from GetParam().
class NewFilePublishing : public ::testing::TestWithParam<Claim> {};

TEST_P(NewFilePublishing, PublishesAPrivateFileAndLeavesNoTemporaryOne)
{
    const TempDir dir;
    {
        // The inner block ends the NewFile's life before the checks that follow, so they also
        // cover what its destructor does after a successful publish.
        core::NewFile file(dir / "new", GetParam().kind);
        file.write(Bytes{9, 8, 7});
        // While it is written, the unnamed file has no entry at all and the hidden one is
        // readable by its owner only. (Windows has no unnamed files: always the hidden one.)
        const bool keptLists = accessListsKept(dir.path());
        if (GetParam().kind == core::TemporaryKind::Unnamed && !kWindows) {
            EXPECT_TRUE(dir.entries().empty());
        } else if (keptLists) {
            EXPECT_TRUE(ownerOnly(file.temporaryName()));
        }
        file.publish(GetParam().how);
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"new"});
    EXPECT_EQ(readFile(dir / "new"), (Bytes{9, 8, 7}));
    if (accessListsKept(dir.path())) {
        EXPECT_TRUE(ownerOnly(dir / "new"));
    }
    // A count of 2 would mean that the temporary name was never unlinked, even if it lay outside
    // this folder.
    EXPECT_EQ(fs::hard_link_count(dir / "new"), 1U);
}

TEST_P(NewFilePublishing, AFileThatAppearsMeanwhileIsKept)
{
    const TempDir dir;
    try {
        core::NewFile file(dir / "new", GetParam().kind);
        file.write(Bytes(1000, 1));
        // Someone else takes the name while the bytes are written.
        writeFile(dir / "new", {42});
        file.publish(GetParam().how);
        // Reached only if publish returned normally. Without this line the test could not tell a
        // publish that reported success from one that refused.
        ADD_FAILURE() << "published over a file";
    } catch (const core::ERefused& refused) {
        // Leaving the try block has already destroyed the NewFile, so the folder check below also
        // shows that the refused attempt cleaned up its temporary file.
        EXPECT_EQ(refused.code(), core::ErrorCode::NameTaken);
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"new"});
    EXPECT_EQ(readFile(dir / "new"), (Bytes{42}));
}

// The label becomes the last part of the test's name, so it has to be unique in the list and use
// only characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(
    EveryWay, NewFilePublishing,
    ::testing::Values(
        Claim{core::TemporaryKind::Unnamed, core::Publishing::RenameNoReplace, "Unnamed"},
        Claim{core::TemporaryKind::Named, core::Publishing::RenameNoReplace, "RenameNoReplace"},
        Claim{core::TemporaryKind::Named, core::Publishing::LinkThenUnlink, "LinkThenUnlink"}),
    [](const auto& param) { return std::string(param.param.label); });

TEST(MakeKeyFile, AKeyFileThatAppearsWhileTheKeyIsMadeIsKept)
{
    const TempDir dir;
    const fs::path name = dir / "race.key";
    // The rival file appears at the first request for random bytes, in the middle of makeKeyFile.
    // A check for the name made solely before drawing would miss it; the claim at the end has to
    // notice. Later requests find the file and leave it alone.
    const core::RandomSource racing = [&](std::span<std::uint8_t> bytes) {
        if (!fs::exists(name)) {
            writeFile(name, {7});
        }
        seededSource(1)(bytes);
    };
    EXPECT_THROW(core::makeKeyFile(name, racing), core::ERefused);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"race.key"});
    EXPECT_EQ(readFile(name), (Bytes{7}));
}

TEST(MakeKeyFile, AFailureLeavesNothingBehind)
{
    const TempDir dir;
    fs::create_directory(dir / "locked");
#ifndef _WIN32
    // Takes away write permission even from the owner, so no entry can be made inside. Root is not
    // bound by these bits, which is why the row for this folder runs as an unprivileged user.
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    ::chown((dir / "locked").c_str(), kNobody, kNobody);
    ::chown(dir.path().c_str(), kNobody, kNobody);
#endif
    // The first rows need a forked child with a file-size limit or an unprivileged user, which
    // Windows has not; the others run in the test's own process there.
    const struct {
        const char* what;
        // Makes the attempt and returns the error code it ended with, which is compared with
        // `status`.
        std::function<int()> body;
        bool asNobody;
        int status;
    } table[] = {
#ifndef _WIN32
        {"disk full half way",
         [&] {
             // Writes past 1,000 bytes fail with EFBIG, as on a full disk.
             limitFileSize(1000);
             // A key needs 131,072 bytes, so the limit strikes after part of it is written. The
             // limit holds for the whole process, and running the body in a child keeps it away
             // from the rows that follow.
             return ioCodeOf([&] { core::makeKeyFile(dir / "k"); });
         },
         false, core::io::kDiskFull},
        {"folder not writable",
         [&] { return ioCodeOf([&] { core::makeKeyFile(dir / "locked" / "k"); }); }, true,
         core::io::kAccessDenied},
#endif
        {"random source fails",
         [&] {
             // The error comes from the caller's own source and has to arrive with its code
             // unchanged, not turned into some other failure.
             return ioCodeOf([&] {
                 core::makeKeyFile(dir / "k", [](std::span<std::uint8_t>) {
                     throw core::EInOutError::fromSystemCode(EIO);
                 });
             });
         },
         false, EIO},
        {"name too long",
         [&] { return ioCodeOf([&] { core::makeKeyFile(dir / std::string(260, 'k')); }); }, false,
         core::io::kInvalidFilename},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
#ifdef _WIN32
        EXPECT_EQ(c.body(), c.status);
#else
        EXPECT_EQ(runInChild(c.body, c.asNobody), c.status);
#endif
        // Checked after each row, so a leftover is reported under the case that made it.
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"locked"});
        EXPECT_TRUE(fs::is_empty(dir / "locked"));
    }
}

TEST(KeygenTool, ErrorsAreOnePlainSentenceAndExitStatusOne)
{
    const TempDir dir;
    writeFile(dir / "short.key", Bytes(10));
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string err;
    } table[] = {
        {{"nope/k.key"},
         1,
         "Cannot make the key file \"" + (dir / "nope" / "k.key").string() +
             "\": its folder does not exist.\n"},
        {{std::string(300, 'k')},
         1,
         "Cannot make the key file \"" + (dir / std::string(300, 'k')).string() +
             "\": invalid filename.\n"},
        {{"--check", "missing.key"},
         1,
         "Cannot check the key file \"" + (dir / "missing.key").string() + "\": file not found.\n"},
        {{"--check", "."},
         1,
         "Cannot check the key file \"" + dir.path().string() + "\": it is a folder.\n"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(shown(c.arguments));
        const ToolRun run = runKeygen(dir.path(), c.arguments);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.err);
        // Errors go to the error stream alone, so a script reading the output never takes one for
        // a result.
        EXPECT_EQ(run.out, "");
    }
    // Also shows that the missing folder "nope" was not created along the way.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"short.key"});
}

TEST(KeygenTool, HelpAndWrongCalls)
{
    const TempDir dir;
    const ToolRun help = runKeygen(dir.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: qandor-keygen [PATH]"), std::string::npos);
    EXPECT_NE(help.out.find("--check PATH"), std::string::npos);
    // The line break is part of the expected text, so wrapping the help differently fails here
    // even if the words stay the same.
    const std::string defaultName = "PATH it is " + kDefaultName +
                                    " in the current folder; a PATH that is a folder gets " +
                                    kDefaultName + "\ninside it.";
    EXPECT_NE(help.out.find(defaultName), std::string::npos) << help.out;
    // The release set in project(VERSION), and the licence a user may share the tool under.
    const ToolRun version = runKeygen(dir.path(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    // QANDOR_VERSION has to be a string literal, as it is joined to its neighbours at compile
    // time. The newline after it keeps a longer version that merely begins the same from passing.
    EXPECT_TRUE(version.out.starts_with("qandor-keygen " QANDOR_VERSION "\n")) << version.out;
    EXPECT_NE(version.out.find("\nLicense GPL-3.0-or-later: GNU GPL version 3 or later"),
              std::string::npos)
        << version.out;
    // An option without its operand, too many names, an unknown option, and too many operands.
    // They exit with 2, which sets a wrong call apart from the 1 of a key that cannot be made or
    // is not usable.
    const std::vector<std::string> wrongCalls[] = {
        {"--check"},
        {"a", "b"},
        {"--bogus"},
        {"--check", "a", "b"},
    };
    for (const auto& arguments : wrongCalls) {
        SCOPED_TRACE(shown(arguments));
        const ToolRun run = runKeygen(dir.path(), arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("Usage: qandor-keygen"), std::string::npos);
    }
    // "--" lets a name start with a dash.
    EXPECT_EQ(runKeygen(dir.path(), {"--", "-k"}).status, 0);
    // The one file is from the last call, so neither the help, the version nor the wrong calls
    // made a key, not even one named "a".
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"-k"});
}

// The check on a good key broken in chosen places: the first broken row in file order is named.
TEST(KeyCheck, NamesTheFirstBrokenRow)
{
    const Bytes good = randomKeyFile(77);
    // Offsets in the file of position v in an encryption row (e) or a decryption row (d). e(17, 0)
    // is 4,352 and d(42, 0) is 65,536 + 10,752 = 76,288, the starting bytes quoted in the
    // messages.
    const auto e = [](std::size_t row, std::size_t v) { return row * 256 + v; };
    const auto d = [](std::size_t row, std::size_t v) {
        return core::kKeyringSize + row * 256 + v;
    };
    const struct {
        const char* what;
        std::function<void(Bytes&)> corrupt;
        KeyCheck::Fault fault;
        unsigned row;
        // Just a part of the sentence, as some of the values after it depend on the key.
        std::string words;
    } table[] = {
        {"E17 holds a value twice", [&](Bytes& k) { k[e(17, 200)] = k[e(17, 5)]; },
         KeyCheck::Fault::NotPermutation, 17,
         "encryption row E17 (from byte 4,352) is not a permutation, as value "},
        {"E255 broken beats D0 broken",
         [&](Bytes& k) {
             // The last encryption row and the first decryption row are neighbours in the file.
             // E255 must win although 0 is the lower row number, so the order is that of the file
             // and not of the numbers.
             k[e(255, 1)] = k[e(255, 0)];
             k[d(0, 0)] ^= 1;
         },
         KeyCheck::Fault::NotPermutation, 255, "encryption row E255 (from byte 65,280)"},
        {"D42 does not invert E42", [&](Bytes& k) { std::swap(k[d(42, 10)], k[d(42, 11)]); },
         KeyCheck::Fault::NotInverse, 42,
         "decryption row D42 (from byte 76,288) does not invert E42, as D42[E42["},
        {"D3 before D9",
         [&](Bytes& k) {
             // The later row is damaged first, so the order of the damage cannot be what decides
             // the answer.
             k[d(9, 0)] ^= 1;
             std::swap(k[d(3, 0)], k[d(3, 255)]);
         },
         KeyCheck::Fault::NotInverse, 3, "D3"},
        {"decryption half of another key",
         [&](Bytes& k) {
             // Both halves are sound in themselves here and fail only as a pair, which a check for
             // permutations alone would not notice.
             const Bytes other = randomKeyFile(79);
             std::copy(other.begin() + core::kKeyringSize, other.end(),
                       k.begin() + core::kKeyringSize);
         },
         KeyCheck::Fault::NotInverse, 0, "D0"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        // Each case damages a fresh copy, so faults do not pile up from one row of the table to
        // the next.
        Bytes key = good;
        c.corrupt(key);
        const KeyCheck check = core::checkKey(key, key.size());
        EXPECT_EQ(check.fault, c.fault);
        EXPECT_EQ(check.row, c.row);
        EXPECT_NE(tools::describe(check).find(c.words), std::string::npos)
            << tools::describe(check);
    }

    // The exact details of one of each, through the tool.
    const TempDir dir;
    Bytes notPermutation = good;
    notPermutation[e(17, 200)] = notPermutation[e(17, 5)];
    writeFile(dir / "a.key", notPermutation);
    const ToolRun a = runKeygen(dir.path(), {"--check", "a.key"});
    EXPECT_EQ(a.status, 1);
    EXPECT_EQ(a.out, "The key file \"" + (dir / "a.key").string() +
                         "\" is not usable: encryption row E17 (from byte 4,352) is not a "
                         "permutation, as value " +
                         std::to_string(good[e(17, 5)]) + " stands at positions 5 and 200.\n");
    Bytes notInverse = good;
    // Hits the one byte that undoes E42[7]. It held 7, and 7 with the top bit flipped is 135, the
    // number the message must show; the other 255 positions of the row still invert.
    notInverse[d(42, good[e(42, 7)])] ^= 0x80;
    writeFile(dir / "b.key", notInverse);
    const ToolRun b = runKeygen(dir.path(), {"--check", "b.key"});
    EXPECT_EQ(b.status, 1);
    EXPECT_EQ(b.out, "The key file \"" + (dir / "b.key").string() +
                         "\" is not usable: decryption row D42 (from byte 76,288) does not "
                         "invert E42, as D42[E42[7]] is 135, not 7.\n");
}

TEST(KeyCheck, LengthDecidesFirst)
{
    const Bytes good = randomKeyFile(78);
    const TempDir dir;
    const struct {
        std::size_t length;
        int status;
        std::string verdict;
    } table[] = {
        {0, 1, "not usable: it holds 0 bytes, and a key file needs 131,072"},
        {65536, 1, "not usable: it holds 65,536 bytes, and a key file needs 131,072"},
        {131071, 1, "not usable: it holds 131,071 bytes, and a key file needs 131,072"},
        {131072, 0,
         "usable: every encryption row is a permutation and every decryption row its inverse"},
        {133072, 0,
         "usable: every encryption row is a permutation and every decryption row its inverse "
         "(the 2,000 bytes past byte 131,072 are ignored)"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.length);
        Bytes key = good;
        // Cuts the good key short or pads it with 0xEE. The lengths sit at the edges: nothing, one
        // half, one byte too few, exact, and 131,072 + 2,000. The padding must not change the
        // verdict, only add the remark about ignored bytes.
        key.resize(c.length, 0xEE);
        writeFile(dir / "k", key);
        const ToolRun run = runKeygen(dir.path(), {"--check", "k"});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "The key file \"" + (dir / "k").string() + "\" is " + c.verdict + ".\n");
    }
}

} // namespace
} // namespace qandor::test
