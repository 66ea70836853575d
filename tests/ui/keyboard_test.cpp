// SPDX-License-Identifier: GPL-3.0-or-later
// The window without a mouse: tab stops, keys that act, the focus frame, and what a screen reader
// is told about every control.
#include "scripted_prompts.h"
#include "support/log_hooks.h"
#include "support/test_support.h"
#include "support/waits.h"
#include "ui/path_text.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <cstdlib>
#include <functional>
#include <vector>

namespace qandor::test {
namespace {

class Keyboard : public FormTest {
protected:
    Keyboard()
    {
        form->activateWindow();
        EXPECT_TRUE(
            QTest::qWaitForWindowActive(form.get(), static_cast<int>(scaled(kWaitLimit).count())));
    }

    // Presses and lets go of a key where the keyboard focus is, as typing does, and waits for
    // what it started to end.
    void type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "nothing has the keyboard focus";
        QTest::keyClick(focus, key, modifiers);
        settle();
    }

    static QString focused()
    {
        QWidget* focus = QApplication::focusWidget();
        return focus == nullptr ? QStringLiteral("(nothing)") : focus->objectName();
    }
};

TEST_F(Keyboard, KeysAloneChooseAKeyAndASourceAndEncrypt)
{
    const TempDir dir;
    const LogHooks logHooks(dir / "qandor");
    const Bytes keyFile = randomKeyFile(5);
    const Bytes plain = randomBytes(70000, 6);
    writeFile(dir / "office.key", keyFile);
    writeFile(dir / "report.pdf", plain);
    const auto name = [&dir](const char* file) { return ui::toQString(dir / file); };

    QSignalSpy decrypt(find<QPushButton>("Dec_Btn"), &QPushButton::clicked);
    EXPECT_EQ(focused(), QStringLiteral("Password"));

    // The commands are not enabled yet, so Tab goes on to the icons.
    type(Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("Key_icon"));
    prompts->answers.push_back(name("office.key"));
    type(Qt::Key_Space);
    EXPECT_EQ(form->kfname, name("office.key"));

    type(Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("File_icon"));
    prompts->answers.push_back(name("report.pdf"));
    type(Qt::Key_Return);
    EXPECT_EQ(form->sfname, name("report.pdf"));
    EXPECT_TRUE(commandsEnabled());

    type(Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("Password_icon"));
    type(Qt::Key_Enter, Qt::KeypadModifier);
    const QString password = text("Password");
    EXPECT_GE(password.size(), ui::kMinPasswordLength);

    // Round to the password box and on to the now enabled buttons.
    type(Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("Password"));
    type(Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("Enc_Btn"));
    prompts->answers.push_back(name("E_report.pdf"));
    type(Qt::Key_Space);
    EXPECT_EQ(prompts->calls.back().dialog, &form->SaveFile);
    EXPECT_EQ(readFile(dir / "E_report.pdf"),
              referenceEncrypt(keyringOf(keyFile, core::Direction::Encrypt),
                               password.toStdU16String(), plain));

    // Enter presses a button too (its save dialog cancelled here).
    type(Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("Dec_Btn"));
    prompts->answers.push_back(std::nullopt);
    type(Qt::Key_Return);
    EXPECT_EQ(decrypt.count(), 1);
    // And back.
    type(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), QStringLiteral("Enc_Btn"));

    EXPECT_TRUE(prompts->answers.empty());
    EXPECT_EQ(prompts->calls.size(), 4U);
    EXPECT_TRUE(prompts->boxes.empty());
}

// The icons answer the keys of a push button, and only those.
TEST_F(Keyboard, IconsActOnSpaceAndEnterOnce)
{
    auto* icon = find<QAbstractButton>("Password_icon");
    QSignalSpy clicks(icon, &QAbstractButton::clicked);
    icon->setFocus();
    ASSERT_TRUE(icon->hasFocus());

    const struct {
        const char* name;
        std::function<void()> keys;
        int clicks;
    } table[] = {
        {"Space", [&] { QTest::keyClick(icon, Qt::Key_Space); }, 1},
        {"Return", [&] { QTest::keyClick(icon, Qt::Key_Return); }, 1},
        {"keypad Enter", [&] { QTest::keyClick(icon, Qt::Key_Enter, Qt::KeypadModifier); }, 1},
        {"Space held down",
         [&] {
             QTest::keyPress(icon, Qt::Key_Space);
             for (const QEvent::Type type : {QEvent::KeyRelease, QEvent::KeyPress}) {
                 for (int i = 0; i < 3; ++i) {
                     QKeyEvent repeat(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "),
                                      true);
                     QApplication::sendEvent(icon, &repeat);
                 }
             }
             QTest::keyRelease(icon, Qt::Key_Space);
         },
         1},
        {"Space pressed but not yet let go", [&] { QTest::keyPress(icon, Qt::Key_Space); }, 0},
        {"Space let go after the focus moved",
         [&] {
             find("Password")->setFocus();
             QTest::keyRelease(icon, Qt::Key_Space);
             icon->setFocus();
         },
         0},
        {"Ctrl+Space", [&] { QTest::keyClick(icon, Qt::Key_Space, Qt::ControlModifier); }, 0},
        {"a letter", [&] { QTest::keyClick(icon, Qt::Key_A); }, 0},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        clicks.clear();
        row.keys();
        EXPECT_EQ(clicks.count(), row.clicks);
    }
    // The logo is a picture, not a control: it takes no focus and no keys.
    EXPECT_EQ(find("Logo")->focusPolicy(), Qt::NoFocus);
}

// The icons take the focus from the keyboard only: after a click, typing still goes where it went
// before, so Space in the password box after a click on the password icon is a space, not a new
// password.
TEST_F(Keyboard, ClickingAnIconLeavesTheFocusWhereItWas)
{
    auto* box = find<QLineEdit>("Password");
    for (const char* name : {"Password_icon", "Key_icon", "File_icon"}) {
        SCOPED_TRACE(name);
        box->setFocus();
        ASSERT_TRUE(box->hasFocus());
        if (QString::fromLatin1(name) != QStringLiteral("Password_icon")) {
            prompts->answers.push_back(std::nullopt); // its dialog cancelled
        }
        click(name);
        EXPECT_EQ(focused(), QStringLiteral("Password"));
        const QString before = box->text();
        type(Qt::Key_Space);
        type(Qt::Key_X);
        EXPECT_EQ(box->text().toStdString(), before.toStdString() + " x");
    }
    EXPECT_TRUE(prompts->answers.empty());
}

// Two images differ visibly (some pixels by more than a faint shade).
int pixelsThatDiffer(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                    std::abs(qBlue(p) - qBlue(q)) >
                96) {
                ++count;
            }
        }
    }
    return count;
}

TEST_F(Keyboard, AFocusedIconShowsAFrame)
{
    for (const char* name : {"Key_icon", "File_icon", "Password_icon"}) {
        SCOPED_TRACE(name);
        QWidget* icon = find(name);
        find("Password")->setFocus();
        const QImage plain = icon->grab().toImage();
        icon->setFocus();
        ASSERT_TRUE(icon->hasFocus());
        const QImage framed = icon->grab().toImage();
        // All round the edge, not a speck: at least one pixel in three of the border.
        const int border = 2 * (icon->width() + icon->height()) - 4;
        EXPECT_GT(pixelsThatDiffer(plain, framed), border / 3);
    }
}

QAccessibleInterface* accessible(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}

TEST_F(Keyboard, EveryControlHasANameForScreenReaders)
{
    ASSERT_NE(accessible(form.get()), nullptr);
    EXPECT_EQ(accessible(form.get())->text(QAccessible::Name), QStringLiteral("Qandor Encrytpion"));
    const QList<QWidget*> controls = form->findChildren<QWidget*>();
    EXPECT_GE(controls.size(), 11);
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->objectName().toStdString());
        QAccessibleInterface* face = accessible(control);
        ASSERT_NE(face, nullptr);
        EXPECT_FALSE(face->text(QAccessible::Name).trimmed().isEmpty());
    }
}

// A screen reader hears each icon as a button named by its tooltip, and can press it.
TEST_F(Keyboard, IconsAreButtonsNamedByTheirTooltips)
{
    prompts->answers = {QStringLiteral("/keys/k.bin"), QStringLiteral("/data/s.txt")};
    const struct {
        const char* name;
        std::function<bool()> pressed;
    } table[] = {
        {"Key_icon", [&] { return form->kfname == QStringLiteral("/keys/k.bin"); }},
        {"File_icon", [&] { return form->sfname == QStringLiteral("/data/s.txt"); }},
        {"Password_icon", [&] { return !text("Password").isEmpty(); }},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        QWidget* icon = find(row.name);
        QAccessibleInterface* face = accessible(icon);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), QAccessible::Button);
        EXPECT_EQ(face->text(QAccessible::Name), icon->toolTip());
        EXPECT_EQ(face->text(QAccessible::Description), icon->toolTip());
        EXPECT_TRUE(face->state().focusable);
        QAccessibleActionInterface* actions = face->actionInterface();
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_FALSE(row.pressed()) << "acted inside the screen reader's request";
        // A button shows itself pressed for a moment before it acts.
        EXPECT_TRUE(QTest::qWaitFor(row.pressed, static_cast<int>(scaled(kWaitLimit).count())));
    }
    EXPECT_TRUE(prompts->answers.empty());

    QAccessibleInterface* logo = accessible(find("Logo"));
    EXPECT_EQ(logo->role(), QAccessible::Graphic);
    EXPECT_EQ(logo->text(QAccessible::Name), QStringLiteral("Qandor logo"));
    EXPECT_FALSE(logo->text(QAccessible::Description).isEmpty());
    EXPECT_FALSE(
        logo->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

// The selection labels are read as "Key file" and "Source file" with the current choice.
TEST_F(Keyboard, SelectionLabelsTellTheCurrentChoice)
{
    const auto heard = [this](const char* name) {
        QAccessibleInterface* face = accessible(find(name));
        return face->text(QAccessible::Name) + QStringLiteral(": ") +
               face->text(QAccessible::Description);
    };
    EXPECT_EQ(heard("Label_Key"), QStringLiteral("Key file: No Key Selected"));
    EXPECT_EQ(heard("Label_File"), QStringLiteral("Source file: No File Selected"));

    // A first source dialog cancelled leaves the label blank; the reader still says so.
    choose("File_icon", std::nullopt);
    EXPECT_EQ(heard("Label_File"), QStringLiteral("Source file: None"));

    choose("Key_icon", QStringLiteral("/keys/office.ke\u00FF"));
    choose("File_icon", QStringLiteral("/data/report.pdf"));
    EXPECT_EQ(heard("Label_Key"), QStringLiteral("Key file: office"));
    EXPECT_EQ(heard("Label_File"), QStringLiteral("Source file: report.pdf"));
}

} // namespace
} // namespace qandor::test
