#pragma once

#include "support/messageboxrecorder.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <stdexcept>
#include <string>

// Helpers shared by the user-interface tests.

// Writes a PNG of one colour.
inline QString SolidPng(const QString &path, QSize size, QColor colour)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    image.save(path, "PNG");
    return path;
}

// An application directory with a skin of solid colours: background blue, minimise face red with
// a green hover face, close face yellow with a cyan hover face, logo magenta; and the shipped almanac.
class SolidSkin
{
public:
    SolidSkin()
    {
        const QString face = dir() + QStringLiteral("/res/image/face/默认/");
        SolidPng(face + QStringLiteral("bk.png"), {253, 185}, kBackground);
        SolidPng(face + QStringLiteral("Min.png"), {11, 10}, Qt::red);
        SolidPng(face + QStringLiteral("MinH.png"), {11, 10}, Qt::green);
        SolidPng(face + QStringLiteral("close.png"), {10, 10}, Qt::yellow);
        SolidPng(face + QStringLiteral("closeh.png"), {10, 10}, Qt::cyan);
        SolidPng(face + QStringLiteral("qelo.png"), {66, 31}, Qt::magenta);
        QDir().mkpath(dir() + QStringLiteral("/res/almanac"));
        for (const QString &name : {QStringLiteral("festivals.txt"), QStringLiteral("holidays-cn.csv")})
            QFile::copy(QStringLiteral(ZAVU_SOURCE_DIR "/res/almanac/") + name,
                        dir() + QStringLiteral("/res/almanac/") + name);
    }
    QString dir() const { return m_dir.path(); }
    QString file(const QString &relative) const { return dir() + u'/' + relative; }

    static inline const QColor kBackground{20, 40, 160};

private:
    QTemporaryDir m_dir;
};

inline bool Near(QColor a, QColor b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

inline QColor Pixel(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

// The dialog's control of that object name, found as code outside the dialog finds it. A missing one
// fails the test (through the exception, which the test's runner reports).
template <typename Control> Control *Find(const QObject &dialog, const char *name)
{
    auto *control = dialog.findChild<Control *>(QString::fromLatin1(name));
    if (!control)
        throw std::runtime_error(std::string("the dialog has no control named ") + name + " of that type");
    return control;
}
