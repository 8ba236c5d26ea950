// Pushpin pictures: icons from the installed icon packages, drawn ones else.

#include "Symbols.h"

#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

using namespace mapctl;

namespace {

// Pixels of the picture's middle that have the given colour.
int countIn(const QImage& img, QRgb rgb)
{
    int n = 0;
    for (int y = 5; y < 13; ++y)
        for (int x = 5; x < 13; ++x)
            n += (img.pixel(x, y) & 0xffffff) == (rgb & 0xffffff) ? 1 : 0;
    return n;
}

}  // namespace

TEST(SymbolPictures, IconsFromThePackagesAndDrawnPicturesElse)
{
    // numbers without a fitting icon keep their drawn pictures
    for (int n : {0, 1, 25, 70, 111, 200, 208, 215, 254})
        EXPECT_TRUE(symbolIconFile(n).isEmpty()) << n;
    if (symbolIconFile(82).isEmpty())
        GTEST_SKIP() << "no icon packages or no Qt SVG (run scripts/install-deps)";
    const struct {
        int number;
        const char* file;
    } expected[] = {{169, "maki/icons/communications-tower.svg"}, {82, "maki/icons/car.svg"},
                    {79, "maki/icons/home.svg"},                  {89, "maki/icons/airport.svg"},
                    {250, "temaki/icons/windsock.svg"},           {80, "temaki/icons/boat.svg"}};
    for (const auto& e : expected) {
        const QString file = symbolIconFile(e.number);
        EXPECT_TRUE(file.endsWith(QLatin1String(e.file))) << e.number << " " << file.toStdString();
        EXPECT_TRUE(QFileInfo::exists(file));
    }
    // the icon shows in white on the symbol's colour
    const QImage car = symbolImage(82).convertToFormat(QImage::Format_ARGB32);
    EXPECT_GT(countIn(car, qRgb(255, 255, 255)), 5);
    EXPECT_GT(countIn(car, 0xff1e88e5), 5);
}
