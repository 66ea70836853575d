// The real Qt boxes: what the file dialog and the error box look like when they open.
#include "support/test_support.h"
#include "ui/file_dialog.h"
#include "ui/path_text.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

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

} // namespace
} // namespace qandor::test
