// Draws zavu's skin "默认" and its weather icons as PNG files.
//
// Usage: skingen RES_DIR
// Writes RES_DIR/image/face/默认/{bk,bk@2x,Min,MinH,close,closeh,qelo}.png, RES_DIR/image/zavu.png (the
// application icon), RES_DIR/../packaging/icons/hicolor/NxN/apps/io.github.zavu.Zavu.png and
// RES_DIR/image/weather/d{0..31,53}.png. Every face is drawn at twice the size it is shown at, so the
// widget's high-quality downscaling keeps it crisp and a HiDPI screen can use it as it is.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

constexpr int kScale = 2;

// Palette.
const QColor kRed(196, 38, 38);
const QColor kRedDark(150, 22, 26);
const QColor kPaper(252, 250, 246);
const QColor kPaperShade(236, 232, 224);
const QColor kRule(214, 206, 194);
const QColor kSun(255, 176, 32);
const QColor kSunCore(255, 208, 64);
const QColor kCloud(236, 240, 245);
const QColor kCloudEdge(150, 162, 176);
const QColor kGreyCloud(176, 186, 198);
const QColor kDarkCloud(104, 114, 128);
const QColor kRain(52, 132, 220);
const QColor kSnow(120, 180, 235);
const QColor kBolt(255, 196, 0);
const QColor kSand(196, 150, 88);
const QColor kHaze(176, 166, 128);

QImage Canvas(int width, int height)
{
    QImage image(width * kScale, height * kScale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

bool Save(const QImage &image, const QString &file)
{
    if (!image.save(file, "PNG")) {
        std::fprintf(stderr, "skingen: cannot write %s\n", qPrintable(file));
        return false;
    }
    return true;
}

// The panel: a sheet of calendar paper with a red head band, soft rounded corners and transparent
// outside, at 253 x 185 (drawn at twice that).
QImage Background()
{
    QImage image = Canvas(253, 185);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kScale, kScale);
    const QRectF panel(0.5, 0.5, 252, 184);
    QPainterPath outline;
    outline.addRoundedRect(panel, 9, 9);

    QLinearGradient paper(0, 0, 0, 185);
    paper.setColorAt(0, kPaper);
    paper.setColorAt(1, kPaperShade);
    p.fillPath(outline, paper);

    // Head band behind the year and month and the two buttons.
    p.save();
    p.setClipPath(outline);
    QLinearGradient head(0, 0, 0, 44);
    head.setColorAt(0, kRed.lighter(112));
    head.setColorAt(1, kRedDark);
    p.fillRect(QRectF(0, 0, 253, 44), head);
    // A binder ring, as on a desk calendar.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawEllipse(QPointF(22, 22), 5.5, 5.5);
    p.setBrush(kRedDark.darker(130));
    p.drawEllipse(QPointF(22, 22), 3, 3);
    p.restore();

    // Rules: between the day and the lunar column, and above the weather line.
    p.setPen(QPen(kRule, 1));
    p.drawLine(QPointF(119.5, 54), QPointF(119.5, 128));
    p.drawLine(QPointF(14, 138.5), QPointF(239, 138.5));

    p.setPen(QPen(QColor(120, 20, 24, 140), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    return image;
}

// Minimise and close faces: white marks on the red band; the hover faces sit in a light disc.
QImage ButtonFace(int width, int height, bool close, bool hover)
{
    QImage image = Canvas(width, height);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kScale, kScale);
    const QRectF box(0, 0, width, height);
    if (hover) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 230));
        p.drawEllipse(box.adjusted(0.25, 0.25, -0.25, -0.25));
    }
    const QColor mark = hover ? kRedDark : QColor(255, 255, 255);
    p.setPen(QPen(mark, 1.6, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = box.center();
    if (close) {
        p.drawLine(c + QPointF(-2.6, -2.6), c + QPointF(2.6, 2.6));
        p.drawLine(c + QPointF(-2.6, 2.6), c + QPointF(2.6, -2.6));
    } else {
        p.drawLine(c + QPointF(-3, 0), c + QPointF(3, 0));
    }
    return image;
}

// The logo: "zavu" with a small calendar leaf, 66 x 31.
QImage Logo()
{
    QImage image = Canvas(66, 31);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kScale, kScale);
    // The leaf.
    const QRectF leaf(3, 6, 17, 19);
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawRoundedRect(leaf, 3, 3);
    p.setBrush(QColor(255, 255, 255));
    p.drawRoundedRect(QRectF(5, 12, 13, 11), 1.5, 1.5);
    p.setBrush(kRed);
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(7 + i * 3.5, 15, 2, 2));
    p.drawRect(QRectF(7, 19, 2, 2));
    // The name.
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(17);
    font.setWeight(QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    p.setFont(font);
    p.setPen(kRedDark);
    p.drawText(QRectF(23, 2, 43, 27), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("zavu"));
    return image;
}

// The application icon: a desk-calendar leaf with a red head and the day's rings, drawn on a
// 128-unit grid at any size.
QImage AppIcon(int size = 128)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 128.0, size / 128.0);
    const QRectF leaf(10, 14, 108, 104);
    QPainterPath outline;
    outline.addRoundedRect(leaf, 16, 16);
    p.fillPath(outline, kPaper);
    p.save();
    p.setClipPath(outline);
    QLinearGradient head(0, 14, 0, 48);
    head.setColorAt(0, kRed.lighter(112));
    head.setColorAt(1, kRedDark);
    p.fillRect(QRectF(10, 14, 108, 34), head);
    p.restore();
    p.setPen(QPen(QColor(120, 20, 24, 160), 2));
    p.drawPath(outline);
    // Rings.
    p.setPen(Qt::NoPen);
    for (const qreal x : {40.0, 88.0}) {
        p.setBrush(kRedDark.darker(140));
        p.drawRoundedRect(QRectF(x - 4, 6, 8, 20), 4, 4);
    }
    // A grid of days, today in red.
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            p.setBrush(row == 1 && column == 2 ? kRed : kRule.darker(115));
            p.drawRoundedRect(QRectF(24 + column * 22, 60 + row * 18, 14, 11), 2, 2);
        }
    }
    return image;
}

// Weather icons, 24 x 24, built from a few parts.
using Part = std::function<void(QPainter &)>;

void Sun(QPainter &p, QPointF centre, qreal radius)
{
    p.setPen(QPen(kSun, 1.6, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 8; ++i) {
        const qreal a = i * M_PI / 4;
        p.drawLine(centre + QPointF(std::cos(a), std::sin(a)) * (radius + 1.6),
                   centre + QPointF(std::cos(a), std::sin(a)) * (radius + 3.6));
    }
    QRadialGradient fill(centre, radius);
    fill.setColorAt(0, kSunCore);
    fill.setColorAt(1, kSun);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(centre, radius, radius);
}

void Cloud(QPainter &p, QPointF origin, qreal scale, QColor fill, QColor edge)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill); // the puffs overlap: their union is the cloud
    path.addEllipse(origin + QPointF(2, 5) * scale, 5 * scale, 4 * scale);
    path.addEllipse(origin + QPointF(7, 2.5) * scale, 6 * scale, 6 * scale);
    path.addEllipse(origin + QPointF(12.5, 5) * scale, 4.5 * scale, 4 * scale);
    path.addRoundedRect(QRectF(origin + QPointF(-3, 4) * scale, QSizeF(19.5, 5) * scale), 2.5 * scale,
                        2.5 * scale);
    path = path.simplified();
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    p.drawPath(path);
}

void Drops(QPainter &p, int count, QColor colour, qreal top = 16.5)
{
    p.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < count; ++i) {
        const qreal x = 5 + (count == 1 ? 7 : i * 14.0 / (count - 1));
        const qreal y = top + (i % 2) * 2;
        p.drawLine(QPointF(x + 1, y), QPointF(x - 0.5, y + 3.5));
    }
}

void Flake(QPainter &p, QPointF c, qreal r)
{
    p.setPen(QPen(kSnow, 1.1, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i) {
        const qreal a = i * M_PI / 3;
        p.drawLine(c - QPointF(std::cos(a), std::sin(a)) * r, c + QPointF(std::cos(a), std::sin(a)) * r);
    }
}

void Flakes(QPainter &p, int count)
{
    for (int i = 0; i < count; ++i) {
        const qreal x = 5 + (count == 1 ? 7 : i * 14.0 / (count - 1));
        Flake(p, QPointF(x, 18.5 + (i % 2) * 2.5), 2.2);
    }
}

void Bolt(QPainter &p)
{
    QPolygonF bolt;
    bolt << QPointF(12.5, 13) << QPointF(9, 19) << QPointF(11.5, 19) << QPointF(10, 23.5) << QPointF(15, 17)
         << QPointF(12.5, 17) << QPointF(14, 13);
    p.setPen(QPen(QColor(200, 140, 0), 0.6));
    p.setBrush(kBolt);
    p.drawPolygon(bolt);
}

void Hail(QPainter &p)
{
    p.setPen(QPen(kCloudEdge, 0.8));
    p.setBrush(QColor(255, 255, 255));
    for (const QPointF c : {QPointF(5.5, 19), QPointF(18.5, 19.5), QPointF(7.5, 22.5)})
        p.drawEllipse(c, 1.6, 1.6);
}

void Lines(QPainter &p, QColor colour, int count, qreal top)
{
    p.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < count; ++i) {
        const qreal y = top + i * 3.2;
        const qreal inset = (i % 2) * 2.5;
        p.drawLine(QPointF(3 + inset, y), QPointF(21 - (2.5 - inset), y));
    }
}

void Dust(QPainter &p, QColor colour, int count)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    for (int i = 0; i < count; ++i) {
        const qreal x = 3 + std::fmod(i * 7.3, 18.0);
        const qreal y = 5 + std::fmod(i * 5.1, 16.0);
        p.drawEllipse(QPointF(x, y), 1.1, 1.1);
    }
}

void SandWind(QPainter &p, QColor colour)
{
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath swirl;
    swirl.moveTo(3, 8);
    swirl.cubicTo(9, 8, 13, 6, 13, 4);
    swirl.moveTo(3, 13);
    swirl.cubicTo(12, 13, 19, 11, 19, 8);
    swirl.moveTo(5, 18);
    swirl.cubicTo(12, 18, 16, 20, 15, 22);
    p.drawPath(swirl);
}

QImage Icon(const std::vector<Part> &parts)
{
    QImage image = Canvas(24, 24);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(kScale, kScale);
    for (const Part &part : parts)
        part(p);
    return image;
}

// Parts at their usual places.
const Part kSunFull = [](QPainter &p) { Sun(p, QPointF(12, 12), 5.5); };
const Part kSunBehind = [](QPainter &p) { Sun(p, QPointF(15.5, 7.5), 4); };
const Part kCloudFront = [](QPainter &p) { Cloud(p, QPointF(4, 8), 1.0, kCloud, kCloudEdge); };
const Part kCloudHigh = [](QPainter &p) { Cloud(p, QPointF(4.5, 3.5), 0.95, kCloud, kCloudEdge); };
const Part kGreyHigh = [](QPainter &p) {
    Cloud(p, QPointF(4.5, 3.5), 0.95, kGreyCloud, kCloudEdge.darker(120));
};
const Part kDarkHigh = [](QPainter &p) {
    Cloud(p, QPointF(4.5, 3.5), 0.95, kDarkCloud, kDarkCloud.darker(130));
};
const Part kOvercast = [](QPainter &p) {
    Cloud(p, QPointF(7, 4), 0.8, kGreyCloud.lighter(110), kCloudEdge);
    Cloud(p, QPointF(3.5, 9), 1.0, kGreyCloud, kCloudEdge.darker(120));
};
Part RainParts(int drops)
{
    return [drops](QPainter &p) { Drops(p, drops, kRain); };
}
Part SnowParts(int flakes)
{
    return [flakes](QPainter &p) { Flakes(p, flakes); };
}

// The weather service's icon numbers.
std::vector<std::pair<int, std::vector<Part>>> WeatherIcons()
{
    const auto rain = [](int drops, const Part &cloud) { return std::vector<Part>{cloud, RainParts(drops)}; };
    const auto snow = [](int flakes, const Part &cloud) {
        return std::vector<Part>{cloud, SnowParts(flakes)};
    };
    return {
        {0, {kSunFull}},                                                 // sunny
        {1, {kSunBehind, kCloudFront}},                                  // cloudy
        {2, {kOvercast}},                                                // overcast
        {3, {kSunBehind, kCloudHigh, RainParts(2)}},                     // shower
        {4, {kGreyHigh, [](QPainter &p) { Drops(p, 2, kRain); }, Bolt}}, // thundershower
        {5, {kGreyHigh, Bolt, Hail}},                                    // thundershower with hail
        {6,
         {kGreyHigh,
          [](QPainter &p) {
              Drops(p, 1, kRain);
              Flake(p, QPointF(17, 19.5), 2.2);
              Flake(p, QPointF(6, 19.5), 2.2);
          }}},                                                                          // sleet
        {7, rain(1, kCloudHigh)},                                                       // light rain
        {8, rain(2, kGreyHigh)},                                                        // moderate rain
        {9, rain(3, kGreyHigh)},                                                        // heavy rain
        {10, rain(4, kDarkHigh)},                                                       // storm
        {11, rain(5, kDarkHigh)},                                                       // heavy storm
        {12, rain(6, kDarkHigh)},                                                       // severe storm
        {13, {kSunBehind, kCloudHigh, SnowParts(1)}},                                   // snow flurry
        {14, snow(1, kCloudHigh)},                                                      // light snow
        {15, snow(2, kCloudHigh)},                                                      // moderate snow
        {16, snow(3, kGreyHigh)},                                                       // heavy snow
        {17, snow(4, kDarkHigh)},                                                       // snowstorm
        {18, {[](QPainter &p) { Lines(p, kGreyCloud, 5, 5); }}},                        // fog
        {19, {kGreyHigh, RainParts(3), [](QPainter &p) { Lines(p, kSnow, 1, 22.5); }}}, // freezing rain
        {20, {[](QPainter &p) {
             SandWind(p, kSand);
             Dust(p, kSand, 6);
         }}},                                                         // sand storm
        {21, rain(2, kCloudHigh)},                                    // light to moderate rain
        {22, rain(3, kGreyHigh)},                                     // moderate to heavy rain
        {23, rain(4, kGreyHigh)},                                     // heavy rain to storm
        {24, rain(5, kDarkHigh)},                                     // storm to heavy storm
        {25, rain(6, kDarkHigh)},                                     // heavy to severe storm
        {26, snow(2, kCloudHigh)},                                    // light to moderate snow
        {27, snow(3, kGreyHigh)},                                     // moderate to heavy snow
        {28, snow(4, kDarkHigh)},                                     // heavy snow to snowstorm
        {29, {[](QPainter &p) { Dust(p, kSand.lighter(115), 14); }}}, // dust
        {30, {[](QPainter &p) {
             SandWind(p, kSand.lighter(110));
             Dust(p, kSand, 4);
         }}}, // sand
        {31, {[](QPainter &p) {
             SandWind(p, kSand.darker(130));
             Dust(p, kSand.darker(130), 10);
         }}}, // strong sand storm
        {53,
         {[](QPainter &p) { Sun(p, QPointF(12, 9), 4); },
          [](QPainter &p) { Lines(p, kHaze, 3, 14.5); }}}, // haze
    };
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: skingen RES_DIR\n");
        return 2;
    }
    const QDir res(QString::fromLocal8Bit(argv[1]));
    const QString face = res.filePath(QStringLiteral("image/face/默认"));
    const QString weather = res.filePath(QStringLiteral("image/weather"));
    if (!QDir().mkpath(face) || !QDir().mkpath(weather)) {
        std::fprintf(stderr, "skingen: cannot create the directories under %s\n", argv[1]);
        return 1;
    }
    // The panel, the one large picture, also at its own size: a screen at ratio 1 then decodes a
    // quarter of the pixels and scales nothing; HiDPI screens read bk@2x.png.
    const QImage background = Background();
    bool ok =
        Save(background, face + QStringLiteral("/bk@2x.png")) &&
        Save(background.scaled(background.size() / kScale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
             face + QStringLiteral("/bk.png")) &&
        Save(ButtonFace(11, 10, false, false), face + QStringLiteral("/Min.png")) &&
        Save(ButtonFace(11, 10, false, true), face + QStringLiteral("/MinH.png")) &&
        Save(ButtonFace(10, 10, true, false), face + QStringLiteral("/close.png")) &&
        Save(ButtonFace(10, 10, true, true), face + QStringLiteral("/closeh.png")) &&
        Save(Logo(), face + QStringLiteral("/qelo.png")) &&
        Save(AppIcon(), res.filePath(QStringLiteral("image/zavu.png")));
    // The icon in the desktop's icon theme, at the usual sizes.
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QString dir = res.filePath(QStringLiteral("../packaging/icons/hicolor/%1x%1/apps").arg(size));
        ok =
            ok && QDir().mkpath(dir) && Save(AppIcon(size), dir + QStringLiteral("/io.github.zavu.Zavu.png"));
    }
    for (const auto &[code, parts] : WeatherIcons())
        ok = ok && Save(Icon(parts), weather + QStringLiteral("/d%1.png").arg(code));
    return ok ? 0 : 1;
}
