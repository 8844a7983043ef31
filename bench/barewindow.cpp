// The floor the widget's start is measured against: a bare Qt 6 program showing the same kind of
// window (frameless, translucent, 253 x 185, one PNG decoded and smooth-scaled, one line of Chinese
// text) and nothing else. Usage: barewindow BACKGROUND.png
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "core/starttrace.h"

namespace {

class BareWindow : public QWidget
{
public:
    explicit BareWindow(const QString &background)
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
        setAttribute(Qt::WA_TranslucentBackground);
        setWindowTitle(QStringLiteral("zavu"));
        resize(253, 185);
        m_background = QImage(background).scaled(253, 185, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_background.setDevicePixelRatio(1); // a file named @2x is read as such; drawn here at full size
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, m_background);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setFont(QFont(QStringLiteral("AR PL UMing CN"), 12));
        painter.drawText(120, 70, QStringLiteral("农历  十一月初七"));
    }

private:
    QImage m_background;
};

} // namespace

int main(int argc, char **argv)
{
    StartStep("main");
    QApplication app(argc, argv);
    StartStep("application made");
    const QStringList args = QCoreApplication::arguments();
    BareWindow window(args.value(1));
    window.move(1017, 10);
    StartStep("window set up");
    window.show();
    StartStep("window shown");
    return app.exec();
}
