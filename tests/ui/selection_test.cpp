// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing the key and the source: dialogs, remembered names, labels and the enabling rule.
#include "core/errors/errors.h"
#include "core/text/paths.h"
#include "scripted_prompts.h"
#include "ui/path_text.h"

#include <QMouseEvent>

namespace qandor::test {
namespace {

using Selection = FormTest;

// The scripted dialogs hand over only names, and nothing here creates these files. The key's
// extension ends in U+00FF, so its name also takes a non-ASCII character through the window.
const QString kKey = QStringLiteral("/keys/office.ke\u00FF");
const QString kSource = QStringLiteral("/data/report.pdf");

// Derived from the running executable, which here is the test program, so the expected folder
// holds wherever the tests are built.
QString programFolder()
{
    return ui::toQString(core::folderPart(core::executablePath()));
}

// Which control picks which file, in the order clicked.
struct Order {
    // Becomes the suffix of the test's name, so it must be unique and made of letters, digits or
    // underscores. The other two fields are object names that `find` looks up.
    const char* name;
    const char* first;
    const char* second;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// `Order`; without it a failure would print the raw bytes of the struct.
void PrintTo(const Order& order, std::ostream* out)
{
    *out << order.first << " then " << order.second;
}

// `FormTest` already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SelectionOrder : public FormTest, public testing::WithParamInterface<Order> {};

TEST_P(SelectionOrder, SecondChoiceEnablesBothCommands)
{
    const Order& order = GetParam();
    // Picks the answer by the control's name: "Key_icon" and "Label_Key" contain "Key" and get
    // `kKey`, while "File_icon" and "Label_File" get `kSource`.
    const auto answerFor = [](const char* control) {
        return QString::fromLatin1(control).contains(QLatin1String("Key")) ? kKey : kSource;
    };
    choose(order.first, answerFor(order.first));
    // Checked one by one, because `commandsEnabled()` is also false when just one of the two
    // buttons is disabled.
    EXPECT_FALSE(enabled("Enc_Btn"));
    EXPECT_FALSE(enabled("Dec_Btn"));
    choose(order.second, answerFor(order.second));
    EXPECT_TRUE(enabled("Enc_Btn"));
    EXPECT_TRUE(enabled("Dec_Btn"));

    EXPECT_EQ(form->kfname, kKey);
    EXPECT_EQ(form->sfname, kSource);
    // The key's label drops the folder and the extension; the source's label drops only the
    // folder.
    EXPECT_EQ(text("Label_Key"), QStringLiteral("office"));
    EXPECT_EQ(text("Label_File"), QStringLiteral("report.pdf"));
    EXPECT_EQ(rightEdge("Label_Key"), ui::kSelectionLabelRight);
    EXPECT_EQ(rightEdge("Label_File"), ui::kSelectionLabelRight);
    EXPECT_TRUE(prompts->boxes.empty());
}

// Icon and label must open the same dialog, so both pairs of controls run in both orders.
INSTANTIATE_TEST_SUITE_P(Window, SelectionOrder,
                         testing::Values(Order{"KeyIconThenFileIcon", "Key_icon", "File_icon"},
                                         Order{"FileLabelThenKeyLabel", "Label_File", "Label_Key"},
                                         Order{"FileIconThenKeyIcon", "File_icon", "Key_icon"},
                                         Order{"KeyLabelThenFileLabel", "Label_Key", "Label_File"}),
                         [](const auto& test) { return std::string(test.param.name); });

// With the key already chosen, the missing source alone keeps the commands disabled. A cancelled
// key dialog differs: its label keeps the "No Key Selected" text.
TEST_F(Selection, CancellingTheFirstSourceDialogClearsTheLabel)
{
    choose("Key_icon", kKey);
    choose("File_icon", std::nullopt);
    EXPECT_TRUE(form->sfname.isEmpty());
    EXPECT_EQ(text("Label_File"), QString()); // blank, not "No File Selected"
    EXPECT_EQ(rightEdge("Label_File"), ui::kSelectionLabelRight);
    EXPECT_FALSE(commandsEnabled());
}

TEST_F(Selection, CancellingTheSourceDialogAfterAChoiceKeepsIt)
{
    choose("File_icon", kSource);
    choose("Label_File", std::nullopt);
    EXPECT_EQ(form->sfname, kSource);
    EXPECT_EQ(text("Label_File"), QStringLiteral("report.pdf"));
    // The dialog proposes the remembered name again.
    ASSERT_EQ(prompts->calls.size(), 2U);
    // The script records a dialog before it answers, so this is the name proposed on opening,
    // carried over from the first choice.
    EXPECT_EQ(prompts->calls[1].fileName, kSource);

    choose("File_icon", QStringLiteral("/data/other.txt"));
    EXPECT_EQ(form->sfname, QStringLiteral("/data/other.txt"));
    EXPECT_EQ(text("Label_File"), QStringLiteral("other.txt"));
}

TEST_F(Selection, CancellingTheKeyDialogChangesNothing)
{
    choose("Key_icon", std::nullopt);
    EXPECT_TRUE(form->kfname.isEmpty());
    EXPECT_EQ(text("Label_Key"), QStringLiteral("No Key Selected"));

    choose("File_icon", kSource);
    choose("Label_Key", std::nullopt);
    EXPECT_TRUE(form->kfname.isEmpty());
    EXPECT_FALSE(commandsEnabled());

    choose("Key_icon", kKey);
    // Taken before the cancel, to show that it neither moves nor resizes the label.
    const QRect shown = find("Label_Key")->geometry();
    choose("Key_icon", std::nullopt);
    EXPECT_EQ(form->kfname, kKey);
    EXPECT_EQ(text("Label_Key"), QStringLiteral("office"));
    EXPECT_EQ(find("Label_Key")->geometry(), shown);
    EXPECT_TRUE(commandsEnabled());
}

TEST_F(Selection, AKeyWithAnyExtensionIsShownWithoutIt)
{
    // Only the last extension goes: "archive.2024.key" becomes "archive.2024", and a name that is
    // all extension becomes empty. The bytes C3 BF are U+00FF in UTF-8, hence `fromUtf8` below.
    // The rows share one window, so each choice replaces the one before.
    const struct {
        const char* chosen;
        const char* shown;
    } table[] = {
        {"/keys/office.ke\xC3\xBF", "office"},
        {"/keys/office.bin", "office"},
        {"/keys/no extension", "no extension"},
        {"/keys/archive.2024.key", "archive.2024"},
        {"/keys/a much longer key file name than the label had at first.dat",
         "a much longer key file name than the label had at first"},
        {"/keys/.ke\xC3\xBF", ""},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.chosen);
        choose("Key_icon", QString::fromUtf8(row.chosen));
        EXPECT_EQ(form->kfname, QString::fromUtf8(row.chosen));
        EXPECT_EQ(text("Label_Key"), QString::fromUtf8(row.shown));
        EXPECT_EQ(rightEdge("Label_Key"), ui::kSelectionLabelRight);
        EXPECT_EQ(find("Label_Key")->y(), 29);
        // At least as wide as the size hint, so the text is not cut off.
        EXPECT_GE(find("Label_Key")->width(), find<QLabel>("Label_Key")->sizeHint().width());
    }
    // A longer name grows to the left.
    choose("Key_icon", QStringLiteral("/k/a"));
    // With the right edge fixed, a wider label must start at a smaller x.
    const int shortLeft = find("Label_Key")->x();
    choose("Key_icon", QStringLiteral("/k/a rather long name"));
    EXPECT_LT(find("Label_Key")->x(), shortLeft);
}

TEST_F(Selection, TheKeyDialogAlwaysOpensInTheProgramFolder)
{
    // A key from another folder comes first, to show that the next dialog does not follow it
    // there.
    choose("Key_icon", QStringLiteral("/elsewhere/office.ke\u00FF"));
    choose("Label_Key", std::nullopt);
    choose("File_icon", kSource);
    choose("Key_icon", kKey);

    const QList<ui::FileType> keyTypes = {
        {QStringLiteral("Key File"), QStringLiteral("*.ke\u00FF")},
        {QStringLiteral("All files"), QStringLiteral("*.*")},
    };
    ASSERT_EQ(prompts->calls.size(), 4U);
    // Calls 0, 1 and 3 are the key's; call 2 is the source's, checked below.
    for (const std::size_t i : {0U, 1U, 3U}) {
        SCOPED_TRACE(i);
        const DialogCall& call = prompts->calls[i];
        EXPECT_EQ(call.dialog, &form->GetKey);
        EXPECT_EQ(call.kind, ui::FileDialog::Kind::Open);
        EXPECT_EQ(call.initialDir, programFolder());
        EXPECT_EQ(call.fileTypes, keyTypes);
        EXPECT_EQ(call.selectedType, 0);
    }
    EXPECT_EQ(prompts->calls[1].fileName, QStringLiteral("/elsewhere/office.ke\u00FF"));
    // The source dialog has no file types and no folder of its own.
    const DialogCall& source = prompts->calls[2];
    EXPECT_EQ(source.dialog, &form->GetSrc);
    EXPECT_EQ(source.kind, ui::FileDialog::Kind::Open);
    EXPECT_TRUE(source.initialDir.isEmpty());
    EXPECT_TRUE(source.fileTypes.isEmpty());
}

TEST_F(Selection, DraggingOffALabelIsNoClick)
{
    QWidget* label = find("Label_Key");
    // Pressed inside the label but released 40 pixels left of its edge. `sendEvent` delivers the
    // release at once, so the calls can be checked without waiting.
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(2, 2));
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-40, 2),
                        label->mapToGlobal(QPointF(-40, 2)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(label, &release);
    EXPECT_TRUE(prompts->calls.empty());
    QTest::mouseClick(find("Logo"), Qt::LeftButton);
    EXPECT_TRUE(prompts->calls.empty());
}

// An error inside a handler ends in the error box; the window keeps its state and carries on.
TEST_F(Selection, AnErrorInAHandlerIsShownAndTheWindowCarriesOn)
{
    choose("Key_icon", kKey);
    choose("File_icon", kSource);
    // Throws after the call is recorded but before an answer is taken. So the script stays empty
    // and `click` is used: `choose` would queue an answer that is left over and fail.
    prompts->onShow = [] { throw core::EInOutError(core::io::kAccessDenied); };
    click("File_icon");
    click("Label_Key");
    ASSERT_EQ(prompts->boxes.size(), 2U);
    for (const ErrorBox& box : prompts->boxes) {
        EXPECT_EQ(box.caption, QStringLiteral("ui_tests"));
        EXPECT_EQ(box.text, QStringLiteral("File access denied."));
    }
    EXPECT_EQ(form->kfname, kKey);
    EXPECT_EQ(form->sfname, kSource);
    EXPECT_EQ(text("Label_File"), QStringLiteral("report.pdf"));
    EXPECT_TRUE(commandsEnabled());

    // Must be cleared first, or the next dialog would throw again and leave its answer unused.
    prompts->onShow = nullptr;
    choose("File_icon", QStringLiteral("/data/next.txt"));
    EXPECT_EQ(form->sfname, QStringLiteral("/data/next.txt"));
}

} // namespace
} // namespace qandor::test
