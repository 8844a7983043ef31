#include "sexagenary.h"

#include "solarterms.h"

#include <array>

namespace {

constexpr std::array<char16_t, 10> kStems = {u'甲', u'乙', u'丙', u'丁', u'戊',
                                             u'己', u'庚', u'辛', u'壬', u'癸'};
constexpr std::array<char16_t, 12> kBranches = {u'子', u'丑', u'寅', u'卯', u'辰', u'巳',
                                                u'午', u'未', u'申', u'酉', u'戌', u'亥'};
constexpr std::array<char16_t, 12> kAnimals = {u'鼠', u'牛', u'虎', u'兔', u'龙', u'蛇',
                                               u'马', u'羊', u'猴', u'鸡', u'狗', u'猪'};

// 1949-10-01 (Julian day number 2433191) is a 甲子 day.
constexpr qint64 kJiaziDay = 2433191;
constexpr int kJiaziYear = 1984;
constexpr int kLiChun = 2; // the term index of 立春

int Modulo(qint64 value, int divisor)
{
    return int(((value % divisor) + divisor) % divisor);
}

// The cycle's index of a stem and a branch of the same parity.
int FromStemAndBranch(int stem, int branch)
{
    return Modulo(6 * stem - 5 * branch, 60);
}

} // namespace

QString SexagenaryName(int index)
{
    if (index < 0 || index >= 60)
        return {};
    const QChar name[] = {QChar(kStems[std::size_t(index % 10)]), QChar(kBranches[std::size_t(index % 12)])};
    return QString(name, 2);
}

QString ZodiacName(int yearIndex)
{
    if (yearIndex < 0 || yearIndex >= 60)
        return {};
    return QString(QChar(kAnimals[std::size_t(yearIndex % 12)]));
}

int YearSexagenary(int year)
{
    return Modulo(year - kJiaziYear, 60);
}

int DaySexagenary(QDate date)
{
    return Modulo(date.toJulianDay() - kJiaziDay, 60);
}

std::optional<int> PillarYear(QDate date)
{
    const auto liChun = SolarTermOf(date.year(), kLiChun);
    if (!liChun)
        return std::nullopt;
    return date >= liChun->date ? date.year() : date.year() - 1;
}

std::optional<int> MonthSexagenary(QDate date)
{
    // The 节 in force: the last even-numbered term on or before the day.
    auto term = SolarTermOnOrBefore(date);
    if (term && term->index % 2 == 1)
        term = SolarTermOf(term->year, term->index - 1);
    const auto year = PillarYear(date);
    if (!term || !year)
        return std::nullopt;
    const int branch = (term->index / 2 + 1) % 12;   // 小寒 丑, 立春 寅, ... 大雪 子
    const int fromYin = Modulo(branch - 2, 12);      // months since 寅月
    const int yearStem = YearSexagenary(*year) % 10; // 五虎遁: 甲 and 己 years start at 丙寅
    return FromStemAndBranch((2 * yearStem + 2 + fromYin) % 10, branch);
}
