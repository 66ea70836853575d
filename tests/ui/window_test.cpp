// SPDX-License-Identifier: GPL-3.0-or-later
// The window at start: its controls, their places, texts, states, tooltips and tab order.
#include "scripted_prompts.h"
#include "ui/artwork.h"

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>

#include <cmath>
#include <map>

namespace qandor::test {
namespace {

using WindowTest = FormTest;

TEST_F(WindowTest, WindowProperties)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Qandor Encrytpion"));
    EXPECT_EQ(form->size(), QSize(409, 248));
    EXPECT_TRUE(form->autoFillBackground());
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(128, 128, 128));
    EXPECT_EQ(form->font().families().value(0), QStringLiteral("Tahoma"));
    EXPECT_EQ(form->font().pointSize(), 8);
    EXPECT_EQ(form->font().styleHint(), QFont::SansSerif);
    EXPECT_FALSE(form->windowIcon().isNull());
    // Resizable, with minimise and maximise.
    EXPECT_NE(form->minimumSize(), form->maximumSize());
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::Window));
}

TEST_F(WindowTest, ControlsSitWhereTheLayoutPutsThem)
{
    const struct {
        const char* name;
        QRect geometry;
    } table[] = {
        {"Logo", {0, 0, 249, 201}},       {"Key_icon", {359, 21, 32, 32}},
        {"File_icon", {359, 70, 32, 32}}, {"Password_icon", {0, 207, 32, 32}},
        {"Password", {38, 207, 363, 21}}, {"Enc_Btn", {272, 120, 99, 25}},
        {"Dec_Btn", {272, 167, 99, 25}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(find(row.name)->geometry(), row.geometry);
    }
    // The text labels take the width of their text in the font the system has.
    // "(Password is Optional)" starts at x = 294 and, in Tahoma, ends under the password box's
    // right edge; in a wider font it still ends there rather than past the window's edge.
    EXPECT_LE(find("Optional")->x(), 294);
    EXPECT_EQ(find("Optional")->y(), 227);
    EXPECT_LE(rightEdge("Optional"), 401);
    EXPECT_TRUE(find("Optional")->x() == 294 || rightEdge("Optional") == 401);
    EXPECT_EQ(find("LOL")->pos(), QPoint(72, 188));
    EXPECT_EQ(find("Label_Key")->y(), 29);
    EXPECT_EQ(find("Label_File")->y(), 78);
    EXPECT_EQ(rightEdge("Label_Key"), ui::kSelectionLabelRight);
    EXPECT_EQ(rightEdge("Label_File"), ui::kSelectionLabelRight);
    for (const char* name : {"Label_Key", "Label_File", "Optional", "LOL"}) {
        SCOPED_TRACE(name);
        EXPECT_GE(find(name)->width(), find<QLabel>(name)->sizeHint().width()) << "text cut off";
    }
    // LOL lies over the lower edge of the logo.
    const QWidget* lol = find("LOL");
    EXPECT_TRUE(find("Logo")->geometry().intersects(lol->geometry()));
    EXPECT_EQ(form->childAt(lol->geometry().center()), lol);
}

TEST_F(WindowTest, StartState)
{
    const struct {
        const char* name;
        const char* text;
    } texts[] = {
        {"Label_Key", "No Key Selected"},
        {"Label_File", "No File Selected"},
        {"Optional", "(Password is Optional)"},
        {"LOL", "Cracking this code is Inconceivable!"},
        {"Password", ""},
        {"Enc_Btn", "Encrypt"},
        {"Dec_Btn", "Decrypt"},
    };
    for (const auto& row : texts) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(text(row.name), QString::fromLatin1(row.text));
    }
    EXPECT_FALSE(enabled("Enc_Btn"));
    EXPECT_FALSE(enabled("Dec_Btn"));
    EXPECT_TRUE(enabled("Password"));
    EXPECT_EQ(find<QLineEdit>("Password")->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(form->kfname.isEmpty());
    EXPECT_TRUE(form->sfname.isEmpty());
    EXPECT_TRUE(prompts->calls.empty());
    EXPECT_TRUE(prompts->boxes.empty());
}

TEST_F(WindowTest, TooltipsOnlyOnTheIcons)
{
    const std::map<QString, QString> tips = {
        {QStringLiteral("Key_icon"), QStringLiteral("Select Key")},
        {QStringLiteral("File_icon"), QStringLiteral("Select File")},
        {QStringLiteral("Password_icon"), QStringLiteral("Click for Randomly Generated Password")},
    };
    EXPECT_TRUE(form->toolTip().isEmpty());
    for (const QWidget* child : form->findChildren<QWidget*>()) {
        SCOPED_TRACE(child->objectName().toStdString());
        const auto tip = tips.find(child->objectName());
        EXPECT_EQ(child->toolTip(), tip == tips.end() ? QString() : tip->second);
    }
}

// The password box and the buttons keep their order (0, 1, 2); the three icons follow.
TEST_F(WindowTest, TabOrderIsPasswordEncryptDecryptThenTheIcons)
{
    // Walk the whole focus chain from the password box and keep the tab stops.
    QWidget* const start = find("Password");
    std::vector<QString> stops = {start->objectName()};
    for (QWidget* w = start->nextInFocusChain(); w != start; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) != 0 && w != form.get()) {
            stops.push_back(w->objectName());
        }
    }
    EXPECT_EQ(stops,
              (std::vector<QString>{QStringLiteral("Password"), QStringLiteral("Enc_Btn"),
                                    QStringLiteral("Dec_Btn"), QStringLiteral("Key_icon"),
                                    QStringLiteral("File_icon"), QStringLiteral("Password_icon")}));
}

// Mean difference per colour channel of two images of the same size.
double meanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row);
            const QRgb q = y.pixel(column, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q)) + std::abs(qAlpha(p) - qAlpha(q));
        }
    }
    return sum / (4.0 * x.width() * x.height());
}

QImage blank(QSize size, qreal ratio)
{
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// The pictures are drawn from vectors at the screen's density: at 200 % an icon matches its
// artwork drawn at twice the size, not a 100 % bitmap blown up.
TEST_F(WindowTest, PicturesAreSharpAtEveryScale)
{
    const struct {
        const char* name;
        const char* resource;
    } pictures[] = {
        {"Logo", ui::artwork::kLogo},
        {"Key_icon", ui::artwork::kKey},
        {"File_icon", ui::artwork::kFolder},
        {"Password_icon", ui::artwork::kPassword},
    };
    for (const auto& row : pictures) {
        SCOPED_TRACE(row.name);
        QWidget* picture = find(row.name);
        QSvgRenderer artwork{QString::fromLatin1(row.resource)};
        ASSERT_TRUE(artwork.isValid());
        for (const qreal ratio : {1.0, 1.5, 2.0}) {
            SCOPED_TRACE(ratio);
            QImage shown = blank(picture->size(), ratio);
            picture->render(&shown, QPoint(), QRegion(), QWidget::RenderFlags());
            QImage reference(shown.size(), QImage::Format_ARGB32_Premultiplied);
            reference.fill(Qt::transparent);
            QPainter painter(&reference);
            artwork.render(&painter, QRectF(QPointF(0, 0), QSizeF(reference.size())));
            painter.end();
            // Equal but for rounding where the picture is not a whole number of device pixels.
            EXPECT_LT(meanDifference(shown, reference), ratio == 2.0 ? 0.5 : 2.0);
            EXPECT_GT(meanDifference(shown, blank(picture->size(), ratio)), 10.0)
                << "draws (almost) nothing";
        }
        // A 100 % rendering blown up to 200 % is visibly coarser than the artwork at 200 %.
        QImage plain = blank(picture->size(), 1.0);
        picture->render(&plain, QPoint(), QRegion(), QWidget::RenderFlags());
        QImage doubled = plain.scaled(plain.size() * 2);
        QImage reference(doubled.size(), QImage::Format_ARGB32_Premultiplied);
        reference.fill(Qt::transparent);
        QPainter painter(&reference);
        artwork.render(&painter, QRectF(QPointF(0, 0), QSizeF(reference.size())));
        painter.end();
        EXPECT_GT(meanDifference(doubled, reference), 1.0);
    }
}

} // namespace
} // namespace qandor::test
