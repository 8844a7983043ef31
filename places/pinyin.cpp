/*
 * Turns Chinese text into toneless pinyin by way of its GBK bytes, using the order in which GB2312
 * files its first-level characters. HanziToPinyin encodes the text with TextToGbk, then walks the
 * bytes: ASCII is copied, and a two-byte character is looked up in a flat array that names a row
 * of kPinyinTable. RowsByPair fills that array once, with a binary search over the table's
 * boundaries. The search needs the table in ascending order, and the size of the output buffer
 * rests on the longest syllable.
 */
#include "pinyin.h"

#include "codepage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

struct PinyinRow
{
    // Six letters at most, as in chuang, and the terminating NUL. HanziToPinyin sizes its output
    // by those six letters, so a longer syllable would need a larger buffer there too.
    char syllable[7];
    std::int32_t firstCode; // GB2312 code of the syllable's first character
};

// GB2312 files its first-level characters by pinyin: each row gives the code where a syllable's run
// of characters begins. Ascending by code (lv and nv sort after lu and nu, as GB2312 has them).
constexpr std::array<PinyinRow, 396> kPinyinTable = {{
    {"a", 0xB0A1},     {"ai", 0xB0A3},     {"an", 0xB0B0},     {"ang", 0xB0B9},   {"ao", 0xB0BC},
    {"ba", 0xB0C5},    {"bai", 0xB0D7},    {"ban", 0xB0DF},    {"bang", 0xB0EE},  {"bao", 0xB0FA},
    {"bei", 0xB1AD},   {"ben", 0xB1BC},    {"beng", 0xB1C0},   {"bi", 0xB1C6},    {"bian", 0xB1DE},
    {"biao", 0xB1EA},  {"bie", 0xB1EE},    {"bin", 0xB1F2},    {"bing", 0xB1F8},  {"bo", 0xB2A3},
    {"bu", 0xB2B8},    {"ca", 0xB2C1},     {"cai", 0xB2C2},    {"can", 0xB2CD},   {"cang", 0xB2D4},
    {"cao", 0xB2D9},   {"ce", 0xB2DE},     {"ceng", 0xB2E3},   {"cha", 0xB2E5},   {"chai", 0xB2F0},
    {"chan", 0xB2F3},  {"chang", 0xB2FD},  {"chao", 0xB3AC},   {"che", 0xB3B5},   {"chen", 0xB3BB},
    {"cheng", 0xB3C5}, {"chi", 0xB3D4},    {"chong", 0xB3E4},  {"chou", 0xB3E9},  {"chu", 0xB3F5},
    {"chuai", 0xB4A7}, {"chuan", 0xB4A8},  {"chuang", 0xB4AF}, {"chui", 0xB4B5},  {"chun", 0xB4BA},
    {"chuo", 0xB4C1},  {"ci", 0xB4C3},     {"cong", 0xB4CF},   {"cou", 0xB4D5},   {"cu", 0xB4D6},
    {"cuan", 0xB4DA},  {"cui", 0xB4DD},    {"cun", 0xB4E5},    {"cuo", 0xB4E8},   {"da", 0xB4EE},
    {"dai", 0xB4F4},   {"dan", 0xB5A2},    {"dang", 0xB5B1},   {"dao", 0xB5B6},   {"de", 0xB5C2},
    {"deng", 0xB5C5},  {"di", 0xB5CC},     {"dian", 0xB5DF},   {"diao", 0xB5EF},  {"die", 0xB5F8},
    {"ding", 0xB6A1},  {"diu", 0xB6AA},    {"dong", 0xB6AB},   {"dou", 0xB6B5},   {"du", 0xB6BC},
    {"duan", 0xB6CB},  {"dui", 0xB6D1},    {"dun", 0xB6D5},    {"duo", 0xB6DE},   {"e", 0xB6EA},
    {"en", 0xB6F7},    {"er", 0xB6F8},     {"fa", 0xB7A2},     {"fan", 0xB7AA},   {"fang", 0xB7BB},
    {"fei", 0xB7C6},   {"fen", 0xB7D2},    {"feng", 0xB7E1},   {"fo", 0xB7F0},    {"fou", 0xB7F1},
    {"fu", 0xB7F2},    {"ga", 0xB8C1},     {"gai", 0xB8C3},    {"gan", 0xB8C9},   {"gang", 0xB8D4},
    {"gao", 0xB8DD},   {"ge", 0xB8E7},     {"gei", 0xB8F8},    {"gen", 0xB8F9},   {"geng", 0xB8FB},
    {"gong", 0xB9A4},  {"gou", 0xB9B3},    {"gu", 0xB9BC},     {"gua", 0xB9CE},   {"guai", 0xB9D4},
    {"guan", 0xB9D7},  {"guang", 0xB9E2},  {"gui", 0xB9E5},    {"gun", 0xB9F5},   {"guo", 0xB9F8},
    {"ha", 0xB9FE},    {"hai", 0xBAA1},    {"han", 0xBAA8},    {"hang", 0xBABB},  {"hao", 0xBABE},
    {"he", 0xBAC7},    {"hei", 0xBAD9},    {"hen", 0xBADB},    {"heng", 0xBADF},  {"hong", 0xBAE4},
    {"hou", 0xBAED},   {"hu", 0xBAF4},     {"hua", 0xBBA8},    {"huai", 0xBBB1},  {"huan", 0xBBB6},
    {"huang", 0xBBC4}, {"hui", 0xBBD2},    {"hun", 0xBBE7},    {"huo", 0xBBED},   {"ji", 0xBBF7},
    {"jia", 0xBCCE},   {"jian", 0xBCDF},   {"jiang", 0xBDA9},  {"jiao", 0xBDB6},  {"jie", 0xBDD2},
    {"jin", 0xBDED},   {"jing", 0xBEA3},   {"jiong", 0xBEBC},  {"jiu", 0xBEBE},   {"ju", 0xBECF},
    {"juan", 0xBEE8},  {"jue", 0xBEEF},    {"jun", 0xBEF9},    {"ka", 0xBFA6},    {"kai", 0xBFAA},
    {"kan", 0xBFAF},   {"kang", 0xBFB5},   {"kao", 0xBFBC},    {"ke", 0xBFC0},    {"ken", 0xBFCF},
    {"keng", 0xBFD3},  {"kong", 0xBFD5},   {"kou", 0xBFD9},    {"ku", 0xBFDD},    {"kua", 0xBFE4},
    {"kuai", 0xBFE9},  {"kuan", 0xBFED},   {"kuang", 0xBFEF},  {"kui", 0xBFF7},   {"kun", 0xC0A4},
    {"kuo", 0xC0A8},   {"la", 0xC0AC},     {"lai", 0xC0B3},    {"lan", 0xC0B6},   {"lang", 0xC0C5},
    {"lao", 0xC0CC},   {"le", 0xC0D5},     {"lei", 0xC0D7},    {"leng", 0xC0E2},  {"li", 0xC0E5},
    {"lia", 0xC1A9},   {"lian", 0xC1AA},   {"liang", 0xC1B8},  {"liao", 0xC1C3},  {"lie", 0xC1D0},
    {"lin", 0xC1D5},   {"ling", 0xC1E1},   {"liu", 0xC1EF},    {"long", 0xC1FA},  {"lou", 0xC2A5},
    {"lu", 0xC2AB},    {"lv", 0xC2BF},     {"luan", 0xC2CD},   {"lue", 0xC2D3},   {"lun", 0xC2D5},
    {"luo", 0xC2DC},   {"ma", 0xC2E8},     {"mai", 0xC2F1},    {"man", 0xC2F7},   {"mang", 0xC3A2},
    {"mao", 0xC3A8},   {"me", 0xC3B4},     {"mei", 0xC3B5},    {"men", 0xC3C5},   {"meng", 0xC3C8},
    {"mi", 0xC3D0},    {"mian", 0xC3DE},   {"miao", 0xC3E7},   {"mie", 0xC3EF},   {"min", 0xC3F1},
    {"ming", 0xC3F7},  {"miu", 0xC3FD},    {"mo", 0xC3FE},     {"mou", 0xC4B1},   {"mu", 0xC4B4},
    {"na", 0xC4C3},    {"nai", 0xC4CA},    {"nan", 0xC4CF},    {"nang", 0xC4D2},  {"nao", 0xC4D3},
    {"ne", 0xC4D8},    {"nei", 0xC4D9},    {"nen", 0xC4DB},    {"neng", 0xC4DC},  {"ni", 0xC4DD},
    {"nian", 0xC4E8},  {"niang", 0xC4EF},  {"niao", 0xC4F1},   {"nie", 0xC4F3},   {"nin", 0xC4FA},
    {"ning", 0xC4FB},  {"niu", 0xC5A3},    {"nong", 0xC5A7},   {"nu", 0xC5AB},    {"nv", 0xC5AE},
    {"nuan", 0xC5AF},  {"nue", 0xC5B0},    {"nuo", 0xC5B2},    {"o", 0xC5B6},     {"ou", 0xC5B7},
    {"pa", 0xC5BE},    {"pai", 0xC5C4},    {"pan", 0xC5CA},    {"pang", 0xC5D2},  {"pao", 0xC5D7},
    {"pei", 0xC5DE},   {"pen", 0xC5E7},    {"peng", 0xC5E9},   {"pi", 0xC5F7},    {"pian", 0xC6AA},
    {"piao", 0xC6AE},  {"pie", 0xC6B2},    {"pin", 0xC6B4},    {"ping", 0xC6B9},  {"po", 0xC6C2},
    {"pu", 0xC6CB},    {"qi", 0xC6DA},     {"qia", 0xC6FE},    {"qian", 0xC7A3},  {"qiang", 0xC7B9},
    {"qiao", 0xC7C1},  {"qie", 0xC7D0},    {"qin", 0xC7D5},    {"qing", 0xC7E0},  {"qiong", 0xC7ED},
    {"qiu", 0xC7EF},   {"qu", 0xC7F7},     {"quan", 0xC8A6},   {"que", 0xC8B1},   {"qun", 0xC8B9},
    {"ran", 0xC8BB},   {"rang", 0xC8BF},   {"rao", 0xC8C4},    {"re", 0xC8C7},    {"ren", 0xC8C9},
    {"reng", 0xC8D3},  {"ri", 0xC8D5},     {"rong", 0xC8D6},   {"rou", 0xC8E0},   {"ru", 0xC8E3},
    {"ruan", 0xC8ED},  {"rui", 0xC8EF},    {"run", 0xC8F2},    {"ruo", 0xC8F4},   {"sa", 0xC8F6},
    {"sai", 0xC8F9},   {"san", 0xC8FD},    {"sang", 0xC9A3},   {"sao", 0xC9A6},   {"se", 0xC9AA},
    {"sen", 0xC9AD},   {"seng", 0xC9AE},   {"sha", 0xC9AF},    {"shai", 0xC9B8},  {"shan", 0xC9BA},
    {"shang", 0xC9CA}, {"shao", 0xC9D2},   {"she", 0xC9DD},    {"shen", 0xC9E9},  {"sheng", 0xC9F9},
    {"shi", 0xCAA6},   {"shou", 0xCAD5},   {"shu", 0xCADF},    {"shua", 0xCBA2},  {"shuai", 0xCBA4},
    {"shuan", 0xCBA8}, {"shuang", 0xCBAA}, {"shui", 0xCBAD},   {"shun", 0xCBB1},  {"shuo", 0xCBB5},
    {"si", 0xCBB9},    {"song", 0xCBC9},   {"sou", 0xCBD1},    {"su", 0xCBD4},    {"suan", 0xCBE1},
    {"sui", 0xCBE4},   {"sun", 0xCBEF},    {"suo", 0xCBF2},    {"ta", 0xCBFA},    {"tai", 0xCCA5},
    {"tan", 0xCCAE},   {"tang", 0xCCC0},   {"tao", 0xCCCD},    {"te", 0xCCD8},    {"teng", 0xCCD9},
    {"ti", 0xCCDD},    {"tian", 0xCCEC},   {"tiao", 0xCCF4},   {"tie", 0xCCF9},   {"ting", 0xCCFC},
    {"tong", 0xCDA8},  {"tou", 0xCDB5},    {"tu", 0xCDB9},     {"tuan", 0xCDC4},  {"tui", 0xCDC6},
    {"tun", 0xCDCC},   {"tuo", 0xCDCF},    {"wa", 0xCDDA},     {"wai", 0xCDE1},   {"wan", 0xCDE3},
    {"wang", 0xCDF4},  {"wei", 0xCDFE},    {"wen", 0xCEC1},    {"weng", 0xCECB},  {"wo", 0xCECE},
    {"wu", 0xCED7},    {"xi", 0xCEF4},     {"xia", 0xCFB9},    {"xian", 0xCFC6},  {"xiang", 0xCFE0},
    {"xiao", 0xCFF4},  {"xie", 0xD0A8},    {"xin", 0xD0BD},    {"xing", 0xD0C7},  {"xiong", 0xD0D6},
    {"xiu", 0xD0DD},   {"xu", 0xD0E6},     {"xuan", 0xD0F9},   {"xue", 0xD1A5},   {"xun", 0xD1AB},
    {"ya", 0xD1B9},    {"yan", 0xD1C9},    {"yang", 0xD1EA},   {"yao", 0xD1FB},   {"ye", 0xD2AC},
    {"yi", 0xD2BB},    {"yin", 0xD2F0},    {"ying", 0xD3A2},   {"yo", 0xD3B4},    {"yong", 0xD3B5},
    {"you", 0xD3C4},   {"yu", 0xD3D9},     {"yuan", 0xD4A7},   {"yue", 0xD4BB},   {"yun", 0xD4C5},
    {"za", 0xD4D1},    {"zai", 0xD4D4},    {"zan", 0xD4DB},    {"zang", 0xD4DF},  {"zao", 0xD4E2},
    {"ze", 0xD4F0},    {"zei", 0xD4F4},    {"zen", 0xD4F5},    {"zeng", 0xD4F6},  {"zha", 0xD4FA},
    {"zhai", 0xD5AA},  {"zhan", 0xD5B0},   {"zhang", 0xD5C1},  {"zhao", 0xD5D0},  {"zhe", 0xD5DA},
    {"zhen", 0xD5E4},  {"zheng", 0xD5F4},  {"zhi", 0xD6A5},    {"zhong", 0xD6D0}, {"zhou", 0xD6DB},
    {"zhu", 0xD6E9},   {"zhua", 0xD7A5},   {"zhuai", 0xD7A7},  {"zhuan", 0xD7A8}, {"zhuang", 0xD7AE},
    {"zhui", 0xD7B5},  {"zhun", 0xD7BB},   {"zhuo", 0xD7BD},   {"zi", 0xD7C8},    {"zong", 0xD7D7},
    {"zou", 0xD7DE},   {"zu", 0xD7E2},     {"zuan", 0xD7EA},   {"zui", 0xD7EC},   {"zun", 0xD7F0},
    {"zuo", 0xD7F2},
}};
// std::upper_bound in RowsByPair needs ascending boundaries; a row out of place stops the build
// here instead of giving wrong syllables at run time.
static_assert(std::is_sorted(kPinyinTable.begin(), kPinyinTable.end(),
                             [](const PinyinRow &a, const PinyinRow &b) {
                                 return a.firstCode < b.firstCode;
                             }));

// The table's boundaries compare against v = (lead + 1) * 256 + trail, with both bytes read as signed
// values: for a GB2312 character, its two-byte code minus 65536.
constexpr std::int32_t Boundary(const PinyinRow &row)
{
    // Puts the code on the scale of v. For the first row, 0xB0A1 is 45217, and 45217 - 65536 =
    // -20319. The bytes give the same: 0xB0 is -80 and 0xA1 is -95 when signed, and (-80 + 1) *
    // 256 - 95 = -20319. The added 1 makes up for the trail byte, which reads 256 lower once it is
    // 0x80 or above.
    return row.firstCode - 65536;
}

// The marks share the array with row numbers, which run from 0 to 395, so neither can be taken for
// a row.
constexpr std::uint16_t kNoSyllable = 0xFFFF;
constexpr std::uint16_t kLoneLeadByte = 0xFFFE; // v in 1 to 159: the lead byte stands for itself

// What a byte pair with a lead byte of 0x80 or above gives: the table row of the last boundary at
// most v, or one of the two marks above. Indexed by (lead - 0x80) * 256 + trail; one lookup per
// character instead of a search. Built on first use.
using RowByPair = std::array<std::uint16_t, std::size_t{128} * 256>;

// The local static is initialised once even when several threads call at the same time, and is
// only read afterwards. Its 128 * 256 two-byte entries take 64 KiB for the life of the program.
const RowByPair &RowsByPair()
{
    static const RowByPair rows = [] {
        RowByPair table{};
        for (int lead = 0x80; lead <= 0xFF; ++lead) {
            for (int trail = 0; trail <= 0xFF; ++trail) {
                // The casts give the signed reading whatever the signedness of plain char on the
                // platform: 0xBE becomes -66, 0xA9 becomes -87, and v is -65 * 256 - 87 = -16727.
                const std::int32_t v =
                    (static_cast<signed char>(lead) + 1) * 256 + static_cast<signed char>(trail);
                std::uint16_t row = kNoSyllable;
                // Tested before the search, since a positive v lies above all boundaries and would
                // land on the last row. Only lead byte 0xFF gets here, with a trail byte of 1 to
                // 0x7F; the next one down, 0xFE, reaches -129 at most.
                if (v >= 1 && v <= 159) {
                    row = kLoneLeadByte;
                } else {
                    // Finds the first boundary above v; the row before it is the last one at or
                    // below v. For v = -16727 that first boundary is jiong at -16708, so the pair
                    // belongs to jing, which begins at -16733.
                    const auto after = std::upper_bound(
                        kPinyinTable.begin(), kPinyinTable.end(), v,
                        [](std::int32_t value, const PinyinRow &r) { return value < Boundary(r); });
                    // No row lies before the first boundary: a v below -20319 keeps kNoSyllable.
                    if (after != kPinyinTable.begin())
                        row = std::uint16_t(after - kPinyinTable.begin() - 1);
                }
                table[std::size_t(lead - 0x80) * 256 + std::size_t(trail)] = row;
            }
        }
        return table;
    }();
    return rows;
}

} // namespace

// Syllables are joined without separators, and a character gives the same one wherever it stands,
// since only its code is looked up. What GBK cannot represent arrives from TextToGbk as '?' and
// stays in the result. Empty text gives an empty result.
QByteArray HanziToPinyin(QStringView text)
{
    const QByteArray bytes = TextToGbk(text);
    const qsizetype n = bytes.size();
    // A byte alone yields at most one byte, a pair at most six letters.
    QByteArray out(n * 3, Qt::Uninitialized);
    char *end = out.data();
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.constData());
    const RowByPair &rowByPair = RowsByPair();
    for (qsizetype i = 0; i < n;) {
        // In GBK a byte below 0x80 at the start of a character is plain ASCII. The test also keeps
        // the subtraction of 0x80 further down from going under zero.
        if (in[i] < 0x80) {
            *end++ = char(in[i++]);
            continue;
        }
        // The byte after a lead byte at the very end is the string's terminating NUL.
        const unsigned trail = i + 1 < n ? in[i + 1] : 0;
        // The same index as in RowsByPair: 0xBE 0xA9 gives 62 * 256 + 169 = 16041, an entry that
        // holds the row of jing.
        const std::uint16_t row = rowByPair[(in[i] - 0x80u) * 256u + trail];
        // Moves on by one byte only, so the byte after it is read in its own right in the next
        // round.
        if (row == kLoneLeadByte) {
            *end++ = char(in[i++]);
            continue;
        }
        // A pair without a syllable leaves no trace: the full-width comma, 0xA3AC, lies below the
        // first boundary and is dropped.
        if (row != kNoSyllable) {
            const char *syllable = kPinyinTable[row].syllable;
            const std::size_t length = std::char_traits<char>::length(syllable);
            std::memcpy(end, syllable, length);
            end += length;
        }
        // After a lead byte at the very end this puts i at n + 1, which the loop condition still
        // catches.
        i += 2;
    }
    // Cuts off the uninitialised rest. 北京 is B1B1 BEA9 in GBK: its 4 bytes reserve 12, and beijing
    // fills 7.
    out.truncate(end - out.data());
    return out;
}
