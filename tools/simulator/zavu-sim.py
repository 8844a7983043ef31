#!/usr/bin/env python3
"""A local stand-in for the web services zavu reads, on loopback, with answers from a data file.

Usage: tools/simulator/zavu-sim.py [--port N] [--data FILE]

Serves, in the formats zavu expects:
  /iplookup/iplookup.php?           the location: a tab-separated line, province and city in fields 5 and 6
  /data/CODE.html                   the forecast page (date_y, temp1, weather1, img1, wind1)
  /data/cityinfo/CODE.html          the city-info page (temp1, temp2, weather, img1)
  /data/sk/CODE.html                the current-conditions page (WD, WS)
  /m/i/weatherpic/29x20/dN.gif      weather icons
  /?city=PINYIN                     the air-quality page (marker sentence, then the value element)
Anything else is 404. Any path serves as a connectivity probe. Paths that begin with an entry of
the data's "stall" list are never answered (the connection stays open). Each request is logged on standard
output as "METHOD PATH STATUS BYTES". The first line says where it listens.
"""
import argparse
import json
import pathlib
import sys
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DEFAULT_DATA = pathlib.Path(__file__).with_name("data.json")

# A 1 x 1 GIF.
ICON_GIF = bytes.fromhex("47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b")


class Services:
    def __init__(self, data):
        self.data = data
        self.lock = threading.Lock()
        self.location_requests = 0

    def location(self):
        with self.lock:
            # "locations" lists the answers to successive lookups (the last one repeats). zavu's fetch
            # asks every page twice, so each entry answers two requests.
            places = self.data.get("locations") or [[self.data["province"], self.data["city"]]]
            province, city = places[min(self.location_requests // 2, len(places) - 1)]
            self.location_requests += 1
        line = "\t".join(["1", "-1", "-1", "中国", province, city, "", ""])
        return line.encode(self.data.get("location_charset", "gbk"))

    def city(self, code):
        return self.data.get("cities", {}).get(code)

    def forecast(self, code):
        city = self.city(code)
        if city is None or not self.data.get("forecast_available", True):
            return None
        info = {"city": city.get("name", ""), "cityid": code}
        if self.data.get("date"):
            info["date_y"] = self.data["date"]
        info.update(city.get("forecast", {}))
        return json.dumps({"weatherinfo": info}, ensure_ascii=False, separators=(",", ":")).encode("utf-8")

    def cityinfo(self, code):
        city = self.city(code)
        if city is None or "cityinfo" not in city:
            return None
        info = {"city": city.get("name", ""), "cityid": code, **city["cityinfo"]}
        return json.dumps({"weatherinfo": info}, ensure_ascii=False, separators=(",", ":")).encode("utf-8")

    def conditions(self, code):
        city = self.city(code)
        if city is None or "sk" not in city:
            return None
        info = {"city": city.get("name", ""), "cityid": code, **city["sk"]}
        return json.dumps({"weatherinfo": info}, ensure_ascii=False, separators=(",", ":")).encode("utf-8")

    def air_quality(self, pinyin):
        aqi = self.data.get("aqi", {})
        if pinyin not in aqi:
            return None
        name = pinyin[:1].upper() + pinyin[1:]
        value = aqi[pinyin]
        lines = [
            "<html><head><meta charset='utf-8'><title>%s Air Quality</title></head><body>" % name,
            "<h1>%s Real-time Air Quality Index (AQI).</h1>" % name,
            "<div class='aqivalue' style='background-color: #ffde33;'>%s</div>" % value if value is not None
            else "<div class='notice'>no reading</div>",
            "</body></html>",
        ]
        return ("\n".join(lines) + "\n").encode("utf-8")


def handler_for(services):
    class Handler(BaseHTTPRequestHandler):
        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            path = url.path
            if any(self.path.startswith(prefix) for prefix in services.data.get("stall", [])):
                print("GET %s stalled" % self.path, flush=True)
                threading.Event().wait()  # until the process ends
            body, content_type = None, "text/html; charset=utf-8"
            if path == "/iplookup/iplookup.php":
                body, content_type = services.location(), "text/plain"
            elif path.startswith("/data/cityinfo/") and path.endswith(".html"):
                body = services.cityinfo(path[len("/data/cityinfo/"):-len(".html")])
            elif path.startswith("/data/sk/") and path.endswith(".html"):
                body = services.conditions(path[len("/data/sk/"):-len(".html")])
            elif path.startswith("/data/") and path.endswith(".html"):
                body = services.forecast(path[len("/data/"):-len(".html")])
            elif path.startswith("/m/i/weatherpic/29x20/d") and path.endswith(".gif"):
                body, content_type = ICON_GIF, "image/gif"
            elif path == "/" and "city" in urllib.parse.parse_qs(url.query):
                body = services.air_quality(urllib.parse.parse_qs(url.query)["city"][0])
            status = 200 if body is not None else 404
            body = body if body is not None else b"not found\n"
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            try:
                self.wfile.write(body)
            except (BrokenPipeError, ConnectionResetError):
                pass  # the client stopped reading (zavu's first exchange reads only the head)
            print("GET %s %d %d" % (self.path, status, len(body)), flush=True)

        def log_message(self, *args):
            pass

    return Handler


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8765, help="port on 127.0.0.1 (0: any free one)")
    parser.add_argument("--data", type=pathlib.Path, default=DEFAULT_DATA, help="the answers (JSON)")
    args = parser.parse_args()
    data = json.loads(args.data.read_text(encoding="utf-8"))
    server = ThreadingHTTPServer(("127.0.0.1", args.port), handler_for(Services(data)))
    server.daemon_threads = True
    base = "http://127.0.0.1:%d" % server.server_address[1]
    print("zavu-sim: listening on %s" % base, flush=True)
    print("zavu-sim: zavu --ip-lookup-base-url %s --forecast-base-url %s --weather-base-url %s "
          "--air-quality-base-url %s --probe-urls %s" % (base, base, base, base, base), file=sys.stderr, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
