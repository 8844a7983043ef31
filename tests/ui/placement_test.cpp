#include "ui/placement.h"

#include <gtest/gtest.h>

namespace {

// The calendar window's size.
const QSize kFace(253, 185);

} // namespace

// The default place is 10 pixels from the top and right edges of the primary screen's available
// area, or its top left where the window does not fit; a remembered place is kept while the whole window is
// on one screen.
TEST(WindowPosition, DefaultAndRememberedPlaces)
{
    EXPECT_EQ(DefaultPosition({0, 0, 1920, 1080}, kFace), QPoint(1657, 10));
    EXPECT_EQ(DefaultPosition({0, 0, 1024, 768}, kFace), QPoint(761, 10));
    EXPECT_EQ(DefaultPosition({0, 32, 1280, 768}, kFace), QPoint(1017, 42)) << "below a top panel";
    // Areas too small for the margins, or for the window itself (253x185).
    EXPECT_EQ(DefaultPosition({0, 0, 260, 190}, kFace), QPoint(0, 5));
    EXPECT_EQ(DefaultPosition({0, 0, 200, 150}, kFace), QPoint(0, 0));
    EXPECT_EQ(DefaultPosition({1920, 24, 200, 126}, kFace), QPoint(1920, 24)) << "a second screen";

    const QList<QRect> screens = {{0, 0, 1280, 800}, {1280, 0, 1920, 1080}};
    const QRect primary(0, 32, 1280, 768);
    const struct
    {
        const char *what;
        std::optional<QPoint> saved;
        QPoint expected;
    } cases[] = {
        {"none saved", std::nullopt, {1017, 42}},
        {"on the first screen", QPoint(100, 200), {100, 200}},
        {"on the second screen", QPoint(2900, 800), {2900, 800}},
        {"at a screen's corner", QPoint(1280 - 253, 800 - 185), {1027, 615}},
        {"half off the screen", QPoint(1200, 10), {1017, 42}},
        {"across two screens", QPoint(1100, 100), {1017, 42}},
        {"on a screen now unplugged", QPoint(3500, 100), {1017, 42}},
        {"above the screens", QPoint(100, -50), {1017, 42}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StartPosition(c.saved, screens, primary, kFace), c.expected) << c.what;
}

// A drag keeps the title band (here the top 38 rows of a 253-pixel-wide window) within the screens'
// available areas: where it would leave them, the window stops at the nearest place that keeps it.
TEST(WindowPosition, DragsKeepTheTitleBandOnAScreen)
{
    const QRect band(0, 0, 253, 38);
    const QList<QRect> one = {{0, 0, 800, 600}};
    const QList<QRect> belowPanel = {{0, 32, 1366, 736}};
    // Side by side, the second taller and its top lower: their union is not a rectangle.
    const QList<QRect> two = {{0, 0, 1280, 800}, {1280, 100, 1920, 1080}};
    const QList<QRect> tiny = {{0, 0, 200, 30}}; // smaller than the band
    const struct
    {
        const char *what;
        QList<QRect> areas;
        QPoint wanted;
        QPoint expected;
    } cases[] = {
        {"inside", one, {300, 200}, {300, 200}},
        {"at the bottom right corner", one, {547, 562}, {547, 562}},
        {"the body below the screen's edge", one, {300, 500}, {300, 500}},
        {"off the left edge", one, {-10, 200}, {0, 200}},
        {"off the right edge", one, {600, 200}, {547, 200}},
        {"band below the bottom edge", one, {300, 590}, {300, 562}},
        {"far off the top left", one, {-5000, -5000}, {0, 0}},
        {"into a top panel", belowPanel, {500, 10}, {500, 32}},
        {"across two screens", two, {1200, 300}, {1200, 300}},
        {"across two screens, above the second's top: the nearer", two, {1200, 50}, {1280, 100}},
        {"on the second screen", two, {2000, 500}, {2000, 500}},
        {"above the second screen", two, {2000, 20}, {2000, 100}},
        {"right of everything", two, {3400, 500}, {2947, 500}},
        {"a screen smaller than the band: its top left", tiny, {50, 50}, {0, 0}},
        {"no screens: as wanted", {}, {-50, -50}, {-50, -50}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ClampToScreens(c.wanted, band, c.areas), c.expected) << c.what;
}
