#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets (fuzz/corpus/NAME/) from the test fixtures (the
recorded answers of the live sources among them) and the service simulator's answers, in the layout each target reads (see fuzz/NAME_fuzz.cpp).

Usage: tools/seed-fuzz-corpus.py
"""
import hashlib
import json
import pathlib
import runpy

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"


def simulator():
    simulator_globals = runpy.run_path(str(ROOT / "tools/simulator/zavu-sim.py"), run_name="zavu_sim")
    data = json.loads((ROOT / "tools/simulator/data.json").read_text(encoding="utf-8"))
    return simulator_globals["Services"](data), data


def main():
    services, data = simulator()
    codes = list(data["cities"])
    pages = [services.forecast(c) for c in codes] + [services.cityinfo(c) for c in codes]
    pages += [services.conditions(c) for c in codes]
    pages = [p for p in pages if p]
    air = [services.air_quality(p) for p in data["aqi"]]
    air = [p for p in air if p]
    locations = [services.location() for _ in range(2)]
    gbk_page = '<meta charset="gb2312">\n{"weatherinfo":{"city":"北京","temp1":"2℃"}}\n'.encode("gbk")
    cities = sorted((ROOT / "tests/data").glob("cities-*.xml")) + [ROOT / "res/CityID.xml"]
    settings = b"""; zavu settings
[services]
IpLookupBaseUrl = http://127.0.0.1:8765
ForecastBaseUrl = "http://127.0.0.1:8765/"
ProbeUrls = http://a.example, https://b.example
[widget]
RefreshIntervalSeconds = 600
Province = \xe5\xb9\xbf\xe4\xb8\x9c
City = \xe6\xb7\xb1\xe5\x9c\xb3
[network]
FetchConnectTimeoutMs = 5000
MaxBodyBytes = 8388608
"""

    seeds = {
        # block-size byte, marker, \x01, body
        "page_text": [b"\x03\x01" + p for p in pages + [gbk_page]]
        + [b"\x05Beijing Real-time Air Quality Index (AQI).\x01" + p for p in air],
        "codepage": pages + [gbk_page] + locations,
        "cut_key_value": [b"temp1\x00" + p for p in pages] + [b"date_y\x00" + pages[0]],
        "location": [b"\x00" + l for l in locations] + [b"\x01" + l.decode("gbk").encode() for l in locations],
        "air_quality": air,
        # year, month, day (NUL-separated), then a service date
        "date_texts": [b"2026\x0012\x0015\x00" + "2026年12月15日".encode(), b"1900\x001\x0031\x00",
                       b"2100\x0012\x0031\x00" + "2013年5月22日".encode()],
        # province, city, then the file
        "city_directory": ["广东\0深圳\0".encode() + f.read_bytes()[:16384] for f in cities],
        "pinyin": ["北京深圳广州乌鲁木齐三亚".encode(), "重庆 Chóngqìng".encode(), "北京".encode("utf-16-le")],
        "settings": [settings],
        # southern-customs byte, the festival file, NUL, a holiday schedule
        "almanac_files": [b"\x00" + (ROOT / "res/almanac/festivals.txt").read_bytes() + b"\0"
                          + (ROOT / "res/almanac/holidays-cn.csv").read_bytes()[-4000:]],
        # answers of Open-Meteo, recorded and written
        "upstream_json": [f.read_bytes() for f in sorted((ROOT / "tests/data/upstream-recorded").glob("om-*.json"))
                          + sorted((ROOT / "tests/data/upstream").glob("*.json"))],
    }
    for name, inputs in seeds.items():
        folder = CORPUS / name
        folder.mkdir(parents=True, exist_ok=True)
        for old in folder.glob("seed-*"):
            old.unlink()  # inputs that earlier findings left here stay
        for content in inputs:
            (folder / ("seed-" + hashlib.sha1(content).hexdigest()[:12])).write_bytes(content)
        print("%s: %d seeds" % (name, len(inputs)))


if __name__ == "__main__":
    main()
