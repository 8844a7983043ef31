#pragma once

#include "drawing.h"
#include "skinlayout.h"

#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

// What a text element draws on its line: its text and the accent after it, in its font or a smaller
// one. The advance of the whole line (text, gap, accent) is width().
struct FittedLine
{
    QString text;
    QString accent; // empty: none
    SkinFont font;
    int gap = 0; // between the text and the accent

    int width() const;
};

// The line text + accent as it fits a band width pixels wide, shortened the way calendars shorten
// theirs: as it is; without the text's leading 农历 ("农历  闰十一月初一" gives "闰十一月初一"); with the
// accent's festival name without its 节 ("中秋节" gives "中秋"); the shortest of these in a smaller
// font, down to three quarters of the font's height (not below 10 pixels); at that size, the accent
// cut with an ellipsis or left out, and last the text cut. Never wider than width.
FittedLine FitLine(const SkinFont &font, const QString &text, const QString &accent, int width);

// The faces a button shows.
enum class Face { Normal, Hover, Disabled };

// The image-and-text element every visible part of the calendar window is made of. It draws, in
// order: the part of the skin background under it, an optional overlay (a button face or the
// weather icon) switched to a hover face while the mouse is over it, and an optional text with its
// own font, colour and alignment, with a drop shadow, with one highlighted range drawn in a green
// box or followed by an accent in another colour, and with an optional badge.
//
// The element draws into any picture at any place (draw); the window composes its picture from the
// elements. The element's own widget paints nothing, so that only the composition is seen.
class SkinElement : public QWidget
{
    Q_OBJECT

public:
    // Creates the element as a hidden child of parent at rect; name is never drawn.
    SkinElement(const QString &name, ElementKind kind, const Rect &rect, QWidget *parent);

    void setTextFont(const SkinFont &font)
    {
        m_font = font;
        m_fittedWidth = -1; // fitted anew
    }
    void setTextColour(QColor colour) { m_textColour = colour; }
    void setAlignment(Qt::Alignment alignment) { m_alignment = alignment; }
    void setShadow(bool on) { m_shadow = on; }

    // Takes the skin background (scaled to the parent's size) and the first text. False, with a
    // message box for the missing file and one naming it, when the background does not exist.
    bool setUp(const QString &backgroundPath, const QString &text);
    // The overlay, which is also the normal face unless one is set already.
    bool setOverlayImage(const QString &path);
    // The image of a face; the first one set stays.
    bool setFaceImage(Face face, const QString &path);
    void setText(const QString &text);
    // A second text after the line's, in its own colour (a festival after the lunar date). It gives
    // way: cut short, or left out, where the line's width would not hold both.
    void setAccent(const QString &text, QColor colour);
    // A small label at the top right of the text, white on fill (休 or 班 by the day); empty: none.
    void setBadge(const QString &text, QColor fill);
    // A small dot at the top right of the text, under the badge's place, in colour (the day has the
    // user's events); an invalid colour: none.
    void setMark(QColor colour);
    // The characters start to end (exclusive) in a box; an invalid range keeps the last one.
    void setHighlightRange(int start, int end);
    // Shows the face's image (when it has one); false when it is shown already.
    bool setFace(Face face);
    // Draws the whole element into target at dest (a rectangle of the element's size).
    void draw(QImage *target, const Rect &dest);

    const QString &text() const { return m_text; }
    Face face() const { return m_face; }
    Qt::Alignment alignment() const { return m_alignment; }
    Rect textRect() const { return m_textRect; }
    const QString &accent() const { return m_accent; }
    const QString &badge() const { return m_badge; }
    QColor mark() const { return m_mark; }
    int highlightStart() const { return m_highlightStart; }
    int highlightEnd() const { return m_highlightEnd; }
    bool highlightOn() const { return m_highlightOn; }
    // The file the overlay was last loaded from (empty when none).
    const QString &overlayPath() const { return m_overlayPath; }

signals:
    void clicked();
    // The look changed under the mouse: the window should compose itself again.
    void recomposeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    using ImagePtr = std::shared_ptr<const QImage>;

    ImagePtr &faceImage(Face face) { return m_faceImages[std::size_t(face)]; }
    void onMouseOver();
    // Where the badge goes beside the text in band.
    QRectF badgeBox(const Rect &band) const;
    void drawBadge(QPainter &painter, const Rect &band);
    // The line as it fits width, remembered for the next composition of the same line.
    const FittedLine &fitted(int width, const QString &accent);

    std::optional<SkinFont> m_font;
    QColor m_textColour = Qt::white;
    Qt::Alignment m_alignment = Qt::AlignHCenter;
    bool m_shadow = false;
    Rect m_placement;
    Rect m_textRect;
    QString m_text;
    QString m_accent;
    QColor m_accentColour;
    QString m_badge;
    QColor m_badgeFill;
    QColor m_mark;
    QString m_overlayPath;
    Face m_face = Face::Normal;
    ImagePtr m_background;
    ImagePtr m_overlay;
    std::array<ImagePtr, 3> m_faceImages;
    bool m_tracking = false;
    bool m_highlightOn = false;
    int m_highlightStart = 0;
    int m_highlightEnd = 0;
    FittedLine m_fitted;
    QString m_fittedText; // what m_fitted was fitted from: the text, accent and width
    QString m_fittedAccent;
    int m_fittedWidth = -1;
};

// A message box "图片不存在！" when path does not exist; true when it exists.
bool CheckImageExists(const QString &path);

inline constexpr auto kImageMissingText = u"图片不存在！";
