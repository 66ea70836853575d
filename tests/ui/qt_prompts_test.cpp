// SPDX-License-Identifier: GPL-3.0-or-later
// The real Qt boxes: what the file dialog and the error box look like when they open.
#include "support/isolated_home.h"
#include "support/test_support.h"
#include "ui/file_dialog.h"
#include "ui/path_text.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace qandor::test {
namespace {

using ui::FileDialog;

// Runs `inspect` on the modal box once it is open; `inspect` must close it. (accept() of a file
// dialog is a protected slot, so tests reach it through its meta-object.)
template <class Box> void whenOpen(std::function<void(Box&)> inspect)
{
    QTimer::singleShot(0, [inspect = std::move(inspect)] {
        auto* box = qobject_cast<Box*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            ADD_FAILURE() << "no modal box is open";
            return;
        }
        inspect(*box);
    });
}

QString folderOf(const TempDir& dir)
{
    return ui::toQString(dir.path());
}

TEST(QtFileDialog, KeyDialogOpensInItsFolderWithItsTypes)
{
    TempDir dir;
    ui::QtPrompts prompts;
    FileDialog dialog(FileDialog::Kind::Open, prompts, nullptr);
    dialog.setInitialDir(folderOf(dir));
    dialog.setFileTypes({{QStringLiteral("Key File"), QStringLiteral("*.ke\u00FF")},
                         {QStringLiteral("All files"), QStringLiteral("*.*")}});
    // The remembered key lies elsewhere; the dialog still opens in its own folder.
    dialog.setFileName(QStringLiteral("/elsewhere/old.ke\u00FF"));

    bool inspected = false;
    whenOpen<QFileDialog>([&](QFileDialog& box) {
        inspected = true;
        EXPECT_EQ(box.acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(box.fileMode(), QFileDialog::AnyFile);
        EXPECT_EQ(QDir(box.directory()), QDir(folderOf(dir)));
        EXPECT_EQ(box.nameFilters(), (QStringList{QStringLiteral("Key File (*.ke\u00FF)"),
                                                  QStringLiteral("All files (*)")}));
        EXPECT_EQ(box.selectedNameFilter(), QStringLiteral("Key File (*.ke\u00FF)"));
        box.reject();
    });
    EXPECT_FALSE(dialog.execute());
    EXPECT_TRUE(inspected);
    EXPECT_EQ(dialog.fileName(), QStringLiteral("/elsewhere/old.ke\u00FF"));
}

TEST(QtFileDialog, RemembersTheChosenName)
{
    TempDir dir;
    writeFile(dir / "office.bin", {1, 2, 3});
    ui::QtPrompts prompts;
    FileDialog dialog(FileDialog::Kind::Open, prompts, nullptr);
    dialog.setInitialDir(folderOf(dir));
    const QString chosen = ui::toQString(dir / "office.bin");

    whenOpen<QFileDialog>([&](QFileDialog& box) {
        box.selectFile(chosen);
        QMetaObject::invokeMethod(&box, "accept");
    });
    ASSERT_TRUE(dialog.execute());
    EXPECT_EQ(dialog.fileName(), chosen);

    // Opened again, it proposes that name in its folder.
    whenOpen<QFileDialog>([&](QFileDialog& box) {
        EXPECT_EQ(box.selectedFiles(), QStringList{chosen});
        box.reject();
    });
    EXPECT_FALSE(dialog.execute());
    EXPECT_EQ(dialog.fileName(), chosen);
}

TEST(QtFileDialog, SaveDialogAcceptsANameWithoutQuestions)
{
    TempDir dir;
    ui::QtPrompts prompts;
    FileDialog dialog(FileDialog::Kind::Save, prompts, nullptr);
    dialog.setFileName(ui::toQString(dir / "E_report.pdf"));

    whenOpen<QFileDialog>([&](QFileDialog& box) {
        EXPECT_EQ(box.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(box.fileMode(), QFileDialog::AnyFile);
        EXPECT_TRUE(box.testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_TRUE(box.nameFilters().isEmpty() ||
                    box.nameFilters() == QStringList{QFileDialog::tr("All Files (*)")});
        EXPECT_EQ(QDir(box.directory()), QDir(folderOf(dir)));
        QMetaObject::invokeMethod(&box, "accept");
    });
    ASSERT_TRUE(dialog.execute());
    EXPECT_EQ(dialog.fileName(), ui::toQString(dir / "E_report.pdf"));
}

// Lines of the files under `folder` that name `visited` in any spelling Qt uses (a path or a
// file: URL), or that start "history=" with a value: a trail of where the user went.
std::vector<std::string> trailsUnder(const std::filesystem::path& folder,
                                     const std::filesystem::path& visited)
{
    std::vector<std::string> found;
    const std::string name = visited.filename().string();
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) {
            const bool history = line.rfind("history=", 0) == 0 && line != "history=" &&
                                 line != "history=@Invalid()";
            if (history || line.find(name) != std::string::npos) {
                found.push_back(entry.path().string() + ": " + line);
            }
        }
    }
    return found;
}

// Qt's own dialog keeps its state in a settings file (QtProject.conf); the folders a user went
// through must not be kept there, nor anywhere else under HOME, after the dialog has closed.
TEST(QtFileDialog, KeepsNoTrailOfVisitedFolders)
{
    const std::filesystem::path home = IsolatedHome::current();
    ASSERT_FALSE(home.empty()) << "the suite's main gives every test process a HOME of its own";
    ASSERT_EQ(std::filesystem::path(std::getenv("HOME")), home);

    TempDir dir;
    std::filesystem::create_directory(dir / "secret-place");
    writeFile(dir / "secret-place" / "report.pdf", {1, 2, 3});
    ui::QtPrompts prompts;
    for (const FileDialog::Kind kind : {FileDialog::Kind::Open, FileDialog::Kind::Save}) {
        SCOPED_TRACE(kind == FileDialog::Kind::Open ? "Open" : "Save");
        FileDialog dialog(kind, prompts, nullptr);
        dialog.setInitialDir(folderOf(dir));
        const QString chosen = ui::toQString(dir / "secret-place" / "report.pdf");
        whenOpen<QFileDialog>([&](QFileDialog& box) {
            // Into the folder and out again, as a user browsing would, then the file chosen.
            box.setDirectory(ui::toQString(dir / "secret-place"));
            box.setDirectory(folderOf(dir));
            box.selectFile(chosen);
            QMetaObject::invokeMethod(&box, "accept");
        });
        ASSERT_TRUE(dialog.execute());
        // The name chosen is still remembered while the program runs.
        EXPECT_EQ(dialog.fileName(), chosen);
        EXPECT_EQ(trailsUnder(home, dir / "secret-place"), std::vector<std::string>{});
    }
}

// What Qt's dialog no longer keeps in its settings file, the window keeps for the run: a dialog
// given no folder (the save dialog gets a bare name) opens where the last one closed.
TEST(QtFileDialog, ADialogGivenNoFolderOpensWhereTheLastOneClosed)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "inner");
    const QString inner = ui::toQString(dir / "inner");
    ui::QtPrompts prompts;
    FileDialog source(FileDialog::Kind::Open, prompts, nullptr);
    source.setInitialDir(folderOf(dir));
    whenOpen<QFileDialog>([&](QFileDialog& box) {
        box.setDirectory(inner);
        box.reject();
    });
    EXPECT_FALSE(source.execute());

    FileDialog save(FileDialog::Kind::Save, prompts, nullptr);
    save.setFileName(QStringLiteral("E_report.pdf"));
    bool inspected = false;
    whenOpen<QFileDialog>([&](QFileDialog& box) {
        inspected = true;
        EXPECT_EQ(QDir(box.directory()), QDir(inner));
        EXPECT_EQ(box.selectedFiles(), QStringList{ui::toQString(dir / "inner" / "E_report.pdf")});
        box.reject();
    });
    EXPECT_FALSE(save.execute());
    EXPECT_TRUE(inspected);
}

TEST(NameFilter, ShowsTheTypeAndItsMask)
{
    EXPECT_EQ(ui::nameFilter({QStringLiteral("Key File"), QStringLiteral("*.ke\u00FF")}),
              QStringLiteral("Key File (*.ke\u00FF)"));
    EXPECT_EQ(ui::nameFilter({QStringLiteral("Text"), QStringLiteral("*.txt")}),
              QStringLiteral("Text (*.txt)"));
#ifdef _WIN32
    EXPECT_EQ(ui::nameFilter({QStringLiteral("All files"), QStringLiteral("*.*")}),
              QStringLiteral("All files (*.*)"));
#else
    EXPECT_EQ(ui::nameFilter({QStringLiteral("All files"), QStringLiteral("*.*")}),
              QStringLiteral("All files (*)"));
#endif
}

TEST(QtErrorBox, IsCriticalWithOneOkButton)
{
    ui::QtPrompts prompts;
    bool inspected = false;
    whenOpen<QMessageBox>([&](QMessageBox& box) {
        inspected = true;
        EXPECT_EQ(box.icon(), QMessageBox::Critical);
        EXPECT_EQ(box.standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(box.windowTitle(), QStringLiteral("qandor"));
        EXPECT_EQ(box.text(), QStringLiteral("Disk full."));
        box.button(QMessageBox::Ok)->click();
    });
    prompts.showError(nullptr, QStringLiteral("qandor"), QStringLiteral("Disk full."));
    EXPECT_TRUE(inspected);
}

TEST(QtQuestion, AsksYesOrNoWithNoAsTheDefault)
{
    const struct {
        const char* what;
        std::function<void(QMessageBox&)> answer;
        bool yes;
    } table[] = {
        {"Yes", [](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); }, true},
        {"No", [](QMessageBox& box) { box.button(QMessageBox::No)->click(); }, false},
        {"Enter takes the default", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); },
         false},
        {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        ui::QtPrompts prompts;
        bool inspected = false;
        whenOpen<QMessageBox>([&](QMessageBox& box) {
            inspected = true;
            EXPECT_EQ(box.icon(), QMessageBox::Question);
            EXPECT_EQ(box.standardButtons(), QMessageBox::Yes | QMessageBox::No);
            EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::No));
            EXPECT_EQ(box.windowTitle(), QStringLiteral("qandor"));
            EXPECT_EQ(box.text(), QStringLiteral("Stop?"));
            row.answer(box);
        });
        EXPECT_EQ(prompts.confirm(nullptr, QStringLiteral("qandor"), QStringLiteral("Stop?")),
                  row.yes);
        EXPECT_TRUE(inspected);
    }
}

} // namespace
} // namespace qandor::test
