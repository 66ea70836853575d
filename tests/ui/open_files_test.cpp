// SPDX-License-Identifier: GPL-3.0-or-later
// Files named on the window's command line ("Open with"): which become the key and the source.
#include "scripted_prompts.h"
#include "support/test_support.h"
#include "ui/path_text.h"

#include <QDir>

#include <filesystem>
#include <vector>

namespace qandor::test {
namespace {

namespace fs = std::filesystem;

class OpenFiles : public FormTest {
protected:
    OpenFiles()
    {
        fs::create_directory(dir / "a folder.ke\u00FF");
        for (const fs::path& file : {key, otherKey, upperKey, source, other, keyLikeSource}) {
            writeFile(file, {1, 2, 3});
        }
    }

    // A fresh window on fresh scripted prompts, for a table row of its own.
    void restart()
    {
        auto scripted = std::make_unique<ScriptedPrompts>();
        prompts = scripted.get();
        form = std::make_unique<ui::TForm1>(std::move(scripted));
        form->show();
    }

    TempDir dir;
    const fs::path key = dir / "office.ke\u00FF";
    const fs::path otherKey = dir / "home.ke\u00FF";
    const fs::path upperKey = dir / "SHOUT.KE\u0178";
    const fs::path source = dir / "r\u00E9sum\u00E9 2024.pdf";
    const fs::path other = dir / "notes.txt";
    const fs::path keyLikeSource = dir / "office.key";
};

QStringList names(const std::vector<fs::path>& files)
{
    QStringList list;
    for (const fs::path& file : files) {
        list.append(ui::toQString(file));
    }
    return list;
}

TEST_F(OpenFiles, KeyFilesBecomeTheKeyAndOtherFilesTheSource)
{
    const struct {
        const char* what;
        QStringList arguments;
        fs::path key;    // empty: none chosen
        fs::path source; // empty: none chosen; the first of a batch
        QString label;   // empty: the source's name, or none chosen
    } table[] = {
        {"a key and a source", names({source, key}), key, source, {}},
        {"a key alone", names({key}), key, {}, {}},
        {"a source alone", names({source}), {}, source, {}},
        {"several sources: a batch", names({other, source}), {}, other, QStringLiteral("2 files")},
        {"several keys: the first", names({otherKey, source, key}), otherKey, source, {}},
        {"the extension in capitals", names({upperKey}), upperKey, {}, {}},
        {"another extension is a source", names({keyLikeSource}), {}, keyLikeSource, {}},
        {"missing names are ignored",
         names({dir / "gone.ke\u00FF", dir / "gone.pdf", key, other}),
         key,
         other,
         {}},
        {"folders are ignored",
         names({dir / "a folder.ke\u00FF", dir.path(), source}),
         {},
         source,
         {}},
        {"an empty name is ignored", {QString(), ui::toQString(key)}, key, {}, {}},
        {"nothing named", {}, {}, {}, {}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        restart();
        form->openFiles(row.arguments);

        EXPECT_EQ(form->kfname, row.key.empty() ? QString() : ui::toQString(row.key));
        EXPECT_EQ(form->GetKey.fileName(), form->kfname); // proposed by the key dialog next time
        EXPECT_EQ(text("Label_Key"), row.key.empty() ? QStringLiteral("No Key Selected")
                                                     : ui::toQString(row.key.stem()));
        EXPECT_EQ(form->sfname, row.source.empty() ? QString() : ui::toQString(row.source));
        EXPECT_EQ(form->GetSrc.fileName(), form->sfname);
        const QString label = !row.label.isEmpty() ? row.label
                              : row.source.empty() ? QStringLiteral("No File Selected")
                                                   : ui::toQString(row.source.filename());
        EXPECT_EQ(text("Label_File"), label);
        EXPECT_EQ(commandsEnabled(), !row.key.empty() && !row.source.empty());
        EXPECT_TRUE(prompts->calls.empty());
        EXPECT_TRUE(prompts->boxes.empty());
    }
}

TEST_F(OpenFiles, RelativeNamesCountFromTheWorkingFolder)
{
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(ui::toQString(dir.path())));
    form->openFiles({QStringLiteral("office.ke\u00FF"), QStringLiteral("./notes.txt")});
    QDir::setCurrent(before);

    EXPECT_EQ(ui::toPath(form->kfname), key);
    EXPECT_EQ(fs::path(ui::toPath(form->sfname)).lexically_normal(), other);
    EXPECT_TRUE(ui::toPath(form->sfname).is_absolute());
    EXPECT_TRUE(commandsEnabled());
}

} // namespace
} // namespace qandor::test
