// The skin background and the window's layout of controls.
#include "QeloButtonDlg.h"

#include <QFileInfo>

QString CQELOButtonDlg::skinFile(const QString &name) const
{
    return m_strAppDir + QStringLiteral("/res/image/face/默认/") + name;
}

bool CQELOButtonDlg::LoadBackground(const QString &path)
{
    if (!QFileInfo::exists(path))
        return false;
    m_pBkImage = ScaleImage(LoadImageFile(path), width(), height(), devicePixelRatioF());
    return true;
}

void CQELOButtonDlg::CreateControls()
{
    const int W = width();
    const int H = height();
    const QString background = skinFile(QStringLiteral("bk.png"));
    const auto setup = [&](CPicControlStatic *control, const QString &text, int textPlace, const Rect &rect) {
        control->SetupControl(background, false, text, textPlace, 1.0F, true, rect);
    };
    const auto create = [&](CPicControlStatic *&member, const char *name, int id, int style,
                            const Rect &rect) {
        member = new CPicControlStatic(QString::fromLatin1(name), style, rect, this, id);
        connect(member, &CPicControlStatic::parentPaintRequested, this,
                &CQELOButtonDlg::ComposeLayeredWindow);
        connect(member, &CPicControlStatic::clicked, this, &CQELOButtonDlg::OnCommand);
        return member;
    };
    const int text = CPicControlStatic::kStyleText;
    const int button = CPicControlStatic::kStyleButton;

    if (!m_picYearMonth) {
        Rect r;
        r.left = W * 40 / 253; // 253, not 257: as the layout has always been
        r.top = H / 20;
        r.right = r.left + W * 153 / 257;
        r.bottom = r.top + H * 32 / 200;
        CPicControlStatic *c = create(m_picYearMonth, "YM", ID_YEAR_MONTH, text, r);
        c->SetTextFont(25, 700, QStringLiteral("黑体"));
        c->m_nAlign = 0;
        c->m_bShadow = true;
        setup(c, QStringLiteral("%1年 %2月").arg(m_record.year, m_record.month), 4, r);
        c->show();
    }
    Rect minRect;
    minRect.left = W * 204 / 257;
    minRect.top = H * 14 / 200 + 4;
    minRect.right = minRect.left + 11;
    minRect.bottom = minRect.top + 10;
    if (!m_picMin) {
        CPicControlStatic *c = create(m_picMin, "MIN", ID_MIN, button, minRect);
        setup(c, QString(), 5, minRect);
        c->SetButtonImage(skinFile(QStringLiteral("Min.png")));
        c->SetStateImage(skinFile(QStringLiteral("MinH.png")), CPicControlStatic::StateHover);
        c->show();
    }
    if (!m_picClose) {
        Rect r;
        r.left = minRect.right + 15; // always just right of the minimise button
        r.top = minRect.top;
        r.right = r.left + 10;
        r.bottom = r.top + 10;
        CPicControlStatic *c = create(m_picClose, "Close", ID_CLOSE, button, r);
        setup(c, QString(), 5, r);
        c->SetButtonImage(skinFile(QStringLiteral("close.png")));
        c->SetStateImage(skinFile(QStringLiteral("closeh.png")), CPicControlStatic::StateHover);
        c->show();
    }
    if (!m_picDay) {
        Rect r;
        r.left = 2 * W / 257;
        r.top = H * 45 / 200;
        r.right = r.left + W * 120 / 257;
        r.bottom = r.top + H * 95 / 200;
        CPicControlStatic *c = create(m_picDay, "D", ID_DAY, text, r);
        c->m_nTextR = c->m_nTextG = c->m_nTextB = 129;
        c->m_nAlign = 0;
        c->SetTextFont(82, 700, QStringLiteral("Arial"));
        setup(c, m_record.day, 5, r);
        c->show();
    }
    if (!m_picLunar) {
        Rect r;
        r.left = W * 120 / 257;
        r.top = 6 * H / 20;
        r.right = r.left + W * 132 / 257;
        r.bottom = r.top + H * 17 / 200;
        CPicControlStatic *c = create(m_picLunar, "NMD", ID_LUNAR, text, r);
        c->SetTextFont(12, 400, QStringLiteral("宋体"));
        c->m_nAlign = 1;
        c->m_nTextR = c->m_nTextG = c->m_nTextB = 109;
        setup(c, QStringLiteral("农历  %1月%2").arg(m_record.lunarMonth, m_record.lunarDay), 5, r);
        c->show();
    }
    if (!m_picWeek) {
        Rect r;
        r.left = W * 120 / 257;
        r.top = H * 89 / 200;
        r.right = r.left + W * 132 / 257;
        r.bottom = r.top + H * 18 / 200;
        CPicControlStatic *c = create(m_picWeek, "WEEKCE", ID_WEEK, text, r);
        c->SetTextFont(14, 700, QStringLiteral("宋体"));
        c->m_nAlign = 1;
        c->m_nTextR = c->m_nTextG = c->m_nTextB = 100;
        setup(c, QStringLiteral("星期%1 %2").arg(m_record.weekdayCn, m_record.weekdayEn), 5, r);
        c->show();
    }
    if (!m_picLogo) {
        Rect r;
        r.left = W * 178 / 257;
        r.top = H * 122 / 200;
        r.right = r.left + 66;
        r.bottom = r.top + 31;
        CPicControlStatic *c = create(m_picLogo, "QELO", ID_LOGO, button, r);
        setup(c, QString(), 5, r);
        c->SetButtonImage(skinFile(QStringLiteral("qelo.png")));
        c->show();
    }
    if (!m_picWeather) {
        Rect r;
        r.left = W * 60 / 257;
        r.top = H * 154 / 200;
        r.right = r.left + W * 150 / 257;
        r.bottom = r.top + H * 15 / 200;
        CPicControlStatic *c = create(m_picWeather, "Weather", ID_WEATHER, text, r);
        c->m_nAlign = 0;
        c->SetTextFont(12, 400, QStringLiteral("宋体"));
        c->m_nTextR = c->m_nTextG = c->m_nTextB = 109;
        setup(c, QStringLiteral("今天 %1  %2").arg(m_record.weather, m_record.temperature), 5, r);
    }
    if (!m_picWindAqi) {
        Rect r;
        r.left = W * 60 / 257;
        r.top = H * 173 / 200;
        r.right = r.left + W * 190 / 257;
        r.bottom = r.top + H * 17 / 200;
        CPicControlStatic *c = create(m_picWindAqi, "WindAndQuaL", ID_WIND_AQI, text, r);
        c->SetTextFont(12, 400, QStringLiteral("宋体"));
        c->m_nAlign = 0;
        c->m_nTextR = c->m_nTextG = c->m_nTextB = 109;
        setup(c, QStringLiteral("&"), 5, r);
    }
}
