#!/usr/bin/env python3
"""Writes res/CityID.xml, the city directory, from the weather service's city list (CSV).

Usage: tools/gen-city-directory.py [CSV] [OUTPUT]
Defaults: ../shared/data/china-city-list.csv and res/CityID.xml beside this script.

Only mainland places (ISO code CN) are kept. Provinces carry their full names (广东省). Places are
grouped by prefecture; each prefecture's seat comes first in its group and carries the prefecture's
full name (深圳市), so that the short and the full form of a prefecture name both find it. Every place
also keeps its latitude and longitude. A prefecture's seat carries its administrative rank, Level:
municipality (直辖市), sub-provincial (副省级市), capital (a province's) or prefecture (地级); a place
without Level is of a county's rank.

Places are also spelled in pinyin, for finding them by typing "shenzhen" or "sz": Pinyin holds the
whole spelling of the place's own name (深圳 for 深圳市 too), Initials one letter per character. Both
come from the list's English name cut into pinyin syllables, one per character of the Chinese name;
a place whose English name is not its pinyin (Urumqi, Lhasa, Hohhot) gets neither, and their count
is told on stderr.
"""
import csv
import functools
import itertools
import pathlib
import re
import sys
from xml.sax.saxutils import quoteattr

root = pathlib.Path(__file__).resolve().parent.parent
source = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root.parent / "shared/data/china-city-list.csv"
target = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else root / "res/CityID.xml"

with source.open(encoding="utf-8", newline="") as f:
    reader = csv.reader(f)
    version = next(reader)[0].strip()
    header = next(reader)
    column = {name: i for i, name in enumerate(header)}
    rows = [r for r in reader if len(r) == len(header) and r[column["ISO_3166_1"]] == "CN"]


def field(row, name):
    return row[column[name]].strip()


# province -> prefecture -> places, all in order of first appearance
provinces = {}
for row in rows:
    provinces.setdefault(field(row, "Adm1_Name_ZH"), {}).setdefault(field(row, "Adm2_Name_ZH"), []).append(row)


# Every syllable of standard Mandarin pinyin, without tones, ü written v.
SYLLABLES = frozenset("""
    a ai an ang ao e ei en eng er o ou
    yi ya yan yang yao ye yin ying yo yong you yu yuan yue yun wu wa wai wan wang wei wen weng wo
    ba bai ban bang bao bei ben beng bi bian biao bie bin bing bo bu
    pa pai pan pang pao pei pen peng pi pian piao pie pin ping po pou pu
    ma mai man mang mao me mei men meng mi mian miao mie min ming miu mo mou mu
    fa fan fang fei fen feng fo fou fu
    da dai dan dang dao de dei den deng di dia dian diao die ding diu dong dou du duan dui dun duo
    ta tai tan tang tao te tei teng ti tian tiao tie ting tong tou tu tuan tui tun tuo
    na nai nan nang nao ne nei nen neng ni nian niang niao nie nin ning niu nong nou nu nuan nun nuo
    nv nve nue
    la lai lan lang lao le lei leng li lia lian liang liao lie lin ling liu lo long lou lu luan lun luo
    lv lve lue
    ga gai gan gang gao ge gei gen geng gong gou gu gua guai guan guang gui gun guo
    ka kai kan kang kao ke kei ken keng kong kou ku kua kuai kuan kuang kui kun kuo
    ha hai han hang hao he hei hen heng hong hou hu hua huai huan huang hui hun huo
    ji jia jian jiang jiao jie jin jing jiong jiu ju juan jue jun
    qi qia qian qiang qiao qie qin qing qiong qiu qu quan que qun
    xi xia xian xiang xiao xie xin xing xiong xiu xu xuan xue xun
    zha zhai zhan zhang zhao zhe zhei zhen zheng zhi zhong zhou zhu zhua zhuai zhuan zhuang zhui zhun zhuo
    cha chai chan chang chao che chen cheng chi chong chou chu chua chuai chuan chuang chui chun chuo
    sha shai shan shang shao she shei shen sheng shi shou shu shua shuai shuan shuang shui shun shuo
    ran rang rao re ren reng ri rong rou ru rua ruan rui run ruo
    za zai zan zang zao ze zei zen zeng zi zong zou zu zuan zui zun zuo
    ca cai can cang cao ce cen ceng ci cong cou cu cuan cui cun cuo
    sa sai san sang sao se sen seng si song sou su suan sui sun suo
""".split())

# English words that say what kind of place it is (Zhong County, Gannan Prefecture, Meilisi Daur for a
# Daur district) and spell none of its characters: dropped from the end of a name. The Chinese name
# may or may not have the matching ending (忠县, but 甘南 without 州); NAME_ENDINGS spells it when it does.
KIND_WORDS = {"county", "district", "prefecture", "city", "banner", "league", "area", "mining", "new",
              "forest", "lake", "port", "zone", "daur", "hui"}

# Endings of Chinese place names that an English name gives as a word or leaves out (辽阳县 is just
# Liaoyang), longest first so that 矿区 is taken whole.
NAME_ENDINGS = {"地区": ("di", "qu"), "矿区": ("kuang", "qu"), "新区": ("xin", "qu"), "林区": ("lin", "qu"),
                "县": ("xian",), "区": ("qu",), "市": ("shi",), "州": ("zhou",), "旗": ("qi",), "盟": ("meng",),
                "矿": ("kuang",), "湖": ("hu",), "港": ("gang",)}

# GB2312 files its first-level characters (B0A1-D7F9) by pinyin: where each first letter begins. A
# spelling whose initials disagree with it is not the pinyin of the name (Hure for 库伦, Kulun)...
GB2312_LETTERS = [(0xB0A1, "a"), (0xB0C5, "b"), (0xB2C1, "c"), (0xB4EE, "d"), (0xB6EA, "e"), (0xB7A2, "f"),
                  (0xB8C1, "g"), (0xB9FE, "h"), (0xBBF7, "j"), (0xBFA6, "k"), (0xC0AC, "l"), (0xC2E8, "m"),
                  (0xC4C3, "n"), (0xC5B6, "o"), (0xC5BE, "p"), (0xC6DA, "q"), (0xC8BB, "r"), (0xC8F6, "s"),
                  (0xCBFA, "t"), (0xCDDA, "w"), (0xCEF4, "x"), (0xD1B9, "y"), (0xD4D1, "z"), (0xD7FA, None)]
# ...except where a place name reads a character otherwise than where GB2312 files it (重庆 Chongqing,
# filed under zhong).
OTHER_READINGS = {"重": "chong", "蔚": "yu", "单": "shan", "阿": "e", "尉": "yu", "堡": "pu", "泌": "bi",
                  "乐": "yue", "涡": "guo", "番": "pan", "行": "hang"}


def gb2312_letter(character):
    """The first letter GB2312 files a first-level character under; None for any other character."""
    try:
        encoded = character.encode("gb2312")
    except UnicodeEncodeError:
        return None
    if len(encoded) != 2:
        return None
    code = encoded[0] << 8 | encoded[1]
    for (start, letter), (end, _) in zip(GB2312_LETTERS, GB2312_LETTERS[1:]):
        if start <= code < end:
            return letter
    return None


def agrees_with_gb2312(chinese, syllables):
    for character, syllable in zip(chinese, syllables):
        letter = gb2312_letter(character)
        if letter and syllable[0] != letter and not OTHER_READINGS.get(character, "").startswith(syllable[0]):
            return False
    return True


@functools.cache
def segmentations(chunk, strict):
    """Every way to cut chunk into syllables. Strict: none but the first begins with a vowel, since
    pinyin writes an apostrophe there (Xi'an); the English names mostly do, not always (Huaian)."""
    if not chunk:
        return [()]
    cuts = []
    for length in range(1, min(6, len(chunk)) + 1):
        head = chunk[:length]
        if head in SYLLABLES:
            cuts += [(head,) + rest for rest in segmentations(chunk[length:], strict)
                     if not (strict and rest and rest[0][0] in "aoe")]
    return cuts


def spell(english, chinese):
    """(pinyin, initials) of the Chinese name from its English one, or None when the English name
    cannot be cut into one syllable per character in a single way that agrees with GB2312."""
    # ü is also written yu after l (Lyuliang for 吕梁); no syllable ends in l, so lyu is always lü.
    words = english.lower().replace("ü", "v").replace("lyu", "lv").split()
    while len(words) > 1 and words[-1] in KIND_WORDS:  # Hui County is 徽县
        words.pop()
    chunks = [c for c in re.split(r"[\s'-]+", " ".join(words)) if c]
    if not chunks or not all(re.fullmatch("[a-z]+", c) for c in chunks):
        return None
    endings = [""] + [e for e in NAME_ENDINGS if chinese.endswith(e) and len(e) < len(chinese)]
    for strict in (True, False):
        spellings = []
        for ending in endings:
            for parts in itertools.product(*(segmentations(c, strict) for c in chunks)):
                syllables = [s for part in parts for s in part] + list(NAME_ENDINGS.get(ending, ()))
                if len(syllables) == len(chinese):
                    spellings.append(syllables)
        if spellings:
            found = {("".join(s), "".join(x[0] for x in s)) for s in spellings if agrees_with_gb2312(chinese, s)}
            return found.pop() if len(found) == 1 else None
    return None


def seat_of(prefecture, places):
    """The place named like its prefecture (承德 for 承德市), else the first listed (its seat)."""
    namesakes = [p for p in places if prefecture.startswith(field(p, "Location_Name_ZH"))]
    return max(namesakes, key=lambda p: len(field(p, "Location_Name_ZH"))) if namesakes else places[0]


# The sub-provincial cities (副省级市): ten provincial capitals and the five cities specifically designated
# in the state plan (计划单列市), by administrative division code.
SUB_PROVINCIAL = {"230100", "220100", "210100", "370100", "610100", "320100", "330100", "420100", "440100",
                  "510100", "210200", "370200", "330200", "350200", "440300"}


def level_of(places):
    """The administrative rank of a prefecture's seat, from the division code of the list's place
    that stands for the whole (it ends in 00; 0000 for a municipality): municipality, sub-provincial,
    capital (the weather service numbers a province's capital 01), prefecture; None for a place
    administered by its province directly, which ranks as a county."""
    whole = next((p for p in places if field(p, "AD_code").endswith("00")), None)
    if whole is None:
        return None
    code = field(whole, "AD_code")
    if code.endswith("0000"):
        return "municipality"
    if code in SUB_PROVINCIAL:
        return "sub-provincial"
    if field(whole, "Location_ID")[5:7] == "01":
        return "capital"
    return "prefecture"


directory = []  # (province, [(name, id, lat, lon, (pinyin, initials) or None, level or None)])
for province, prefectures in provinces.items():
    cities = []
    for prefecture, places in prefectures.items():
        seat = seat_of(prefecture, places)
        level = level_of(places)
        for place in [seat] + [p for p in places if p is not seat]:
            name = prefecture if place is seat else field(place, "Location_Name_ZH")
            spelling = spell(field(place, "Location_Name_EN"), field(place, "Location_Name_ZH"))
            cities.append((name, field(place, "Location_ID"), field(place, "Latitude"), field(place, "Longitude"),
                           spelling, level if place is seat else None))
    directory.append((province, cities))


def find_city_id(wanted_province, wanted_city):
    """The directory lookup as the widget does it, to check the file before writing it."""
    found = None
    for province, cities in directory:
        if province.startswith(wanted_province):
            found = next((cid for name, cid, *_ in cities if name.startswith(wanted_city)), found)
    return found


problems = []
for province, prefectures in provinces.items():
    for prefecture, places in prefectures.items():
        seat_id = field(seat_of(prefecture, places), "Location_ID")
        for wanted_province in {province, province.rstrip("省市")}:
            for wanted_city in {prefecture, prefecture.removesuffix("市")}:
                got = find_city_id(wanted_province, wanted_city)
                if got != seat_id:
                    problems.append(f"{wanted_province} + {wanted_city}: {got}, expected {seat_id}")
if problems:
    sys.exit("the directory would not find these prefectures:\n" + "\n".join(problems))

lines = ['<?xml version="1.0" encoding="UTF-8"?>',
         f"<!-- Generated by tools/gen-city-directory.py from the weather service's city list {version}; "
         "do not edit. -->",
         "<China>"]
for province, cities in directory:
    lines.append(f"  <Province Name={quoteattr(province)}>")
    for name, cid, lat, lon, spelling, level in cities:
        pinyin = f" Pinyin={quoteattr(spelling[0])} Initials={quoteattr(spelling[1])}" if spelling else ""
        rank = f" Level={quoteattr(level)}" if level else ""
        lines.append(f"    <City Name={quoteattr(name)} ID={quoteattr(cid)} Latitude={quoteattr(lat)} "
                     f"Longitude={quoteattr(lon)}{pinyin}{rank}/>")
    lines.append("  </Province>")
lines.append("</China>")
target.parent.mkdir(parents=True, exist_ok=True)
target.write_text("\n".join(lines) + "\n", encoding="utf-8")
print(f"wrote {target} ({len(directory)} provinces, {sum(len(c) for _, c in directory)} places)")
unspelled = [c[0] for _, cities in directory for c in cities if not c[4]]
print(f"{len(unspelled)} places without pinyin, found by their Chinese names only", file=sys.stderr)
