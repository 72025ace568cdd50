/*
 * Checks the blotter panels' painted frames by grabbing them into images and comparing single
 * pixels with the colour each drawing step should leave there. It also checks that the direct and
 * the smooth blotter paint identical images at several sizes. Picture sets the fill colour before
 * sizing, so every grab shows the panel's face in Field. The last test checks that a layout keeps
 * children inside the border width.
 */
#include "controls/TqelBlotter.h"
#include "controls/TqelSmoothBlotter.h"

#include <QImage>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Frame colours are compared exactly, so any change of shade in the blotter's drawing fails the
// pixel table.
const QColor Black(0, 0, 0), Silver(192, 192, 192), Yellow(255, 255, 0), Olive(128, 128, 0);
// Every panel is filled with this colour, so a pixel showing it is one no frame piece covers, such
// as the groove between the edges.
const QColor Field(0, 0, 160);

// grab() paints the widget without showing it, so the image is exactly w x h.
template <typename Panel>
QImage Picture(int w, int h)
{
    Panel p;
    p.SetColor(Field);
    p.resize(w, h);
    return p.grab().toImage();
}

// Pixels of a 100 x 80 blotter, each the result of a drawing step.
TEST(Blotter, FramePixels)
{
    const QImage img = Picture<TqelSmoothBlotter>(100, 80);
    // Each row names one pixel, so a failure says which frame piece moved.
    struct Row {
        const char* name;
        int x, y;
        QColor colour;
    } rows[] = {
        {"field-middle", 50, 40, Field},
        {"outer-left-edge", 0, 40, Black},
        {"left-silver", 1, 40, Silver},
        {"left-groove", 2, 40, Field},
        {"inner-left-edge", 4, 40, Black},
        {"right-silver", 96, 40, Silver},
        {"right-groove", 97, 40, Field},
        {"outer-right-edge", 99, 40, Black},
        {"outer-top-edge", 50, 0, Black},
        {"top-silver", 50, 1, Silver},
        {"inner-top-edge", 50, 4, Black},
        {"bottom-silver", 50, 76, Silver},
        {"outer-bottom-edge", 50, 79, Black},
        {"top-left-highlight", 1, 5, Yellow},
        {"top-left-highlight-end", 1, 14, Yellow},
        {"top-left-outline-diagonal", 2, 14, Black},
        {"top-left-leather", 3, 3, Olive},
        {"top-left-leather-wide", 10, 3, Olive},
        {"top-left-inner-outline", 5, 5, Black},
        {"top-left-inner-outline-end", 12, 5, Field},
        {"top-right-highlight-line", 95, 12, Yellow},
        {"top-right-highlight-end-excluded", 95, 13, Field},
        {"top-right-inner-outline", 89, 5, Black},
        {"top-right-leather", 93, 3, Olive},
        {"bottom-right-highlight", 85, 79, Yellow},
        {"bottom-right-leather", 90, 77, Olive},
        {"bottom-right-outline", 99, 70, Black},
        {"bottom-left-leather", 3, 77, Olive},
        {"bottom-left-inner-highlight", 8, 75, Yellow},
        {"bottom-left-outline", 0, 75, Black},
    };
    // EXPECT rather than ASSERT, so every wrong pixel in the table is reported in one run.
    for (const Row& r : rows)
        EXPECT_EQ(img.pixelColor(r.x, r.y), r.colour) << r.name << " at " << r.x << "," << r.y;
}

TEST(Blotter, DirectAndSmoothDrawTheSame)
{
    // 20 x 12 is lower than the top-left highlight, which reaches row 14 in the 100 x 80 picture,
    // so the comparison also covers corners that overlap.
    for (QSize s : {QSize(100, 80), QSize(33, 40), QSize(20, 12)}) {
        // QImage equality compares size, format and every pixel, so one differing pixel fails the
        // size.
        EXPECT_EQ(Picture<TqelBlotter>(s.width(), s.height()), Picture<TqelSmoothBlotter>(s.width(), s.height()))
            << s.width() << "x" << s.height();
    }
}

TEST(Blotter, SmallPanelStaysClipped)
{
    // Corner pieces overlap; nothing is drawn outside the panel and the edge is still there.
    const QImage img = Picture<TqelSmoothBlotter>(20, 16);
    EXPECT_EQ(img.size(), QSize(20, 16));
    // (0, 8) is the outer left edge at half height, black as in the large picture.
    EXPECT_EQ(img.pixelColor(0, 8), Black);
}

TEST(Blotter, ChildrenStayInsideTheBorder)
{
    TqelSmoothBlotter panel;
    panel.SetBorderWidth(8);
    auto* layout = new QVBoxLayout(&panel);
    // With zero margins only the panel's border width moves the child.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* editor = new QWidget;
    layout->addWidget(editor);
    panel.resize(200, 150);
    panel.show();
    // activate() lays the widgets out at once instead of waiting for the event loop.
    layout->activate();
    // The editor gets the contents rectangle: 200 - 2 * 8 = 184 wide and 150 - 2 * 8 = 134 high,
    // starting at (8, 8).
    EXPECT_EQ(editor->geometry(), QRect(8, 8, 184, 134));
}

} // namespace
